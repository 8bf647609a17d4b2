/*
 * Carries out element edits and scene override removal for the session, and adapts edit requests
 * to them. Each edit first checks that the selection, and for property changes the playhead, is
 * still what the caller saw, then asks the project for an outcome and records it as an undo step
 * if something changed. The row functions check the request's optional fields before they use them
 * and return an empty outcome on success.
 */
#include <algorithm>

#include <kesmo/app/edits/element_edits.hpp>
#include <kesmo/app/edits/menu_edits.hpp>
#include <kesmo/app/state/element_properties.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/organisation/across_layer_operations.hpp>
#include <kesmo/project/properties/element_update.hpp>
#include <kesmo/project/properties/override_removal.hpp>
#include <kesmo/project/scenes/scene_edits.hpp>
#include <kesmo/project/scenes/scene_names.hpp>

namespace kesmo::app {

// Runs an operation on across-layer elements and returns the first row of its result. Any
// operation but "delete_element" gets the undo label "Duplicate Element", so a third kind would
// need a label of its own.
Result<json::Value> element_operation(Session& session, std::string_view operation,
                                      std::int64_t scene_id,
                                      const std::vector<std::int64_t>& element_ids,
                                      KeepSelection keep) {
    if (!session.editable())
        return fail("This project is open for inspection");
    auto outcome = KESMO_TRY(
        project::across_layer_operation(session.project(), operation, scene_id, element_ids));
    const json::Value* rows = outcome.result.find("elements");
    if (!rows || !rows->is_array() || rows->as_array().empty())
        return fail("Missing across-layer result");
    // Copied rather than referenced, because the outcome that owns the rows is moved into the
    // commit below.
    json::Value first = rows->as_array().front();
    const bool deleting = operation == "delete_element";
    if (outcome.changed) {
        std::vector<std::int64_t> selected;
        // After a duplicate, the ids in the result rows are handed on as the selection; rows with
        // no id or a negative one are left out. After a delete the list stays empty.
        if (!deleting)
            for (const json::Value& row : rows->as_array())
                if (const json::Value* id = row.find("element_id");
                    id && id->as_integer() && *id->as_integer() >= 0)
                    selected.push_back(*id->as_integer());
        // The selection is also kept when there is no current scene or the edit is in another one:
        // with scene 3 current, an edit in scene 5 leaves it alone.
        const bool kept = keep == KeepSelection::Yes || !session.current_scene ||
                          *session.current_scene != scene_id;
        (void)KESMO_TRY(commit_session_edit(
            session, session_edit(std::move(outcome), scene_id, std::move(selected)),
            deleting ? "Delete Element" : "Duplicate Element", kept, 1));
    }
    if (deleting && first.is_object()) {
        const json::Value* changed = outcome.result.find("changed");
        first.as_object().set("changed", changed ? *changed : json::Value(false));
    }
    return first;
}

Result<void> rename_element(Session& session, std::int64_t scene_id,
                            const std::vector<ElementPair>& expected, std::int64_t target_id,
                            std::int64_t target_layer, const std::string& name) {
    // The pairs must match in order as well as in content, and an empty selection is refused.
    if (session.current_scene != scene_id || expected.empty() || expected != session.selection)
        return fail("The selection changed before the edit");
    // The target must itself be one of the selected pairs; id and layer both have to match.
    if (std::find(expected.begin(), expected.end(), ElementPair{target_id, target_layer}) ==
        expected.end())
        return fail("The selection changed before the edit");
    // Only layers 0 and 1 are accepted; 1 sets the update's across flag below.
    if (target_layer > 1 || target_layer < 0)
        return fail("Unknown element layer");
    const std::int64_t timeline = KESMO_TRY(session_scene(session, scene_id));
    project::ElementUpdate update;
    update.scene_id = scene_id;
    update.across = target_layer == 1;
    update.element_id = target_id;
    update.timeline_id = timeline;
    update.time_ms = session.playhead_ms;
    update.changes = json::Object::from_unsorted({{"name", json::Value(name)}});
    auto outcome = KESMO_TRY(project::update_element_properties(session.project(), update));
    // A rename that changes nothing succeeds without adding an undo step.
    if (!outcome.changed)
        return {};
    (void)KESMO_TRY(commit_session_edit(session,
                                        driver_edit(std::move(outcome), scene_id, {target_id}),
                                        "Change Element Name", true, target_layer));
    return {};
}

Result<json::Value> remove_scene_property_override(Session& session, const json::Value& arguments,
                                                   const json::Value& field) {
    const json::Value* listed = arguments.find("scene_ids");
    auto requested = KESMO_TRY(project::read_id_list(listed));
    if (std::any_of(requested.begin(), requested.end(), [](std::int64_t id) { return id < 0; }))
        return fail("Expected a list of IDs");
    std::vector<std::int64_t> selected = selected_scene_ids(session);
    // Both lists are sorted so that order does not matter: 4, 2 matches a selection of 2, 4. A
    // repeated id still fails, as 2, 2, 4 has another length.
    std::sort(requested.begin(), requested.end());
    std::sort(selected.begin(), selected.end());
    if (requested != selected)
        return fail("The selection or playhead has changed");

    auto document = KESMO_TRY(session.document_view());
    // Keeps only the scenes whose overrides list the field. With 2, 4 and 6 selected and the field
    // listed in 4 alone, only scene 4 is walked; a scene not found or without an overrides array
    // is passed over.
    std::vector<std::int64_t> kept;
    for (const std::int64_t id : requested) {
        const json::Value* scene =
            project::find_layer_container(*document, id, project::LayerKind::Main);
        const json::Value* overrides = scene ? scene->find("overrides") : nullptr;
        if (!overrides || !overrides->is_array())
            continue;
        const auto& list = overrides->as_array();
        if (std::find(list.begin(), list.end(), field) != list.end())
            kept.push_back(id);
    }
    if (kept.empty())
        return fail("There is no override for the current selection");

    std::vector<project::SceneTarget> targets;
    SceneTimelineWalk walk{session, *document, kept, session.current_playhead_ms(), 0, {}};
    while (auto next = next_scene_timeline(walk))
        targets.push_back({next->scene_id, next->timeline_id, next->time_ms});
    // The walk yields no next timeline on an error as well as at its end, so this test must come
    // before the removal, or a partial target list would be used.
    if (walk.error)
        return std::unexpected(*walk.error);

    const std::string name = field.is_string() ? field.as_string() : std::string();
    auto outcome =
        KESMO_TRY(project::remove_scene_property_override(session.project(), targets, name));
    // Read before the outcome is moved into the commit; the count is returned even when nothing
    // changed.
    const std::size_t cleared = outcome.result.cleared;
    if (outcome.changed) {
        if (!session.current_scene)
            return fail("No active scene");
        (void)KESMO_TRY(commit_session_edit(
            session, session_edit(std::move(outcome), *session.current_scene, {}),
            "Remove Property Override", true, 0));
    }
    return json::Value(json::Object::from_unsorted(
        {{"cleared", json::Value::integer(static_cast<std::int64_t>(cleared))}}));
}

namespace {

// Reads a pair such as [12, 1] as id 12 on layer 1. A null pointer, another length or a
// non-integer member gives no reference.
std::optional<ElementPair> element_reference(const json::Value* value) {
    if (!value || !value->is_array() || value->as_array().size() != 2)
        return std::nullopt;
    const auto id = value->as_array()[0].as_integer();
    const auto layer = value->as_array()[1].as_integer();
    if (!id || !layer)
        return std::nullopt;
    return ElementPair{*id, *layer};
}

} // namespace

RowOutcome rename_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    if (!request.scene)
        return fail("Missing scene");
    if (!request.name)
        return fail("Missing name");
    KESMO_TRY(project::rename_scene_edit(session, *request.scene, *request.name));
    return std::nullopt;
}

RowOutcome rename_element_row(Session& session, EditRequest& request,
                              std::optional<std::int64_t> symbol) {
    // Three kinds of rename meet here: without changes the menu's rename takes over, an integer
    // root_layer renames the scene, and otherwise target names the element.
    if (!request.changes || request.changes->is_null())
        return menu_rename_row(session, request, symbol);
    if (!request.scene)
        return fail("Missing scene");
    if (!request.elements)
        return fail("Missing selection");
    if (!request.name)
        return fail("Missing name");
    // This asks whether an integer is present, not whether it is nonzero, so a root_layer of 0
    // takes this path too.
    if (const json::Value* root = request.changes->find("root_layer"); root && root->as_integer()) {
        if (session.current_scene != request.scene || *request.elements != session.selection)
            return fail("The selection changed before the edit");
        auto outcome = KESMO_TRY(project::rename_scene(session.project(), *request.scene,
                                                       *root->as_integer(), *request.name));
        // The step is recorded only for a real change, with the session's one target passed in
        // both places.
        if (outcome.changed) {
            const project::HistoryTarget target = session_target(session);
            KESMO_TRY(record_history_step(session, outcome, target, target, "Change Scene Name"));
        }
        return std::nullopt;
    }
    const auto target = element_reference(request.changes->find("target"));
    if (!target)
        return fail("Invalid element reference");
    // The selection is not compared here because rename_element does so itself, with the elements
    // the request sent.
    KESMO_TRY(rename_element(session, *request.scene, *request.elements, target->first,
                             target->second, *request.name));
    return std::nullopt;
}

// The Properties pane's and the track captions' change of the selection.
RowOutcome element_properties_row(Session& session, EditRequest& request,
                                  std::optional<std::int64_t>) {
    // Must come first, since the next test calls front(), which is undefined on an empty
    // selection.
    if (session.selection.empty())
        return fail("Select one or more elements");
    // The explicit scene test matters: two empty optionals would compare equal and then be
    // dereferenced below. Equality with the first selected id likewise proves that request.element
    // holds a value. The full element list is compared only when it was sent.
    if (!session.current_scene || request.scene != session.current_scene ||
        request.element != session.selection.front().first ||
        request.time != session.current_playhead_ms() ||
        (request.elements && *request.elements != session.selection))
        return fail("The selected element or playhead has changed");
    if (!request.changes)
        return fail("Missing property changes");
    // The undo count is taken before the edit to learn whether it added a step. Going from 5 to 6
    // allows the merge; if it stays at 5, merging would alter an earlier entry that this edit did
    // not make.
    const std::size_t steps = session.project().undo_list.size();
    (void)KESMO_TRY(update_element_styles(session, *session.current_scene, *request.element,
                                          *request.changes, request.name));
    if (request.merge && session.project().undo_list.size() > steps)
        project::merge_last_history_entry(session.project(), *request.merge);
    return std::nullopt;
}

} // namespace kesmo::app
