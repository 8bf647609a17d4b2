#include <kesmo/app/documents/snapshot_commit.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/project/document/manifest.hpp>

namespace kesmo::app {

namespace {

bool same_unsaved_files(const project::ProjectState& a, const project::ProjectState& b) {
    if (a.renamed_files.size() != b.renamed_files.size())
        return false;
    auto other = b.renamed_files.begin();
    for (const auto& [name, bytes] : a.renamed_files) {
        // Unsaved files are never changed in place: the same bytes are the same handle.
        if (name != other->first || !bytes.shares_with(other->second))
            return false;
        ++other;
    }
    return true;
}

} // namespace

Result<bool> project_matches_snapshot(const project::Project& current,
                                      const project::Project& snapshot) {
    if (current.file_set != snapshot.file_set || current.file_name_set != snapshot.file_name_set ||
        !same_unsaved_files(current, snapshot))
        return false;
    // In-place edits change indexes, not the text: compare what a save would write.
    const std::string now = KESMO_TRY(project::write_manifest_text(current));
    const std::string then = KESMO_TRY(project::write_manifest_text(snapshot));
    return now == then;
}

Result<void> apply_related_resource_import(App& app, const std::string& owner,
                                           const RelatedSnapshot& snapshot,
                                           project::EditOutcome<json::Value>& outcome,
                                           const std::string& undo_name) {
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    const auto it = sessions->find(owner);
    if (it == sessions->end())
        return fail("Editor closed");
    Session& session = it->second;
    if (!session.editable())
        return fail("This project is open for inspection");
    const auto& location =
        session.project_path.empty() ? session.temporary_project : session.project_path;
    if (location != snapshot.project_path)
        return fail("The project closed or changed location");
    if (!KESMO_TRY(project_matches_snapshot(session.project(), snapshot.project)))
        return fail(std::string(project_changed_during_import));
    if (!session.current_scene)
        return fail("No active scene");
    const project::HistoryTarget target = session_target(session);
    return record_history_step(session, outcome, target, target, undo_name);
}

Result<void> refresh_owner_windows(App& app, const std::string& owner) {
    if (!app.platform.has_window(owner))
        return {};
    KESMO_TRY(app.platform.evaluate(owner, "window.refreshEditor?.()"));
    refresh_document_windows(app, owner);
    return {};
}

} // namespace kesmo::app
