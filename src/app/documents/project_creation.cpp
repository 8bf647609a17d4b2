#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include <kesmo/app/documents/destinations.hpp>
#include <kesmo/app/documents/opening.hpp>
#include <kesmo/app/documents/project_creation.hpp>
#include <kesmo/app/documents/recent_lists.hpp>
#include <kesmo/app/documents/thumbnail_renderer.hpp>
#include <kesmo/app/state/preferences_store.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/files/project_replace.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view unable = "Unable to overwrite an existing project.";

bool is_system_error(const Error& error) {
    return error.kind == ErrorKind::io || error.kind == ErrorKind::permission_denied ||
           error.kind == ErrorKind::not_found || error.kind == ErrorKind::already_exists;
}

Result<void> overwrite_existing(App& app, const fs::path& file, const json::Value& root,
                                const std::string& revision) {
    const auto canonical = KESMO_TRY(loose_project_path(file));
    if (!canonical)
        return fail(std::string(unable));
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        for (const auto& [label, session] : *sessions)
            if (!session.project_path.empty() && session.project_path == *canonical)
                return fail("Cannot overwrite a project that is currently open.");
    }
    auto state = project::lock_loose_project(file);
    if (!state)
        return fail(is_system_error(state.error()) ? Error(std::string(unable))
                                                   : std::move(state.error()));
    const std::string text = write_indented(root);
    auto project = project::overwrite_project_files(*state, text, revision);
    if (!project)
        return std::unexpected(overwrite_project_error(std::move(project.error())));
    OpenedDocument opened{std::move(*project), *canonical, state->saved, true, std::nullopt};
    opened.file = std::make_shared<Shared<project::ProjectFileState>>(std::move(*state));
    KESMO_TRY(open_editor_for_project(app, std::move(opened)));
    update_recent_projects(app, *canonical);
    queue_project_thumbnail(app, *canonical);
    return {};
}

} // namespace

Error overwrite_project_error(Error error) {
    if (error.kind == ErrorKind::already_exists ||
        error.message.find(std::strerror(EISDIR)) != std::string::npos ||
        error.message.find(std::strerror(EEXIST)) != std::string::npos)
        return Error(std::string(unable));
    return error;
}

Result<json::Value> create_project_task(App& app, const NewOptions& options,
                                        const std::optional<std::string>& revision) {
    const fs::path file = KESMO_TRY(check_project_location(options));
    const json::Value root = KESMO_TRY(new_project_document(options));
    std::lock_guard transitions(app.states.get<ProjectTransitions>().mutex);
    KESMO_TRY(project::finish_interrupted_save(file));
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        const int code = errno;
        if (code != ENOENT && code != ENOTDIR)
            return fail(std::strerror(code));
        if (revision)
            return std::unexpected(project::project_changed_on_disk());
        KESMO_TRY(create_project_folder(file, root));
        KESMO_TRY(open_project_path(app, file));
    } else if (!S_ISREG(info.st_mode)) {
        return fail(std::string(unable));
    } else if (!revision) {
        auto token = project::disk_state_token(file);
        if (!token)
            return fail(is_system_error(token.error()) ? std::string(unable)
                                                       : token.error().message);
        return json::Value(json::Object{{"status", "confirm-overwrite"}, {"revision", *token}});
    } else {
        KESMO_TRY(overwrite_existing(app, file, root, *revision));
    }
    json::Object answer{{"status", "created"}};
    if (options.default_location) {
        // The project is open by now: a failed store is a warning, not the
        // answer.
        auto stored = store_preferences(
            app, [&](settings::Preferences& p) { p.default_location = options.location; });
        if (!stored)
            answer.set("warning", stored.error().message);
    }
    return json::Value(std::move(answer));
}

} // namespace kesmo::app
