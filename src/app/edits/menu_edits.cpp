#include <algorithm>

#include <kesmo/app/edits/element_edits.hpp>
#include <kesmo/app/edits/menu_edits.hpp>
#include <kesmo/project/elements/layer_copy.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/element_update.hpp>
#include <kesmo/project/scenes/delete_selection.hpp>
#include <kesmo/project/scenes/scene_operation.hpp>

namespace kesmo::app {

namespace {

bool all_on_layer(const std::vector<ElementPair>& elements, std::int64_t layer) {
    return !elements.empty() &&
           std::all_of(elements.begin(), elements.end(),
                       [&](const ElementPair& pair) { return pair.second == layer; });
}

Result<void> check_main_layer(const Session& session, std::int64_t scene_id,
                              const std::vector<ElementPair>& elements) {
    const project::SceneEntry* entry = project::find_scene_entry(session.project(), scene_id);
    auto in_tree = [&](auto& self, const std::vector<project::PaneEntry>& rows,
                       std::int64_t id) -> bool {
        return std::any_of(rows.begin(), rows.end(), [&](const project::PaneEntry& row) {
            return row.id == id || self(self, row.children, id);
        });
    };
    if (!entry || !all_on_layer(elements, 0) ||
        !std::all_of(elements.begin(), elements.end(), [&](const ElementPair& pair) {
            return in_tree(in_tree, entry->pane_entries, pair.first);
        }))
        return fail("Select editable elements on the main scene layer");
    return {};
}

// A scene operation committed under the label, showing what it chose.
Result<void> commit_scene_operation(Session& session, std::int64_t scene_id,
                                    const project::SceneOperation& operation,
                                    const std::string& label) {
    auto outcome = KESMO_TRY(project::scene_operation(session.project(), scene_id, operation));
    const project::SceneEdit shown = outcome.result;
    SessionEdit edit = session_edit(std::move(outcome), shown.scene_id, shown.selection);
    (void)KESMO_TRY(commit_session_edit(session, std::move(edit), label, false, 0));
    return {};
}

// The last scene of the project's order among the selected ones, else the
// request's.
std::int64_t new_scene_anchor(const Session& session, std::int64_t scene_id) {
    const std::vector<std::int64_t> selected = selected_scene_ids(session);
    std::optional<std::int64_t> last;
    for (const auto& scene : session.project().scenes)
        if (std::find(selected.begin(), selected.end(), scene.id) != selected.end())
            last = scene.id;
    return last.value_or(scene_id);
}

// The menu's rename of an across-scene element is the assistant's
// update_element with only the name: same write, same step name.
Result<void> rename_across(Session& session, std::int64_t scene_id, std::int64_t id,
                           const std::string& name) {
    project::ElementUpdate update;
    update.scene_id = scene_id;
    update.across = true;
    update.element_id = id;
    update.timeline_id = KESMO_TRY(session_scene(session, scene_id));
    update.time_ms = session.playhead_ms;
    update.changes = json::Object::from_unsorted({{"name", json::Value(name)}});
    update.allow_locked = true;
    auto outcome = KESMO_TRY(project::update_element_properties(session.project(), update));
    (void)KESMO_TRY(commit_session_edit(session, driver_edit(std::move(outcome), scene_id, {id}),
                                        "Update Element", true, 1));
    return {};
}

} // namespace

Result<void> run_menu_edit(Session& session, const std::string& action, std::int64_t scene_id,
                           const std::vector<ElementPair>& elements,
                           const std::optional<std::string>& name) {
    if (!session.current_scene || *session.current_scene != scene_id ||
        elements != session.selection)
        return fail("The selection changed before the edit");
    std::vector<std::int64_t> ids;
    for (const auto& [id, layer] : elements)
        ids.push_back(id);
    const bool across = all_on_layer(elements, 1);

    if (action == "delete-elements") {
        std::vector<project::SelectedEntry> pairs;
        for (const auto& [id, layer] : elements)
            pairs.push_back({id, static_cast<int>(layer)});
        auto changed =
            KESMO_TRY(project::delete_across_elements(session.project(), scene_id, pairs));
        SessionEdit edit{replacement_outcome(session.project(), std::move(changed)), scene_id, {}};
        (void)KESMO_TRY(commit_session_edit(session, std::move(edit), "Delete Elements", true, 0));
        return {};
    }
    if (action == "duplicate-elements") {
        if (across) {
            (void)KESMO_TRY(
                element_operation(session, "duplicate_element", scene_id, ids, KeepSelection::No));
            return {};
        }
        KESMO_TRY(check_main_layer(session, scene_id, elements));
        auto copy = KESMO_TRY(project::copy_scene_elements(session.project(), scene_id, ids));
        return commit_scene_operation(session, scene_id,
                                      project::scene_edit::DuplicateElements{std::move(copy)},
                                      "Duplicate Elements");
    }
    if (action == "rename-element") {
        if (across) {
            if (ids.size() != 1)
                return fail("Select one element to rename");
            if (!name)
                return fail("Missing name");
            return rename_across(session, scene_id, ids.front(), *name);
        }
        KESMO_TRY(check_main_layer(session, scene_id, elements));
        if (ids.size() != 1)
            return fail("Unknown editor action");
        if (!name)
            return fail("Missing name");
        return commit_scene_operation(session, scene_id,
                                      project::scene_edit::RenameElement{*name, ids.front()},
                                      "Change Element Name");
    }
    if (action == "new-scene")
        return commit_scene_operation(session, new_scene_anchor(session, scene_id),
                                      project::scene_edit::NewScene{}, "Insert Scene");
    if (action == "duplicate-scene")
        return commit_scene_operation(session, scene_id, project::scene_edit::DuplicateScene{},
                                      "Duplicate Scene");
    if (action == "rectangle")
        return commit_scene_operation(session, scene_id, project::scene_edit::InsertRectangle{},
                                      "Insert Rectangle");
    if (action == "text") {
        if (!name)
            return fail("Missing text");
        return commit_scene_operation(session, scene_id, project::scene_edit::InsertText{*name},
                                      "Insert Text");
    }
    return fail("Unknown editor action");
}

RowOutcome menu_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    if (!request.scene)
        return fail("Missing scene");
    if (!request.elements)
        return fail("Missing selection");
    KESMO_TRY(
        run_menu_edit(session, request.action, *request.scene, *request.elements, request.name));
    return std::nullopt;
}

} // namespace kesmo::app
