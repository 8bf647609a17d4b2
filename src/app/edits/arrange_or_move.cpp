/*
 * Moves, groups, aligns and resizes elements, both for callers that pass JSON arguments and for
 * the editor's selection. arrange_or_move_elements sends "arrange_elements" to arrange, which
 * checks the elements one by one and records a history step itself, and other operations to
 * organise, which commits through commit_session_edit. drag_elements and organize_row translate
 * editor requests into the same arguments, though organize_row runs several operations directly on
 * the project. As a number, layer 0 is the scene's main layer and layer 1 the across layer.
 */
#include <algorithm>

#include <kesmo/app/edits/arrange_or_move.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/layouts/arrange_selection.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/organisation/group_membership.hpp>
#include <kesmo/project/organisation/layout_group.hpp>
#include <kesmo/project/organisation/organize_elements.hpp>
#include <kesmo/project/resources/original_size.hpp>

namespace kesmo::app {

namespace {

std::string number(std::int64_t value) {
    return std::to_string(value);
}

// A missing key, a value that is not text or any other word counts as not across, which the
// callers treat as the main layer.
bool is_across(const json::Value& arguments, std::string_view key) {
    const json::Value* layer = arguments.find(key);
    return layer && layer->is_string() && layer->as_string() == "across";
}

// Gives nothing for a missing, non-integer or negative member, so callers handle the three cases
// as one.
std::optional<std::int64_t> unsigned_member(const json::Value& arguments, std::string_view key) {
    const json::Value* value = arguments.find(key);
    if (!value || !value->as_integer() || *value->as_integer() < 0)
        return std::nullopt;
    return *value->as_integer();
}

// Entries that are negative or not integers are dropped without an error, so [4, -1, "x", 9] gives
// [4, 9]. Order and duplicates are kept.
std::vector<std::int64_t> unsigned_ids(const json::Value* list) {
    std::vector<std::int64_t> ids;
    if (list && list->is_array())
        for (const json::Value& item : list->as_array())
            if (auto id = item.as_integer(); id && *id >= 0)
                ids.push_back(*id);
    return ids;
}

// Runs the operation inside apply_manifest_edit, then works out from its JSON result which
// elements, layer and label go into the session commit.
Result<json::Value> organise(Session& session, std::string_view operation,
                             const json::Value& arguments, std::int64_t scene_id) {
    // The playhead belongs to the scene on show; any other scene is edited at time 0.
    const bool shown = session.current_scene == scene_id;
    const std::uint32_t time = shown ? session.playhead_ms : 0;
    const project::LayoutPair layout = session_layout(session);
    auto outcome = KESMO_TRY(project::apply_manifest_edit(
        session.project(), [&](json::Value& document) -> Result<json::Value> {
            return project::organize_elements(document, operation, arguments, time, layout);
        }));
    // Copied, because outcome is moved into the session edit below while the result is still to be
    // returned.
    json::Value result = outcome.result;
    if (!outcome.changed)
        return result;
    // True for move_element and for a scene that is not shown; false for other operations on the
    // shown scene.
    const bool keep = !(shown && operation != "move_element");
    const bool moving = operation == "move_elements_to_layer";
    // In a move between layers "layer" does not count, only the destination does: "layer" across
    // with "to_layer" main gives 0. For other operations either key set to across gives 1.
    const std::int64_t layer =
        is_across(arguments, "to_layer") || (is_across(arguments, "layer") && !moving) ? 1 : 0;
    std::vector<std::int64_t> ids;
    // Results come in two shapes: a list of rows, or one element_id at the top. The else below
    // pairs with this if, since the loop body is closed by its braces. Rows without a usable ID
    // are passed over.
    if (const json::Value* rows = result.find("elements"); rows && rows->is_array())
        for (const json::Value& row : rows->as_array()) {
            if (auto id = unsigned_member(row, "element_id"))
                ids.push_back(*id);
        }
    else if (auto id = unsigned_member(result, "element_id"))
        ids.push_back(*id);
    std::string label = moving ? (layer == 1 ? "Show Across Scenes" : "Show in Current Scene")
                               : std::string(project::organize_undo_name(operation, arguments));
    SessionEdit edit = session_edit(std::move(outcome), scene_id, std::move(ids));
    (void)KESMO_TRY(commit_session_edit(session, std::move(edit), label, keep, layer));
    return result;
}

// Validates the request first, then computes the edit and records it last, so a refusal in the
// checks leaves the project untouched.
Result<json::Value> arrange(Session& session, const json::Value& arguments, std::int64_t scene_id) {
    const json::Value* operation_member = arguments.find("operation");
    if (!operation_member || !operation_member->is_string())
        return fail("Missing arrangement");
    const std::string operation = operation_member->as_string();
    const std::string cannot = "Cannot apply " + operation;
    if (!project::find_scene_entry(session.project(), scene_id))
        return fail("Scene " + number(scene_id) +
                    " not found: it is not a main scene of the open project. Call list_scenes "
                    "for scene IDs.");
    if (!session.current_scene)
        return fail("No active scene");
    // The edit is computed at the session's playhead, which belongs to the shown scene, so another
    // scene is refused instead of being arranged at an unrelated time.
    if (*session.current_scene != scene_id)
        return fail(cannot + ": scene " + number(scene_id) +
                    " is not the scene the editor shows (scene " + number(*session.current_scene) +
                    "). Call show_in_editor with scene_id " + number(scene_id) +
                    ", then call again.");

    const bool across = is_across(arguments, "layer");
    auto document = KESMO_TRY(session.document_view());
    // Elements are looked up in this one layer, so an ID from the other layer is reported as not
    // found.
    const json::Value* tree = project::find_layer_container(
        *document, scene_id, across ? project::LayerKind::Across : project::LayerKind::Main);
    if (!tree)
        return fail("Unknown scene");
    const std::vector<std::int64_t> ids = unsigned_ids(arguments.find("element_ids"));
    // The later uses of ids[0] and found.front() depend on this check.
    if (ids.empty())
        return fail("Select elements to organize");

    struct Found {
        std::int64_t id;
        project::TreeNode node;
    };
    std::vector<Found> found;
    // One unknown or locked element refuses the whole request; nothing is skipped to save the
    // rest.
    for (const std::int64_t id : ids) {
        auto node = project::find_tree_node(*tree, id);
        if (!node)
            return fail("Element " + number(id) + " not found: the " +
                        (across ? "across" : "main") + " layer of scene " + number(scene_id) +
                        " has no element with that ID. Call list_elements for element IDs.");
        if (node->locked)
            return fail(cannot + ": element " + number(id) +
                        " is locked. Call update_element with changes {\"locked\": false} on it "
                        "first.");
        found.push_back({id, *node});
    }
    // These three families need elements with one parent. The loop below compares each element
    // with the first, so with parents 3, 3 and 8 the third element is the one reported. Other
    // operations pass this test with mixed parents.
    const bool shared_parent = operation.starts_with("align_") ||
                               operation.starts_with("distribute_") ||
                               operation.starts_with("space_");
    for (const Found& item : found) {
        if (shared_parent && item.node.parent_id != found.front().node.parent_id)
            return fail(cannot + ": elements " + number(found.front().id) + " and " +
                        number(item.id) +
                        " have different parents. Give elements of one group, or of the scene "
                        "root; call list_elements for parents.");
        const json::Value* type = item.node.element->find("type");
        // A missing or non-integer type becomes -1, which neither check accepts. As the messages
        // show, 6 is a group, while 0 and 2 are the image and video types.
        const std::int64_t code = type ? type->as_integer().value_or(-1) : -1;
        if (operation == "layout_group" && code != 6)
            return fail(cannot + ": element " + number(item.id) +
                        " is not a group. Give group elements only.");
        if (operation == "original_size" && code != 0 && code != 2)
            return fail(cannot + ": element " + number(item.id) +
                        " is not an image or video. Give image and video elements only.");
    }

    // The rows are built before the edit is recorded, while the nodes still match the document
    // they were looked up in. An element without a name gets null.
    json::Array rows;
    std::vector<project::SelectedEntry> pairs;
    for (const Found& item : found) {
        const json::Value* name = item.node.element->find("name");
        rows.push_back(json::Object::from_unsorted({
            {"scene_id", json::Value::integer(scene_id)},
            {"layer", across ? "across" : "main"},
            {"element_id", json::Value::integer(item.id)},
            {"name", name ? *name : json::Value()},
        }));
        pairs.push_back({item.id, across ? 1 : 0});
    }
    const std::int64_t timeline = KESMO_TRY(session_scene(session, scene_id));
    const std::uint32_t time = session.playhead_ms;

    project::EditOutcome<project::NoResult> outcome;
    std::string label;
    if (operation == "layout_group") {
        outcome = KESMO_TRY(
            project::layout_group_elements(session.project(), scene_id, timeline, time, pairs));
        label = "Layout Group";
    } else if (operation == "original_size") {
        project::OriginalSizeRequest request{scene_id, timeline, time, pairs, nullptr, {}};
        auto restored = KESMO_TRY(project::restore_original_size(session.project(), request));
        // Repacked into the outcome type of the other branches, so that the one history step below
        // serves all three.
        outcome = project::EditOutcome<project::NoResult>{
            std::move(restored.changed), {}, std::move(restored.base), std::move(restored.splices)};
        label = "Restore Original Size";
    } else {
        const json::Value* relative = arguments.find("relative_to");
        // Without a usable reference_id the first element serves: ids [5, 9] on the main layer
        // give the reference [5, 0].
        const std::int64_t reference = unsigned_member(arguments, "reference_id").value_or(ids[0]);
        const json::Value request = json::Object::from_unsorted({
            {"operation", operation},
            {"relative_to", relative ? *relative : json::Value()},
            {"reference",
             json::Array{json::Value::integer(reference), json::Value::integer(across ? 1 : 0)}},
        });
        outcome = KESMO_TRY(project::arrange_selection(session.project(), scene_id, timeline, time,
                                                       pairs, request));
        label = operation.starts_with("same_") ? "Set Same Size" : "Set Alignment";
    }
    const bool changed = outcome.is_changed();
    // An arrangement that changes nothing records no history step but still succeeds, with
    // "changed" false. The same target is given twice because arranging does not alter the
    // selection.
    if (changed) {
        const project::HistoryTarget target = session_target(session);
        KESMO_TRY(record_history_step(session, outcome, target, target, label));
    }
    return json::Value(json::Object::from_unsorted({
        {"changed", changed},
        {"elements", std::move(rows)},
    }));
}

} // namespace

// Entry point that drag_elements and organize_row use as well. Only "arrange_elements" is picked
// out by name; an unknown operation goes to organise and is left for project::organize_elements to
// judge.
Result<json::Value> arrange_or_move_elements(Session& session, std::string_view operation,
                                             const json::Value& arguments) {
    if (!session.editable())
        return fail("This project is open for inspection");
    const auto scene_id = unsigned_member(arguments, "scene_id");
    if (!scene_id)
        return fail("Missing scene ID");
    if (operation == "arrange_elements")
        return arrange(session, arguments, *scene_id);
    return organise(session, operation, arguments, *scene_id);
}

// Turns [id, layer] pairs into the arguments of the general operation: [[12, 1], [15, 1]] becomes
// layer "across" and element_ids [12, 15]. The request is taken by value, so these rewrites do not
// reach the caller's options.
Result<void> drag_elements(Session& session, std::int64_t scene_id, json::Value request) {
    if (!request.is_object())
        return fail("Missing organization options");
    // Copied out before the erase, which would leave a pointer into the request dangling. A
    // missing member becomes null and fails the array test.
    const json::Value dragged = request.find("dragged") ? *request.find("dragged") : json::Value();
    request.as_object().erase("dragged");
    if (!dragged.is_array())
        return fail("Expected a list of element references");
    std::vector<ElementPair> pairs;
    for (const json::Value& pair : dragged.as_array()) {
        const json::Array* items = pair.is_array() ? &pair.as_array() : nullptr;
        // Both entries must be integers, which the dereferences after this test rely on.
        if (!items || items->size() != 2 || !(*items)[0].as_integer() || !(*items)[1].as_integer())
            return fail("Expected a list of element references");
        pairs.emplace_back(*(*items)[0].as_integer(), *(*items)[1].as_integer());
    }
    // The empty test comes first because the comparison uses pairs.front(). The arguments carry
    // one layer for the whole drag, so mixed layers, or a layer other than 0 and 1, are refused.
    if (pairs.empty() || std::any_of(pairs.begin(), pairs.end(), [&](const ElementPair& pair) {
            return pair.second != pairs.front().second || pair.second < 0 || pair.second > 1;
        }))
        return fail("Choose elements on one layer");
    json::Array ids;
    for (const auto& [id, layer] : pairs)
        ids.push_back(json::Value::integer(id));
    request.as_object().set("scene_id", json::Value::integer(scene_id));
    request.as_object().set("layer", pairs.front().second == 1 ? "across" : "main");
    request.as_object().set("element_ids", std::move(ids));
    (void)KESMO_TRY(arrange_or_move_elements(session, "drag_elements", request));
    return {};
}

// Carries out one editor request, in one of three ways. drag_elements brings its own list, the
// scene rows act directly on the project and record their history here, and the remaining names go
// to arrange_or_move_elements with scene, layer and IDs filled in. std::nullopt is returned on
// success.
RowOutcome organize_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    // The request names the scene and selection it was made for. If the session has moved on
    // since, the edit would hit other elements, so it is refused.
    if (!scene_matches(session, request.scene) || !request.elements ||
        *request.elements != session.selection)
        return fail("The selection changed");
    if (!request.organize)
        return fail("Missing organization options");
    // The element operations get the scene and selection written in.
    if (!request.organize->is_object())
        return fail("Invalid organization options");
    json::Value& options = *request.organize;
    const json::Value* name_member = options.find("operation_name");
    if (!name_member || !name_member->is_string())
        return fail("Missing organization action");
    // A copy, since options gains members further down while the name is still in use.
    const std::string name = name_member->as_string();
    // Handled before the test for an empty selection, because the dragged elements come from the
    // request's own list.
    if (name == "drag_elements") {
        if (!request.scene)
            return fail("No active scene");
        KESMO_TRY(drag_elements(session, *request.scene, options));
        return std::nullopt;
    }
    if (session.selection.empty())
        return fail("Select elements to organize");
    std::vector<project::SelectedEntry> selection;
    for (const auto& [id, layer] : session.selection)
        selection.push_back({id, static_cast<int>(layer)});
    const std::uint32_t time = session.playhead_ms;
    const project::HistoryTarget before = session_target(session);
    // Shared end of the direct operations: an unchanged outcome succeeds without a history step.
    auto record = [&](project::EditOutcome<project::NoResult>& outcome,
                      const project::HistoryTarget& after, const std::string& label) -> RowOutcome {
        if (outcome.changed)
            KESMO_TRY(record_history_step(session, outcome, before, after, label));
        return std::nullopt;
    };
    // Group changes can alter which elements are selected, so the history step gets a second
    // target holding the selection the operation returned, while before keeps the old one.
    auto membership = [&](project::MembershipChange change,
                          const std::string& label) -> RowOutcome {
        auto outcome = replacement_outcome(session.project(), std::move(change.changed));
        project::HistoryTarget after = before;
        after.elements.clear();
        for (const auto& entry : change.selection)
            after.elements.push_back({entry.element_id, entry.layer});
        return record(outcome, after, label);
    };
    // The branches for these names dereference request.scene, so a new direct operation that does
    // the same belongs in this list too.
    const bool scene_row = name == "layout_group" || name == "add_to_group" ||
                           name == "remove_from_group" || name == "ungroup_elements" ||
                           name == "arrange_elements" || name == "edit_display_order";
    if (scene_row && !request.scene)
        return fail("No active scene");
    if (name == "layout_group" || name == "arrange_elements") {
        const std::int64_t timeline = KESMO_TRY(session_scene(session, *request.scene));
        if (name == "layout_group") {
            auto outcome = KESMO_TRY(project::layout_group_elements(
                session.project(), *request.scene, timeline, time, selection));
            return record(outcome, before, "Layout Group");
        }
        // Goes straight to project::arrange_selection with options as the request, not through
        // arrange, which looks elements up from the IDs in its arguments.
        auto outcome = KESMO_TRY(project::arrange_selection(session.project(), *request.scene,
                                                            timeline, time, selection, options));
        const json::Value* operation = options.find("operation");
        const bool same = operation && operation->is_string() &&
                          operation->as_string().size() > 4 &&
                          operation->as_string().starts_with("same_");
        return record(outcome, before, same ? "Set Same Size" : "Set Alignment");
    }
    if (name == "add_to_group" || name == "remove_from_group")
        return membership(
            KESMO_TRY(project::change_group_membership(session.project(), *request.scene, time,
                                                       selection, name == "add_to_group")),
            name == "add_to_group" ? "Add to Group" : "Remove from Group");
    if (name == "ungroup_elements")
        return membership(KESMO_TRY(project::ungroup_elements(session.project(), *request.scene,
                                                              time, selection)),
                          "Ungroup");
    if (name == "edit_display_order") {
        const json::Value* order = options.find("order");
        if (!order || !order->is_string())
            return fail("Missing display order");
        auto outcome = KESMO_TRY(project::set_display_order(session.project(), *request.scene,
                                                            selection, order->as_string()));
        return record(outcome, before, "Change Display Order");
    }
    // The selection is not empty here, as tested above. Its first entry sets the layer the others
    // must share, since the arguments name a single layer for all the IDs.
    const std::int64_t layer = session.selection.front().second;
    json::Array ids;
    for (const auto& [id, pair_layer] : session.selection) {
        if (pair_layer != layer)
            return fail("Choose elements on one layer");
        ids.push_back(json::Value::integer(id));
    }
    if (name == "move_element" && ids.size() != 1)
        return fail("Choose one element to move");
    // options refers to the request's own object, so these members are written into it. Without a
    // scene, the null written here makes arrange_or_move_elements fail with "Missing scene ID". In
    // the call below, group_elements goes under the name group_editor_selection.
    options.as_object().set("scene_id",
                            request.scene ? json::Value::integer(*request.scene) : json::Value());
    options.as_object().set("layer", layer == 1 ? "across" : "main");
    options.as_object().set("element_ids", std::move(ids));
    (void)KESMO_TRY(arrange_or_move_elements(
        session, name == "group_elements" ? "group_editor_selection" : name, options));
    return std::nullopt;
}

} // namespace kesmo::app
