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

// The selection the page saw, once it is the session's.
struct MenuSelection {
    std::int64_t scene_id = 0;
    std::vector<ElementPair> elements;
    std::vector<std::int64_t> ids;
    bool across = false; // every element on the across-scene layer
};

Result<MenuSelection> menu_selection(const Session& session, const EditRequest& request) {
    if (!request.scene)
        return fail("Missing scene");
    if (!request.elements)
        return fail("Missing selection");
    if (!session.current_scene || *session.current_scene != *request.scene ||
        *request.elements != session.selection)
        return fail("The selection changed before the edit");
    MenuSelection shown{*request.scene, *request.elements, {}, all_on_layer(*request.elements, 1)};
    for (const auto& [id, layer] : shown.elements)
        shown.ids.push_back(id);
    return shown;
}

using MenuEdit = Result<void> (*)(Session& session, const MenuSelection& shown,
                                  const std::optional<std::string>& name);

template <MenuEdit edit>
RowOutcome checked_menu_edit(Session& session, EditRequest& request) {
    const MenuSelection shown = KESMO_TRY(menu_selection(session, request));
    KESMO_TRY(edit(session, shown, request.name));
    return std::nullopt;
}

Result<void> delete_elements(Session& session, const MenuSelection& shown,
                             const std::optional<std::string>&) {
    std::vector<project::SelectedEntry> pairs;
    for (const auto& [id, layer] : shown.elements)
        pairs.push_back({id, static_cast<int>(layer)});
    auto changed =
        KESMO_TRY(project::delete_across_elements(session.project(), shown.scene_id, pairs));
    SessionEdit edit{
        replacement_outcome(session.project(), std::move(changed)), shown.scene_id, {}};
    (void)KESMO_TRY(commit_session_edit(session, std::move(edit), "Delete Elements", true, 0));
    return {};
}

Result<void> duplicate_elements(Session& session, const MenuSelection& shown,
                                const std::optional<std::string>&) {
    if (shown.across) {
        (void)KESMO_TRY(element_operation(session, "duplicate_element", shown.scene_id, shown.ids,
                                          KeepSelection::No));
        return {};
    }
    KESMO_TRY(check_main_layer(session, shown.scene_id, shown.elements));
    auto copy =
        KESMO_TRY(project::copy_scene_elements(session.project(), shown.scene_id, shown.ids));
    return commit_scene_operation(session, shown.scene_id,
                                  project::scene_edit::DuplicateElements{std::move(copy)},
                                  "Duplicate Elements");
}

Result<void> rename_selected(Session& session, const MenuSelection& shown,
                             const std::optional<std::string>& name) {
    if (shown.across) {
        if (shown.ids.size() != 1)
            return fail("Select one element to rename");
        if (!name)
            return fail("Missing name");
        return rename_across(session, shown.scene_id, shown.ids.front(), *name);
    }
    KESMO_TRY(check_main_layer(session, shown.scene_id, shown.elements));
    if (shown.ids.size() != 1)
        return fail("Unknown editor action");
    if (!name)
        return fail("Missing name");
    return commit_scene_operation(session, shown.scene_id,
                                  project::scene_edit::RenameElement{*name, shown.ids.front()},
                                  "Change Element Name");
}

Result<void> new_scene(Session& session, const MenuSelection& shown,
                       const std::optional<std::string>&) {
    return commit_scene_operation(session, new_scene_anchor(session, shown.scene_id),
                                  project::scene_edit::NewScene{}, "Insert Scene");
}

Result<void> duplicate_scene(Session& session, const MenuSelection& shown,
                             const std::optional<std::string>&) {
    return commit_scene_operation(session, shown.scene_id, project::scene_edit::DuplicateScene{},
                                  "Duplicate Scene");
}

Result<void> insert_rectangle(Session& session, const MenuSelection& shown,
                              const std::optional<std::string>&) {
    return commit_scene_operation(session, shown.scene_id, project::scene_edit::InsertRectangle{},
                                  "Insert Rectangle");
}

Result<void> insert_text(Session& session, const MenuSelection& shown,
                         const std::optional<std::string>& name) {
    if (!name)
        return fail("Missing text");
    return commit_scene_operation(session, shown.scene_id, project::scene_edit::InsertText{*name},
                                  "Insert Text");
}

Result<void> unknown_action(Session&, const MenuSelection&, const std::optional<std::string>&) {
    return fail("Unknown editor action");
}

} // namespace

RowOutcome delete_elements_row(Session& session, EditRequest& request,
                               std::optional<std::int64_t>) {
    return checked_menu_edit<delete_elements>(session, request);
}

RowOutcome duplicate_elements_row(Session& session, EditRequest& request,
                                  std::optional<std::int64_t>) {
    return checked_menu_edit<duplicate_elements>(session, request);
}

RowOutcome menu_rename_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    return checked_menu_edit<rename_selected>(session, request);
}

RowOutcome menu_new_scene_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    return checked_menu_edit<new_scene>(session, request);
}

RowOutcome duplicate_scene_row(Session& session, EditRequest& request,
                               std::optional<std::int64_t>) {
    return checked_menu_edit<duplicate_scene>(session, request);
}

RowOutcome rectangle_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    return checked_menu_edit<insert_rectangle>(session, request);
}

RowOutcome text_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    return checked_menu_edit<insert_text>(session, request);
}

RowOutcome unknown_action_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    return checked_menu_edit<unknown_action>(session, request);
}

} // namespace kesmo::app
