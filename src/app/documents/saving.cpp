#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <kesmo/app/documents/active_frame.hpp>
#include <kesmo/app/documents/destinations.hpp>
#include <kesmo/app/documents/family_merge.hpp>
#include <kesmo/app/documents/recent_lists.hpp>
#include <kesmo/app/documents/saving.hpp>
#include <kesmo/app/documents/thumbnail_renderer.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/window_refreshes.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/live_manifest.hpp>
#include <kesmo/project/files/loose_writer.hpp>
#include <kesmo/project/files/package_writer.hpp>
#include <kesmo/project/files/project_backup.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/files/project_replace.hpp>
#include <kesmo/project/files/sidecar_save.hpp>
#include <kesmo/project/related/keep_in_step.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/userdirs/userdirs.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

// A test seam: with KESMO_TEST_HOLD_SAVE naming a file, a save whose new
// text is written and synced makes that file and waits (at most a minute)
// until it is removed, so a test can end the process between the writes.
void hold_save_for_tests() {
    const char* hold = std::getenv("KESMO_TEST_HOLD_SAVE");
    if (!hold || !*hold)
        return;
    const int marker = ::open(hold, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (marker < 0)
        return;
    ::close(marker);
    std::error_code error;
    for (int i = 0; i < 6000 && fs::exists(hold, error); ++i)
        ::usleep(10000);
}

// The system's file operations, held by that seam just before the save puts
// the new project file in place.
class HeldSaveFiles final : public project::FileSystem {
public:
    explicit HeldSaveFiles(fs::path project) : m_project(std::move(project)) {}

    Result<int> create_file(const fs::path& path, unsigned mode) override {
        return m_files.create_file(path, mode);
    }
    Result<void> write_at(int file, std::uint64_t offset, std::string_view bytes) override {
        return m_files.write_at(file, offset, bytes);
    }
    Result<void> set_mode(int file, unsigned mode) override { return m_files.set_mode(file, mode); }
    Result<void> sync(int file) override { return m_files.sync(file); }
    Result<void> close(int file) override { return m_files.close(file); }
    Result<void> rename(const fs::path& from, const fs::path& to,
                        project::Replace replace) override {
        if (to == m_project)
            hold_save_for_tests();
        return m_files.rename(from, to, replace);
    }
    Result<void> remove_file(const fs::path& path) override { return m_files.remove_file(path); }
    Result<void> make_directory(const fs::path& path, unsigned mode) override {
        return m_files.make_directory(path, mode);
    }
    Result<void> remove_directory(const fs::path& path) override {
        return m_files.remove_directory(path);
    }
    Result<void> sync_directory(const fs::path& path) override {
        return m_files.sync_directory(path);
    }

private:
    fs::path m_project;
    project::FileSystem& m_files = project::system_file_system();
};

// After a save, the written project is what the session's history follows:
// its sidecar files count as saved.
void follow_saved_project(Session& session, const project::ProjectState& written) {
    project::Project saved;
    static_cast<project::ProjectState&>(saved) = written;
    for (auto& [key, file] : saved.file_set)
        file.baseline = file.contents;
    project::rebase_history_after_save(session.project(), std::move(saved));
    session.saved_video_config = session.project().pending_video_config;
    session.saved_html_export_config = session.project().pending_html_export_config;
}
void follow_saved_project(Session& session) {
    follow_saved_project(session, session.project());
}

// The same seam for a save as a loose project: held once its resource files
// and the manifest's temporary file are written, before anything is put in
// place. No seam, no progress callback.
project::WriteProgress held_loose_save_for_tests() {
    const char* hold = std::getenv("KESMO_TEST_HOLD_SAVE");
    if (!hold || !*hold)
        return {};
    return [](std::uint64_t written) {
        if (written == 0)
            hold_save_for_tests();
        return true;
    };
}

} // namespace

namespace {

// After the family was written, each related document counts as saved: its
// files as the owner now holds them, its link as the next merge compares.
void follow_saved_related(Session& session, RelationEntry& relation) {
    follow_saved_project(session);
    auto text = project::current_manifest_text(session.project());
    if (!text)
        return;
    session.saved_text = *text;
    relation.link.baseline_text = text->str();
    if (auto manifest = json::parse(text->view()); manifest && relation.kind == 1)
        if (const json::Value* resources = manifest->at_pointer("/document/resources"))
            relation.link.shared_snapshot = *resources;
}

// The root's related documents, deepest first.
Result<void> follow_saved_family(RelationMap& relations, std::map<std::string, Session>& sessions,
                                 const std::string& root) {
    const auto family = related_targets_of(relations, root);
    for (auto member = family.rbegin(); member + 1 != family.rend(); ++member) {
        auto related = sessions.find(*member);
        if (related == sessions.end())
            return fail("Related editor closed");
        follow_saved_related(related->second, relations.at(*member));
    }
    return {};
}

// The stage serves the files as saved, which may have moved.
Result<void> reload_saved_stage(Session& session) {
    if (!session.stage)
        return {};
    return session.stage->reload_resources(session.project_path, session.project());
}

Result<void> saved_with_stage(Result<void> reloaded) {
    if (!reloaded)
        return fail("The project was saved. Canvas could not reload its resources: " +
                    reloaded.error().message);
    return {};
}

// The saved root's windows show what was written.
void refresh_saved_windows(App& app, const std::string& root) {
    refresh_document_tabs(app);
    if (!app.platform.has_window(root))
        return;
    (void)app.platform.evaluate(root, "window.refreshEditor?.()");
    refresh_document_windows(app, root);
}

} // namespace

namespace {

// The root as the user confirmed it, unless it closed or moved meanwhile.
Result<void> check_confirmed_identity(const Session& session, const SaveChecks& checks) {
    if ((checks.expected_path || checks.expected_format) &&
        (session.closing ||
         (checks.expected_path && session.project_path != *checks.expected_path) ||
         (checks.expected_format && session.format_code != *checks.expected_format)))
        return fail("The document changed location or format during confirmation");
    return {};
}

// A save leaves no recovery data behind; a failure to remove it is told, and
// the save stands.
void clear_recovery_after_save(Shared<project::ProjectFileState>& file, const char* what) {
    if (auto cleared = clear_document_recovery(file); !cleared)
        std::fprintf(stderr, "The project was saved. Could not remove the %s: %s\n", what,
                     cleared.error().message.c_str());
}

Result<bool> save_family_in_place(App& app, const std::string& label, const SaveChecks& checks) {
    fs::path saved;
    std::string root;
    Result<void> reloaded;
    {
        std::lock_guard transitions(app.states.get<ProjectTransitions>().mutex);
        auto relations = lock_shared(app.states.get<Relations>().shared);
        root = root_document_label(*relations, label);
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        auto it = sessions->find(root);
        if (it == sessions->end())
            return fail(root == label ? "Editor closed" : "Parent editor closed");
        Session& session = it->second;
        KESMO_TRY(check_confirmed_identity(session, checks));
        // A document without a file of its own waits for Save As.
        if (session.project_path.empty())
            return false;
        if (!session.recovery || !session.recovery->file)
            return fail("Save the parent document as a loose project first");
        // The family's changes, merged bottom-up into the root.
        auto merged = KESMO_TRY(relocate_related_documents(*relations, *sessions, root,
                                                           checks.upgrade, FamilyMerge::save_here));
        project::Project written = std::move(merged.at(root));
        std::string written_text;
        {
            auto file = lock_shared(*session.recovery->file);
            HeldSaveFiles files(file->project_path);
            // Checked against the disk, written all or nothing; the session
            // then holds exactly the bytes now in the file.
            written_text = KESMO_TRY(
                project::redirect_related_files(*file, written, session.saved_text, files));
        }
        follow_saved_project(session, written);
        session.keep_saved_text(std::move(written_text));
        if (checks.upgrade)
            session.format_code = 4;
        reloaded = reload_saved_stage(session);
        KESMO_TRY(follow_saved_family(*relations, *sessions, root));
        clear_recovery_after_save(*session.recovery->file, "recovery file");
        saved = session.project_path;
    }
    refresh_saved_windows(app, root);
    queue_project_thumbnail(app, saved);
    KESMO_TRY(saved_with_stage(std::move(reloaded)));
    return true;
}

// A package written to a temporary folder beside the one it replaces, then
// renamed over it, so the old package stays whole until the new one is.
Result<void> replace_package(const project::Project& project, const fs::path& source,
                             const fs::path& target) {
    const fs::path folder = target.parent_path();
    if (folder.empty())
        return fail("Missing package directory");
    const fs::path staging = KESMO_TRY(project::create_temp_directory(folder));
    const TemporaryFolder cleanup(staging);
    const fs::path copy = staging / "package.kesmopack";
    KESMO_TRY(project::save_package(project, source, copy, project::Replace::Refuse));
    if (auto moved = project::system_file_system().rename(copy, target, project::Replace::Allow);
        !moved)
        return fail("failed to persist temporary file path: " + moved.error().message);
    return {};
}

// The root's own file, when it has one to be written in place.
fs::path own_loose_file(App& app, const std::string& label) {
    auto relations = lock_shared(app.states.get<Relations>().shared);
    const std::string root = root_document_label(*relations, label);
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    auto it = sessions->find(root);
    if (it == sessions->end() || !it->second.save_in_place || it->second.needs_save_as() ||
        !it->second.recovery || !it->second.recovery->file)
        return {};
    return lock_shared(*it->second.recovery->file)->project_path;
}

} // namespace

Result<void> clear_document_recovery(Shared<project::ProjectFileState>& file) {
    auto state = lock_shared(file);
    if (!state->recorded_backup)
        return {};
    return project::clear_recovery_data(*state);
}

Result<project::ProjectFileState>
overwrite_loose_project(const fs::path& destination, const project::Project& project,
                        const fs::path& source, const std::optional<std::string>& revision) {
    project::ProjectFileState state = KESMO_TRY(project::lock_loose_project(destination));
    if (revision)
        KESMO_TRY(project::check_saved_manifest_unchanged(state, *revision));
    KESMO_TRY(project::replace_project_files(state, project, source, held_loose_save_for_tests()));
    return state;
}

Result<bool> save_document(App& app, const std::string& label) {
    return save_family_in_place(app, label, {});
}

Result<void> save_related_document(App& app, const std::string& label, SaveKind kind,
                                   const fs::path& target, bool overwrite,
                                   const SaveChecks& checks) {
    const bool exists = KESMO_TRY(project::project_file_exists(target));
    std::error_code error;
    // Save As onto the root's own file is a plain save.
    if (kind == SaveKind::project && exists) {
        const fs::path own = own_loose_file(app, label);
        if (!own.empty() && fs::weakly_canonical(target, error) == own)
            kind = SaveKind::save;
    }
    if (kind == SaveKind::save) {
        if (!KESMO_TRY(save_family_in_place(app, label, checks)))
            return fail("Save the parent document as a loose project first");
        return {};
    }
    std::optional<project::Project> copy;
    fs::path source;
    std::string root;
    std::unique_lock transitions(app.states.get<ProjectTransitions>().mutex);
    {
        auto relations = lock_shared(app.states.get<Relations>().shared);
        root = root_document_label(*relations, label);
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        if (kind == SaveKind::project && exists) {
            // Another window's project would lose its files under it.
            if (const auto canonical = KESMO_TRY(loose_project_path(target));
                canonical && session_of_project(*sessions, *canonical, root))
                return fail("Cannot overwrite a project that is currently open.");
        }
        // What the whole family would be saved with, the root holding it all.
        auto merged = KESMO_TRY(relocate_related_documents(
            *relations, *sessions, root, checks.upgrade, FamilyMerge::save_elsewhere));
        auto it = sessions->find(root);
        if (it == sessions->end())
            return fail("Parent editor closed");
        KESMO_TRY(check_confirmed_identity(it->second, checks));
        copy = std::move(merged.at(root));
        source = it->second.project_location();
    }
    if (kind == SaveKind::package) {
        if (overwrite && exists)
            return replace_package(*copy, source, target);
        return project::save_package(*copy, source, target, project::Replace::Refuse);
    }
    // Replaced only with the user's consent, and only if it is still there.
    if (checks.destination_revision && !exists)
        return fail("The destination changed during overwrite confirmation");
    std::optional<project::ProjectFileState> state;
    if (overwrite && exists) {
        state =
            KESMO_TRY(overwrite_loose_project(target, *copy, source, checks.destination_revision));
    } else {
        // Another project's unsaved work waits in its backup.
        if (fs::exists(project::backup_file_path(target), error))
            return fail("This project has recovery data. Choose another name.");
        KESMO_TRY(project::write_loose_project(*copy, source, target, held_loose_save_for_tests()));
        // The new file is the document's now: locked, with the bytes written.
        state = KESMO_TRY(project::lock_loose_project(target));
    }
    const fs::path canonical = state->project_path;
    const std::string text = state->saved;
    auto file = std::make_shared<Shared<project::ProjectFileState>>(std::move(*state));
    std::shared_ptr<Shared<project::ProjectFileState>> previous;
    Result<void> followed;
    Result<void> reloaded;
    {
        auto relations = lock_shared(app.states.get<Relations>().shared);
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        if (auto it = sessions->find(root); it != sessions->end()) {
            Session& session = it->second;
            session.project_path = canonical;
            if (session.stage)
                session.stage->set_project_path(canonical);
            follow_saved_project(session, *copy);
            session.keep_saved_text(text);
            session.project().file_path = canonical;
            // The new project starts with the user's standard folders and
            // no web export folder of its own.
            session.standard_locations = standard_locations();
            session.html_output_folder.reset();
            reloaded = reload_saved_stage(session);
            followed = follow_saved_family(*relations, *sessions, root);
            session.save_in_place = true;
            if (session.recovery)
                previous = session.recovery->file;
            // The interval starts again from the new file's registration.
            session.recovery = RecoveryRegistration{2, false, std::move(file), app.clock().now()};
            session.format_code = 4;
            session.temporary_project.clear();
            session.temporary_folder.reset();
        }
        // The old project's backup is of no use once its work moved here.
        if (previous)
            clear_recovery_after_save(*previous, "old recovery file");
    }
    transitions.unlock();
    if (app.platform.has_window(root))
        (void)app.platform.set_title(root, target.filename().string() + " - Kesmo Studio");
    update_recent_projects(app, canonical);
    refresh_saved_windows(app, root);
    queue_project_thumbnail(app, target);
    KESMO_TRY(followed);
    return saved_with_stage(std::move(reloaded));
}

StandardLocations standard_locations() {
    using Folder = Result<fs::path> (*)();
    const std::pair<std::uint16_t, Folder> table[] = {
        {1001, userdirs::documents_folder},
        {1002, userdirs::documents_folder},
        {1003, userdirs::videos_folder},
        {1004, userdirs::music_folder},
        {1005, userdirs::pictures_folder},
        {1006, userdirs::documents_folder},
        {1007, userdirs::documents_folder},
        {1008, nullptr},
        {1009, nullptr},
        {1010, nullptr},
        {1011, nullptr},
        {1012, userdirs::documents_folder},
        {1013, userdirs::pictures_folder},
        {1014, userdirs::music_folder},
        {1015, userdirs::videos_folder},
        {1016, userdirs::documents_folder},
        {1017, userdirs::documents_folder},
        {1018, nullptr},
        {1019, nullptr},
        {1020, nullptr},
    };
    StandardLocations locations;
    for (const auto& [id, folder] : table) {
        const auto found = folder ? folder() : Result<fs::path>(fs::path());
        locations.emplace(id, found ? found->string() : std::string());
    }
    return locations;
}

Result<SaveTarget> session_of_label(App& app, const std::string& label, const std::string& document,
                                    const std::string& page, const std::string& target) {
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    Session& caller = *KESMO_TRY(require_session(*sessions, label));
    KESMO_TRY(check_page_route(caller, label, document, page));
    auto it = sessions->find(target);
    if (it == sessions->end())
        return fail("Parent editor closed");
    if (it->second.closing)
        return fail("Editor is closing");
    const Session& session = it->second;
    return SaveTarget{session.project_path.string(), session.format_code,
                      session.save_in_place && !session.needs_save_as()};
}

} // namespace kesmo::app
