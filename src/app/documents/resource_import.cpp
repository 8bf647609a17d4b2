#include <mutex>

#include <kesmo/app/documents/family_merge.hpp>
#include <kesmo/app/documents/resource_import.hpp>
#include <kesmo/app/documents/snapshot_commit.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/states.hpp>

namespace kesmo::app {

bool id_pairs_differ(const std::optional<std::vector<IdPair>>& first,
                     const std::vector<IdPair>& second) {
    return !first || *first != second;
}

namespace {

std::string owner_of(const RelationMap& relations, const std::string& key) {
    const auto it = relations.find(key);
    return it != relations.end() && !it->second.owner.empty() ? it->second.owner : key;
}

} // namespace

Result<ResourceImportSnapshot> begin_resource_import(App& app, const std::string& key,
                                                     std::int64_t scene_id) {
    auto relations = lock_shared(app.states.get<Relations>().shared);
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    const Session& session = *KESMO_TRY(require_session(*sessions, key));
    if (session.closing || session.current_scene != scene_id)
        return fail("The displayed scene changed");
    ResourceImportSnapshot snapshot;
    snapshot.owner = owner_of(*relations, key);
    auto family = KESMO_TRY(relocate_related_documents(*relations, *sessions, snapshot.owner, false,
                                                       FamilyMerge::merge_only));
    snapshot.merged = std::move(family.at(snapshot.owner));
    if (key == snapshot.owner) {
        snapshot.working = project::clone_project(snapshot.merged);
    } else {
        auto own = KESMO_TRY(
            relocate_related_documents(*relations, *sessions, key, false, FamilyMerge::merge_only));
        snapshot.working = std::move(own.at(key));
        if (const auto relation = relations->find(key);
            relation != relations->end() && relation->second.kind == 1)
            snapshot.edited_symbol = static_cast<std::int64_t>(relation->second.value);
    }
    snapshot.project_path = session.project_location();
    snapshot.selection.assign(session.selection.begin(), session.selection.end());
    snapshot.scene_id = scene_id;
    snapshot.playhead_ms = session.current_playhead_ms();
    snapshot.timeline_id = KESMO_TRY(session_scene(session, scene_id));
    return snapshot;
}

Result<void> finish_resource_import(App& app, const std::string& key,
                                    const ResourceImportSnapshot& snapshot,
                                    project::Project changed,
                                    const std::vector<std::int64_t>& element_ids,
                                    const std::string& label, bool keep_selection) {
    std::lock_guard transitions(app.states.get<ProjectTransitions>().mutex);
    auto relations = lock_shared(app.states.get<Relations>().shared);
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    // The project, the owner's included, must be what the import started from.
    const std::string owner = owner_of(*relations, key);
    (void)KESMO_TRY(require_session(*sessions, owner));
    auto family = KESMO_TRY(
        relocate_related_documents(*relations, *sessions, owner, false, FamilyMerge::merge_only));
    if (owner != snapshot.owner ||
        !KESMO_TRY(project_matches_snapshot(family.at(owner), snapshot.merged)))
        return fail(std::string(project_changed_during_import));
    if (key != owner) {
        auto own = KESMO_TRY(
            relocate_related_documents(*relations, *sessions, key, false, FamilyMerge::merge_only));
        if (!KESMO_TRY(project_matches_snapshot(own.at(key), snapshot.working)))
            return fail(std::string(project_changed_during_import));
    }
    Session& session = *KESMO_TRY(require_session(*sessions, key));
    if (session.closing || session.project_location() != snapshot.project_path ||
        session.current_scene != snapshot.scene_id)
        return fail("The displayed scene changed");
    auto outcome = replacement_outcome(session.project(), std::move(changed));
    if (!outcome.changed)
        return {};
    if (!keep_selection) {
        SessionEdit edit{std::move(outcome), snapshot.scene_id, element_ids, false};
        KESMO_TRY(commit_session_edit(session, std::move(edit), label, false, 0));
        return {};
    }
    const std::vector<IdPair> selection(session.selection.begin(), session.selection.end());
    if (session.current_playhead_ms() != snapshot.playhead_ms || selection != snapshot.selection)
        return fail("The selected element or playhead has changed");
    if (KESMO_TRY(session_scene(session, snapshot.scene_id)) != snapshot.timeline_id)
        return fail("The selected element or playhead has changed");
    const project::HistoryTarget target = session_target(session);
    return record_history_step(session, outcome, target, target, label);
}

} // namespace kesmo::app
