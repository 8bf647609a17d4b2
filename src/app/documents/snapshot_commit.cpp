#include <mutex>

#include <kesmo/app/documents/family_merge.hpp>
#include <kesmo/app/documents/snapshot_commit.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_refreshes.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/related/keep_in_step.hpp>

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

namespace {

// An open symbol of the document brought up to date with its new shared
// tables, built before anything changes.
struct SymbolUpdate {
    std::string label;
    RelationEntry entry;
    project::Project project;
    std::string saved_text;
};

Result<std::vector<SymbolUpdate>> prepare_symbol_updates(const RelationMap& relations,
                                                         std::map<std::string, Session>& sessions,
                                                         const std::string& owner,
                                                         const project::Project& imported) {
    std::vector<SymbolUpdate> updates;
    for (const auto& [key, entry] : relations) {
        if (entry.owner != owner || entry.kind != 1 || key == owner)
            continue;
        const auto found = sessions.find(key);
        if (found == sessions.end())
            return fail("Symbol editor closed");
        SymbolUpdate update{key, entry, project::history_snapshot(found->second.project()),
                            found->second.saved_text.str()};
        KESMO_TRY(project::push_parent_tables(update.entry.link, imported, update.project,
                                              update.saved_text));
        updates.push_back(std::move(update));
    }
    return updates;
}

} // namespace

std::set<std::int64_t> open_symbol_ids(App& app, const std::string& owner) {
    std::set<std::int64_t> ids;
    for (const auto& [label, entry] : *lock_shared(app.states.get<Relations>().shared))
        if (entry.owner == owner && entry.kind == 1 && label != owner)
            ids.insert(static_cast<std::int64_t>(entry.value));
    return ids;
}

Result<void> apply_related_resource_import(App& app, const std::string& owner,
                                           const RelatedSnapshot& snapshot,
                                           project::EditOutcome<json::Value>& outcome,
                                           const std::string& undo_name) {
    // Held from the check to the last symbol, so nothing lands in between.
    std::lock_guard transitions(app.states.get<ProjectTransitions>().mutex);
    auto relations = lock_shared(app.states.get<Relations>().shared);
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    Session& session = *KESMO_TRY(require_session(*sessions, owner));
    const auto family = KESMO_TRY(
        relocate_related_documents(*relations, *sessions, owner, false, FamilyMerge::merge_only));
    if (!KESMO_TRY(project_matches_snapshot(family.at(owner), snapshot.project)))
        return fail(std::string(project_changed_during_import));
    const project::Project& imported = outcome.changed ? *outcome.changed : snapshot.project;
    std::vector<SymbolUpdate> updates =
        KESMO_TRY(prepare_symbol_updates(*relations, *sessions, owner, imported));

    if (!session.editable())
        return fail("This project is open for inspection");
    if (session.closing || session.project_location() != snapshot.project_path)
        return fail("The project closed or changed location");
    if (!session.current_scene)
        return fail("No active scene");
    const project::HistoryTarget target = session_target(session);
    KESMO_TRY(record_history_step(session, outcome, target, target, undo_name));

    for (SymbolUpdate& update : updates) {
        Session& symbol = sessions->at(update.label);
        project::commit_project(symbol.project(), update.project);
        symbol.keep_saved_text(std::move(update.saved_text));
        (*relations)[update.label] = std::move(update.entry);
        KESMO_TRY(symbol.refresh_canvas_after_edit());
        if (app.platform.has_window(update.label))
            (void)app.platform.evaluate(update.label, "window.refreshEditor?.()");
    }
    return {};
}

Result<void> refresh_owner_windows(App& app, const std::string& owner) {
    if (!app.platform.has_window(owner))
        return {};
    KESMO_TRY(app.platform.evaluate(owner, "window.refreshEditor?.()"));
    refresh_document_windows(app, owner);
    return {};
}

} // namespace kesmo::app
