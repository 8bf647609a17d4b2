#include <algorithm>
#include <cstdio>

#include <kesmo/app/documents/destinations.hpp>
#include <kesmo/app/documents/file_prompts.hpp>
#include <kesmo/app/documents/pending_edits.hpp>
#include <kesmo/app/documents/saving.hpp>
#include <kesmo/app/shell/recent_projects.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/preferences_store.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/app/state/window_refreshes.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/userdirs/userdirs.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t current_format = 4;

Result<SaveTarget> snapshot_of(App& app, const SaveRequest& request, const std::string& root) {
    return session_of_label(app, request.window, request.document, request.page, root);
}

bool has_package_extension(const fs::path& path) {
    return text::equals_ignoring_ascii_case(path.extension().string(), ".kesmopack");
}

// The package's file from the save panel; the folder it is in is where the
// next panel starts, stored only once the extension is one we write.
Result<std::optional<fs::path>> choose_package_path(App& app, const SaveRequest& request) {
    std::optional<std::string> start =
        lock_shared(app.states.get<Requests>().preferences)->export_package_directory;
    if (!start)
        if (auto documents = userdirs::documents_folder())
            start = documents->string();
    FileDialog dialog;
    dialog.mode = FileDialog::Mode::save_file;
    const auto& labels = request.package_labels;
    dialog.title = labels ? (*labels)[0] : "Save as Package";
    dialog.filters = {(labels ? (*labels)[1] : "Kesmo Studio Package File") + " (*.kesmopack)"};
    dialog.folder = start.value_or("");
    dialog.parent = request.window;
    const auto chosen = app.platform.file_dialog(dialog);
    if (!chosen || chosen->empty())
        return std::optional<fs::path>();
    const fs::path path = chosen->front();
    if (!has_package_extension(path))
        return fail("Unsupported file format.");
    const fs::path folder = path.parent_path();
    if (!folder.empty() && (!start || fs::path(*start) != folder))
        (void)store_preferences(
            app, [&](settings::Preferences& p) { p.export_package_directory = folder.string(); });
    return std::optional<fs::path>(path);
}

// A package is written as the document stands: playback stops where it is.
Result<void> stop_playback_for_package(App& app, const SaveRequest& request) {
    bool was_playing = false;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session& session = *KESMO_TRY(require_session(*sessions, session_label(request.window)));
        KESMO_TRY(check_page_route(session, request.window, request.document, request.page));
        const Playhead playhead = playhead_now(session);
        was_playing = playhead.running;
        session.stop_playback(playhead.time);
    }
    if (was_playing) {
        (void)app.platform.evaluate(
            request.window, "cancelAnimationFrame(playbackFrame); window.refreshEditor?.()");
        refresh_document_windows(app, session_label(request.window));
    }
    return {};
}

struct LooseDestination {
    fs::path path;
    std::optional<ProjectDestination> place; // when the user chose it
    std::optional<std::string> revision;     // of a project the user agreed to replace
};

// The "project-destination" question, started with the document's name and
// the default location.
Result<std::optional<LooseDestination>> ask_destination(App& app, const SaveRequest& request,
                                                        const SaveTarget& target) {
    const fs::path location = KESMO_TRY(default_project_location(app));
    json::Object initial;
    initial.set("name", fs::path(target.path).stem().string());
    initial.set("location", location.string());
    initial.set("defaultLocation", false);
    const PromptAnswer answer =
        KESMO_TRY(show_file_question(app, request.window, "project-destination", initial));
    if (!answer.destination || answer.destination->is_null())
        return std::optional<LooseDestination>();
    LooseDestination chosen;
    chosen.place = KESMO_TRY(read_destination(*answer.destination));
    chosen.path = KESMO_TRY(check_project_path(*chosen.place));
    if (answer.choice == "Yes")
        chosen.revision = answer.overwrite_revision.value_or("");
    return std::optional<LooseDestination>(std::move(chosen));
}

// The new project's folder is made here, and goes again when the save fails
// (only when still empty).
Result<fs::path> save_loose(App& app, const std::string& root, const LooseDestination& chosen,
                            bool same_file, const SaveChecks& checks) {
    const fs::path folder = chosen.path.parent_path();
    if (folder.empty())
        return fail("Missing project directory");
    std::error_code error;
    bool created = false;
    if (chosen.place && !fs::is_directory(folder, error)) {
        created = fs::create_directory(folder, error);
        if (error)
            return fail(error.message());
    }
    auto saved = save_related_document(app, root, same_file ? SaveKind::save : SaveKind::project,
                                       chosen.path, chosen.revision.has_value(), checks);
    if (!saved) {
        if (created)
            fs::remove(folder, error);
        return std::unexpected(std::move(saved.error()));
    }
    // The project is written: a failed store of the default location is
    // told, and the save stands.
    if (chosen.place && chosen.place->default_location)
        if (auto stored = store_preferences(
                app,
                [&](settings::Preferences& p) { p.default_location = chosen.place->location; });
            !stored)
            std::fprintf(stderr, "Cannot store the default location: %s\n",
                         stored.error().message.c_str());
    return chosen.path;
}

} // namespace

Result<std::optional<fs::path>> perform_save(App& app, const SaveRequest& request) {
    const std::string root = owner_document_label(app, session_label(request.window));
    const SaveTarget first = KESMO_TRY(snapshot_of(app, request, root));

    LooseDestination chosen;
    if (request.kind == SaveKind::package) {
        auto path = KESMO_TRY(choose_package_path(app, request));
        if (!path)
            return std::optional<fs::path>();
        KESMO_TRY(stop_playback_for_package(app, request));
        chosen.path = std::move(*path);
    } else if (request.kind == SaveKind::save && first.in_place) {
        chosen.path = first.path;
    } else {
        auto asked = KESMO_TRY(ask_destination(app, request, first));
        if (!asked)
            return std::optional<fs::path>();
        chosen = std::move(*asked);
    }

    const bool exists = KESMO_TRY(project::project_file_exists(chosen.path));
    std::error_code error;
    bool same_file = request.kind == SaveKind::save && first.in_place;
    if (request.kind == SaveKind::project && exists && first.in_place) {
        const fs::path destination = fs::canonical(chosen.path, error);
        if (error)
            return fail(error.message());
        const fs::path own = fs::canonical(first.path, error);
        if (error)
            return fail(error.message());
        same_file = destination == own;
    }

    const bool upgrade = first.format != current_format;
    if (upgrade && KESMO_TRY(ask_file_question(app, request.window, "upgrade", "")) != "Yes")
        return std::optional<fs::path>();

    KESMO_TRY(settle_pending_edit(app, request.window, request.document, request.page));
    const SaveTarget again = KESMO_TRY(snapshot_of(app, request, root));
    if (again.path != first.path || again.format != first.format ||
        again.in_place != first.in_place)
        return fail("The document changed location or format during confirmation");

    SaveChecks checks;
    checks.upgrade = upgrade;
    checks.expected_path = fs::path(first.path);
    checks.expected_format = first.format;
    checks.destination_revision = chosen.revision;
    if (request.kind == SaveKind::package) {
        KESMO_TRY(save_related_document(app, root, SaveKind::package, chosen.path, exists, checks));
        return std::optional<fs::path>(chosen.path);
    }
    return std::optional<fs::path>(KESMO_TRY(save_loose(app, root, chosen, same_file, checks)));
}

} // namespace kesmo::app
