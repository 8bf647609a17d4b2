#include <algorithm>

#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/app/documents/file_prompts.hpp>
#include <kesmo/app/documents/pending_edits.hpp>
#include <kesmo/app/edits/action_list_edits.hpp>
#include <kesmo/app/edits/arrange_or_move.hpp>
#include <kesmo/app/edits/custom_effects.hpp>
#include <kesmo/app/edits/editor_clipboard.hpp>
#include <kesmo/app/edits/editor_operations.hpp>
#include <kesmo/app/edits/element_edits.hpp>
#include <kesmo/app/edits/element_pastes.hpp>
#include <kesmo/app/edits/insert_element.hpp>
#include <kesmo/app/edits/keyframe_bar.hpp>
#include <kesmo/app/edits/menu_edits.hpp>
#include <kesmo/app/edits/scene_clipboard.hpp>
#include <kesmo/app/edits/stage_paste.hpp>
#include <kesmo/app/pages/edit.hpp>
#include <kesmo/app/pages/snapshot.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/element_properties.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/view.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/app/state/window_refreshes.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/action_clipboard.hpp>
#include <kesmo/project/behaviours/behaviour_operation.hpp>
#include <kesmo/project/behaviours/behaviour_records.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/history/history_steps.hpp>
#include <kesmo/project/keyframes/auto_keyframe_mode.hpp>
#include <kesmo/project/layouts/arrange_selection.hpp>
#include <kesmo/project/layouts/canvas_layout_edit.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/organisation/group_membership.hpp>
#include <kesmo/project/organisation/layout_group.hpp>
#include <kesmo/project/properties/canvas_actions.hpp>
#include <kesmo/project/properties/canvas_text.hpp>
#include <kesmo/project/scenes/scene_edits.hpp>
#include <kesmo/project/scenes/scene_names.hpp>
#include <kesmo/project/timelines/track_view.hpp>
#include <kesmo/userdirs/userdirs.hpp>

namespace kesmo::app {

namespace {

using project::HistoryDirection;

template <class T>
std::vector<T> values_of(const std::vector<std::any>& list) {
    std::vector<T> values;
    for (const std::any& item : list)
        values.push_back(std::any_cast<T>(item));
    return values;
}

template <class T>
std::optional<std::vector<T>> list_argument(const CommandCall& call, std::string_view key) {
    auto list = call.get<std::vector<std::any>>(key);
    if (!list)
        return std::nullopt;
    return values_of<T>(*list);
}

std::optional<std::vector<ElementPair>> pairs_argument(const CommandCall& call,
                                                       std::string_view key) {
    return list_argument<ElementPair>(call, key);
}

bool scene_matches(const Session& session, const std::optional<std::int64_t>& scene) {
    return session.current_scene == scene;
}

using Outcome = Result<std::optional<EditNotice>>;

// What the edit command does around a row's body. Each fact has no zero
// value, so a row that leaves one out fails `facts_set` below.
enum class PendingStep { Finish = 1, Skip }; // the page's pending edits first
enum class StageWrite { Document = 1, Own }; // a stage write finishes only its own
enum class Relation { Unread = 1, Read };    // the symbol this document edits
enum class Playback { Stop = 1, Keep };
enum class OwnSymbol { Allowed = 1, Refused }; // changes naming the edited symbol
enum class Refresh { Document = 1, Every };    // the windows refreshed after

struct EditRow {
    std::string_view action;
    Outcome (*run)(Session&, EditRequest&, std::optional<std::int64_t>);
    PendingStep pending;
    StageWrite stage_write;
    Relation relation;
    Playback playback;
    OwnSymbol own_symbol;
    Refresh refresh;
};

Outcome show_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    if (!scene_matches(session, request.scene))
        return fail("The displayed scene changed");
    if (!request.changes)
        return fail("Missing view options");
    if (!request.changes->is_object())
        return fail("Invalid view options");
    KESMO_TRY(show_in_editor(session, *request.changes));
    return std::nullopt;
}

Outcome rename_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    if (!request.scene)
        return fail("Missing scene");
    if (!request.name)
        return fail("Missing name");
    KESMO_TRY(project::rename_scene_edit(session, *request.scene, *request.name));
    return std::nullopt;
}

Outcome auto_key_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    if (!request.auto_key)
        return fail("Missing auto-key state");
    KESMO_TRY(project::toggle_auto_keyframe_mode(
        session.project(), *request.auto_key, [&] { return session.refresh_canvas_after_edit(); }));
    return std::nullopt;
}

Outcome history_row(Session& session, EditRequest& request, bool redo) {
    if (!request.history) {
        KESMO_TRY(history_step(session, redo));
        return std::nullopt;
    }
    const auto& list = redo ? session.project().redo_list : session.project().undo_list;
    const auto& labels = *request.history;
    if (labels.empty() || list.size() < labels.size())
        return fail("The document history has changed");
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (list[list.size() - 1 - i].label != labels[i])
            return fail("The document history has changed");
    KESMO_TRY(project::apply_history_steps(
        session, redo ? HistoryDirection::Redo : HistoryDirection::Undo, labels.size()));
    return std::nullopt;
}

Outcome undo_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    return history_row(session, request, false);
}
Outcome redo_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    return history_row(session, request, true);
}

Outcome insert_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    if (!session.current_scene)
        return fail("No active scene");
    if (request.scene != session.current_scene)
        return fail("The displayed scene changed");
    if (!request.changes)
        return fail("Missing insertion options");
    // The scene id is written into the options, so they must be an object.
    if (!request.changes->is_object())
        return fail("Invalid insertion options");
    json::Value changes = *request.changes;
    changes.as_object().set("scene_id", json::Value::integer(*session.current_scene));
    auto outcome = KESMO_TRY(insert_typed_element(session.project(), changes));
    const json::Value* id = outcome.result.find("element_id");
    if (!id || !id->as_integer())
        return fail("Missing new element");
    const json::Value* type = changes.find("type");
    const json::Value* layer = changes.find("layer");
    const bool text = type && type->is_string() && type->as_string() == "text";
    const bool across = layer && layer->is_string() && layer->as_string() == "across";
    SessionEdit edit =
        session_edit(std::move(outcome), *session.current_scene, {*id->as_integer()});
    KESMO_TRY(commit_session_edit(session, std::move(edit), text ? "Insert Text" : "Insert Element",
                                  false, across ? 1 : 0));
    return std::nullopt;
}

Outcome stage_paste_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    if (!request.changes || request.changes->is_null())
        return fail("Missing clipboard content");
    KESMO_TRY(paste_canvas_items(session, request.scene, *request.changes));
    return std::nullopt;
}

Outcome menu_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    if (!request.scene)
        return fail("Missing scene");
    if (!request.elements)
        return fail("Missing selection");
    KESMO_TRY(
        run_menu_edit(session, request.action, *request.scene, *request.elements, request.name));
    return std::nullopt;
}

const char* const symbol_notice = "Cannot insert an element that contains the current symbol.";

Outcome run_scene_operation(Session& session, const EditRequest& request, std::string operation,
                            std::vector<std::int64_t> ids, std::optional<std::int64_t> symbol) {
    const SceneClipboardRequest scene_request{std::move(operation), request.scene, std::move(ids),
                                              symbol, request.pasteboard_count};
    if (KESMO_TRY(scene_clipboard_action(session, scene_request)))
        return EditNotice{symbol_notice, 0};
    return std::nullopt;
}

Outcome scene_clipboard_row(Session& session, EditRequest& request,
                            std::optional<std::int64_t> symbol) {
    if (!request.changes)
        return fail("Missing scene operation");
    std::vector<std::int64_t> ids;
    if (const json::Value* list = request.changes->find("scene_ids"))
        ids = KESMO_TRY(project::read_id_list(list));
    const json::Value* operation = request.changes->find("operation");
    if (!operation || !operation->is_string())
        return fail("Missing scene operation");
    return run_scene_operation(session, request, operation->as_string(), std::move(ids), symbol);
}

Outcome new_scene_row(Session& session, EditRequest& request, std::optional<std::int64_t> symbol) {
    if (session.current_scene)
        return menu_row(session, request, symbol);
    return run_scene_operation(session, request, "new", {}, symbol);
}

Outcome delete_scene_row(Session& session, EditRequest& request,
                         std::optional<std::int64_t> symbol) {
    if (!request.scene)
        return fail("Missing scene");
    return run_scene_operation(session, request, "delete", {*request.scene}, symbol);
}

Outcome copy_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    if (!request.scene)
        return fail("Missing scene");
    if (!request.elements)
        return fail("Missing selection");
    if (session.current_scene != request.scene || *request.elements != session.selection)
        return fail("The selection changed before the edit");
    KESMO_TRY(copy_elements_to_clipboard(session, *request.scene, *request.elements,
                                         request.action == "cut-elements",
                                         request.pasteboard_count));
    return std::nullopt;
}

// The pastes of the clipboard's elements, checked against what the page
// showed when it asked.
Outcome paste_row(Session& session, EditRequest& request, std::optional<std::int64_t> symbol) {
    if (request.scene != session.current_scene ||
        (request.elements && *request.elements != session.selection) ||
        (request.time && *request.time != session.playhead_ms))
        return fail("The paste target changed");
    ElementPasteRequest paste;
    if (request.action == "paste-here") {
        if (!request.paste_point)
            return fail("Missing Canvas position");
        paste.paste_point =
            project::StagePoint{(*request.paste_point)[0], (*request.paste_point)[1]};
    }
    if (request.paste_viewport) {
        const auto& [left, top, right, bottom] = *request.paste_viewport;
        paste.visible = project::VisibleRect{left, top, right, bottom};
    }
    paste.with_animation = request.action == "paste-animation";
    paste.change_count = request.pasteboard_count;
    paste.current_symbol = symbol;
    if (!request.scene)
        return fail("Missing scene");
    if (const std::size_t left_out =
            KESMO_TRY(paste_elements_into_scene(session, *request.scene, paste)))
        return EditNotice{symbol_notice, left_out};
    return std::nullopt;
}

std::optional<ElementPair> element_reference(const json::Value* value) {
    if (!value || !value->is_array() || value->as_array().size() != 2)
        return std::nullopt;
    const auto id = value->as_array()[0].as_integer();
    const auto layer = value->as_array()[1].as_integer();
    if (!id || !layer)
        return std::nullopt;
    return ElementPair{*id, *layer};
}

Outcome rename_element_row(Session& session, EditRequest& request,
                           std::optional<std::int64_t> symbol) {
    if (!request.changes || request.changes->is_null())
        return menu_row(session, request, symbol);
    if (!request.scene)
        return fail("Missing scene");
    if (!request.elements)
        return fail("Missing selection");
    if (!request.name)
        return fail("Missing name");
    if (const json::Value* root = request.changes->find("root_layer"); root && root->as_integer()) {
        if (session.current_scene != request.scene || *request.elements != session.selection)
            return fail("The selection changed before the edit");
        auto outcome = KESMO_TRY(project::rename_scene(session.project(), *request.scene,
                                                       *root->as_integer(), *request.name));
        if (outcome.changed) {
            const project::HistoryTarget target = session_target(session);
            KESMO_TRY(record_history_step(session, outcome, target, target, "Change Scene Name"));
        }
        return std::nullopt;
    }
    const auto target = element_reference(request.changes->find("target"));
    if (!target)
        return fail("Invalid element reference");
    KESMO_TRY(rename_element(session, *request.scene, *request.elements, target->first,
                             target->second, *request.name));
    return std::nullopt;
}

Outcome organize_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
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
    const std::string name = name_member->as_string();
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
    auto record = [&](project::EditOutcome<project::NoResult>& outcome,
                      const project::HistoryTarget& after, const std::string& label) -> Outcome {
        if (outcome.changed)
            KESMO_TRY(record_history_step(session, outcome, before, after, label));
        return std::nullopt;
    };
    auto membership = [&](project::MembershipChange change, const std::string& label) -> Outcome {
        auto outcome = replacement_outcome(session.project(), std::move(change.changed));
        project::HistoryTarget after = before;
        after.elements.clear();
        for (const auto& entry : change.selection)
            after.elements.push_back({entry.element_id, entry.layer});
        return record(outcome, after, label);
    };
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
    const std::int64_t layer = session.selection.front().second;
    json::Array ids;
    for (const auto& [id, pair_layer] : session.selection) {
        if (pair_layer != layer)
            return fail("Choose elements on one layer");
        ids.push_back(json::Value::integer(id));
    }
    if (name == "move_element" && ids.size() != 1)
        return fail("Choose one element to move");
    options.as_object().set("scene_id",
                            request.scene ? json::Value::integer(*request.scene) : json::Value());
    options.as_object().set("layer", layer == 1 ? "across" : "main");
    options.as_object().set("element_ids", std::move(ids));
    (void)KESMO_TRY(arrange_or_move_elements(
        session, name == "group_elements" ? "group_editor_selection" : name, options));
    return std::nullopt;
}

// The Properties pane's and the track captions' change of the selection.
Outcome element_properties_row(Session& session, EditRequest& request,
                               std::optional<std::int64_t>) {
    if (session.selection.empty())
        return fail("Select one or more elements");
    if (!session.current_scene || request.scene != session.current_scene ||
        request.element != session.selection.front().first ||
        request.time != session.current_playhead_ms() ||
        (request.elements && *request.elements != session.selection))
        return fail("The selected element or playhead has changed");
    if (!request.changes)
        return fail("Missing property changes");
    const std::size_t steps = session.project().undo_list.size();
    (void)KESMO_TRY(update_element_styles(session, *session.current_scene, *request.element,
                                          *request.changes, request.name));
    if (request.merge && session.project().undo_list.size() > steps)
        project::merge_last_history_entry(session.project(), *request.merge);
    return std::nullopt;
}

// --- The keyframe bar ---------------------------------------------------------

KeyRequestTarget key_target(const EditRequest& request) {
    return {request.scene, request.element, request.time, request.elements};
}

Outcome keyframe_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    const auto context = KESMO_TRY(keyframe_edit_context(session, key_target(request)));
    if (!request.key_edit)
        return fail("Missing keyframe edit");
    const args::ScalarEdit& edit = *request.key_edit;
    if (edit.time != session.playhead_ms)
        return fail("The playhead has changed");
    if (!context)
        return std::nullopt;
    using Operation = project::KeyframeRequest::Operation;
    const project::KeyframeRequest key{edit.action == args::ScalarEdit::Action::add ? Operation::Add
                                       : edit.action == args::ScalarEdit::Action::update
                                           ? Operation::Update
                                           : Operation::Remove,
                                       edit.property,
                                       edit.time,
                                       edit.new_time,
                                       edit.value,
                                       edit.minus,
                                       edit.transition,
                                       edit.easing};
    const std::int64_t timeline = KESMO_TRY(session_scene(session, context->scene));
    auto outcome = KESMO_TRY(project::keyframe_record(
        session.project(), {context->scene, timeline, context->element, context->across}, key));
    KESMO_TRY(commit_operation_outcome(session, outcome, "Edit Keyframe"));
    return std::nullopt;
}

Outcome auto_key_value_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    const auto context = KESMO_TRY(keyframe_edit_context(session, key_target(request)));
    if (!session.project().auto_keyframe_mode)
        return fail("Auto-Keyframe is disabled");
    if (!request.key_edit)
        return fail("Missing keyframe edit");
    const args::ScalarEdit& edit = *request.key_edit;
    if (edit.time != session.playhead_ms)
        return fail("The playhead has changed");
    const std::string property = edit.property == "top"    ? "y"
                                 : edit.property == "left" ? "x"
                                                           : edit.property;
    if (!edit.value)
        return fail("Missing keyframe value");
    if (!context)
        return std::nullopt;
    const json::Value changes = json::Object{{property, json::Value::from_double(*edit.value)}};
    (void)KESMO_TRY(
        auto_key_value(session, context->scene, context->element, context->across, changes));
    return std::nullopt;
}

Outcome auto_key_range_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    if (!scene_matches(session, request.scene) || !request.time ||
        *request.time != session.playhead_ms)
        return fail("The active scene or playhead changed");
    if (!request.scene)
        return fail("No active scene");
    if (!request.changes)
        return fail("Missing Auto-Keyframe range");
    const json::Value& changes = *request.changes;
    const std::int64_t timeline = KESMO_TRY(session_scene(session, *request.scene));
    if (json::integer_at(changes, "timeline_id") != timeline)
        return fail("The current timeline changed");
    if (const json::Value* clear = changes.find("clear_anchor"); clear && clear->is_true()) {
        KESMO_TRY(clear_auto_key_anchor(session, *request.scene, timeline));
        return std::nullopt;
    }
    const json::Value* enabled = changes.find("enabled");
    if (!enabled || !enabled->is_bool())
        return fail("Missing Auto-Keyframe range state");
    std::optional<std::uint32_t> anchor;
    if (const json::Value* given = changes.find("anchor_ms"); given && given->is_number()) {
        if (auto value = json::unsigned_value(given->number_text())) {
            if (*value > 0xffffffffu)
                return fail("Invalid Auto-Keyframe range start");
            anchor = static_cast<std::uint32_t>(*value);
        }
    }
    if (const json::Value* set = changes.find("set_anchor"); !anchor && set && set->is_true())
        anchor = session.playhead_ms;
    KESMO_TRY(auto_key_range(
        session, *request.scene, timeline,
        enabled->as_bool() ? project::RangeSwitch::On : project::RangeSwitch::Off, anchor));
    return std::nullopt;
}

Outcome position_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    KESMO_TRY(check_selection_unchanged(session, key_target(request)));
    if (!session.project().auto_keyframe_mode) {
        const StageEntry* entry = selected_timeline_entry(session);
        if (!entry || entry->element != *request.element || session.playhead_ms != 0)
            return fail("Position is unavailable for this selection or time");
        if (!request.position)
            return fail("Missing position");
        KESMO_TRY(project::change_position_edit(session, entry->scene, entry->element,
                                                request.position->x, request.position->y));
        return std::nullopt;
    }
    if (!request.position)
        return fail("Missing position");
    // The scene test passes for a request and session without one.
    if (!request.scene)
        return fail("No active scene");
    const json::Value changes = json::Object{{"x", json::Value::from_double(request.position->x)},
                                             {"y", json::Value::from_double(request.position->y)}};
    (void)KESMO_TRY(auto_key_value(session, *request.scene, *request.element, false, changes));
    return std::nullopt;
}

Outcome opacity_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    KESMO_TRY(check_selection_unchanged(session, key_target(request)));
    const project::OpacityKey* key = selected_opacity_key(session);
    if (!key)
        return fail("No editable opacity key");
    if (!request.opacity)
        return fail("Missing opacity");
    const project::OpacityKey found = *key;
    KESMO_TRY(project::change_opacity_edit(session, found.scene_id, found.element_id, found.time,
                                           *request.opacity));
    return std::nullopt;
}

constexpr EditRow built_rows[] = {
    {"show", show_row, PendingStep::Finish, StageWrite::Own, Relation::Unread, Playback::Keep,
     OwnSymbol::Allowed, Refresh::Document},
    {"rename", rename_row, PendingStep::Skip, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"auto-key", auto_key_row, PendingStep::Finish, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"undo", undo_row, PendingStep::Finish, StageWrite::Document, Relation::Unread, Playback::Stop,
     OwnSymbol::Allowed, Refresh::Document},
    {"redo", redo_row, PendingStep::Finish, StageWrite::Document, Relation::Unread, Playback::Stop,
     OwnSymbol::Allowed, Refresh::Document},
    {"insert-element", insert_row, PendingStep::Finish, StageWrite::Own, Relation::Read,
     Playback::Stop, OwnSymbol::Refused, Refresh::Document},
    {"paste-canvas-content", stage_paste_row, PendingStep::Finish, StageWrite::Own,
     Relation::Unread, Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"new-scene", new_scene_row, PendingStep::Finish, StageWrite::Document, Relation::Read,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"delete-scene", delete_scene_row, PendingStep::Finish, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"scene-clipboard", scene_clipboard_row, PendingStep::Finish, StageWrite::Document,
     Relation::Read, Playback::Stop, OwnSymbol::Allowed, Refresh::Every},
    {"copy-elements", copy_row, PendingStep::Finish, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Every},
    {"cut-elements", copy_row, PendingStep::Finish, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Every},
    {"paste-elements", paste_row, PendingStep::Finish, StageWrite::Document, Relation::Read,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"paste-here", paste_row, PendingStep::Finish, StageWrite::Document, Relation::Read,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"paste-animation", paste_row, PendingStep::Finish, StageWrite::Document, Relation::Read,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"rename-element", rename_element_row, PendingStep::Finish, StageWrite::Document,
     Relation::Unread, Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"organize", organize_row, PendingStep::Finish, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"element-properties", element_properties_row, PendingStep::Skip, StageWrite::Document,
     Relation::Read, Playback::Stop, OwnSymbol::Refused, Refresh::Document},
    {"keyframe", keyframe_row, PendingStep::Finish, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"auto-key-value", auto_key_value_row, PendingStep::Finish, StageWrite::Document,
     Relation::Unread, Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"auto-key-range", auto_key_range_row, PendingStep::Finish, StageWrite::Document,
     Relation::Unread, Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"position", position_row, PendingStep::Skip, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"opacity", opacity_row, PendingStep::Skip, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
};

// The menu's edits: every action without a row of its own.
constexpr EditRow menu_edits{"",
                             menu_row,
                             PendingStep::Finish,
                             StageWrite::Document,
                             Relation::Unread,
                             Playback::Stop,
                             OwnSymbol::Allowed,
                             Refresh::Document};

// Dispatch takes the first row of an action, so a second could never run.
constexpr bool each_action_once() {
    for (std::size_t i = 0; i < std::size(built_rows); ++i)
        for (std::size_t j = i + 1; j < std::size(built_rows); ++j)
            if (built_rows[i].action == built_rows[j].action)
                return false;
    return true;
}
static_assert(each_action_once());

constexpr bool facts_set(const EditRow& row) {
    return row.run && row.pending != PendingStep{} && row.stage_write != StageWrite{} &&
           row.relation != Relation{} && row.playback != Playback{} &&
           row.own_symbol != OwnSymbol{} && row.refresh != Refresh{};
}
constexpr bool every_row_set() {
    for (const EditRow& row : built_rows)
        if (row.action.empty() || !facts_set(row))
            return false;
    return facts_set(menu_edits);
}
static_assert(every_row_set());

const EditRow& edit_row(std::string_view action) {
    for (const EditRow& row : built_rows)
        if (row.action == action)
            return row;
    return menu_edits;
}

std::optional<std::int64_t> symbol_of(App& app, const std::string& label) {
    const RelationEntry relation = relation_of_label(app, session_label(label));
    if (relation.kind == 1)
        return static_cast<std::int64_t>(relation.value);
    return std::nullopt;
}

EditRequest edit_request(const CommandCall& call) {
    EditRequest request;
    request.action = *call.get<std::string>("action");
    request.history = list_argument<std::string>(call, "history");
    request.elements = pairs_argument(call, "elements");
    request.scene = call.get<std::int64_t>("scene");
    request.name = call.get<std::string>("name");
    request.element = call.get<std::int64_t>("element");
    if (auto time = call.get<std::uint64_t>("time"))
        request.time = static_cast<std::uint32_t>(*time);
    request.opacity = call.get<double>("opacity");
    request.organize = call.get<json::Value>("organize");
    request.changes = call.get<json::Value>("changes");
    request.key_edit = call.get<args::ScalarEdit>("keyEdit");
    request.auto_key = call.get<bool>("autoKey");
    request.position = call.get<args::Position>("position");
    request.canvas_write = call.get<bool>("canvasWrite").value_or(false);
    request.merge = call.get<std::string>("merge");
    request.paste_point = call.get<std::array<double, 2>>("pastePoint");
    request.paste_viewport = call.get<std::array<double, 4>>("pasteViewport");
    return request;
}

} // namespace

// --- edit ------------------------------------------------------------------

Result<json::Value> edit_body(CommandCall& call) {
    App& app = call.app;
    const std::string document = *call.get<std::string>("document");
    const std::string page = *call.get<std::string>("page");
    EditRequest request = edit_request(call);
    request.pasteboard_count = app.platform.pasteboard_change_count();
    const EditRow& row = edit_row(request.action);

    if ((call.label.starts_with("editor-") || call.label.starts_with("timeline-")) &&
        row.pending == PendingStep::Finish) {
        if (request.canvas_write && row.stage_write == StageWrite::Own)
            KESMO_TRY(finish_request_pending_edit(app, call.label, document, page));
        else
            KESMO_TRY(finish_document_pending_edits(app, call.label, document, page));
    }
    const std::optional<std::int64_t> symbol =
        row.relation == Relation::Read ? symbol_of(app, call.label) : std::nullopt;

    json::Value answer;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session* session = KESMO_TRY(require_session(*sessions, session_label(call.label)));
        KESMO_TRY(check_page_route(*session, call.label, document, page));
        if (!session->editable())
            return fail("This project is open for inspection");
        if (row.playback == Playback::Stop)
            session->stop_playback(session->current_playhead_ms());
        if (symbol && row.own_symbol == OwnSymbol::Refused && request.changes &&
            request.changes->is_object()) {
            const json::Value* id = request.changes->find("resource_id");
            if (!id || !id->as_integer())
                id = request.changes->at_pointer("/properties/resource_id");
            if (id && id->as_integer() == *symbol)
                return fail("A symbol cannot contain itself");
        }
        const auto notice = KESMO_TRY(row.run(*session, request, symbol));
        EditorSnapshot snapshot =
            KESMO_TRY(build_editor_snapshot(*session, call.label, app.platform));
        if (notice) {
            snapshot.notice = notice->text;
            snapshot.notice_count = notice->count;
        }
        answer = snapshot_answer(snapshot);
    }
    if (row.refresh == Refresh::Every)
        refresh_all_editor_windows(app, call.label);
    else
        refresh_document_windows(app, call.label);
    return answer;
}

namespace {

// --- editor_behavior ---------------------------------------------------------

bool flushes_stage_first(std::string_view operation) {
    for (std::string_view name : {"copy_shape_path", "create_motion_path", "convert_to_freeform",
                                  "create_motion_shapes", "add_shape_path_keyframes"})
        if (operation == name)
            return true;
    return false;
}

// The copied actions a paste takes, checked against the document they were
// copied from, whose renames since the copy they follow.
Result<json::Value> checked_action_packet(const std::map<std::string, Session>& sessions,
                                          const Session& session, json::Value& arguments,
                                          const EditorReach& reach) {
    const CopiedActions copied = KESMO_TRY(pasteable_actions(session, reach));
    arguments.as_object().set("same_document", copied.document_id == session.document_id);
    for (const auto& [label, source] : sessions)
        if (source.document_id == copied.document_id)
            return project::check_action_clipboard(source.project(), copied.packet);
    return fail("The source editor is closed");
}

} // namespace

Result<json::Value> editor_behavior_body(CommandCall& call) {
    App& app = call.app;
    const std::string document = *call.get<std::string>("document");
    const std::string page = *call.get<std::string>("page");
    std::string operation = *call.get<std::string>("operation");
    json::Value arguments = *call.get<json::Value>("args");
    const auto scene = call.get<std::int64_t>("scene");
    const auto elements = *pairs_argument(call, "elements");
    const bool canvas_write = call.get<bool>("canvasWrite").value_or(false);
    const bool listing = operation.starts_with("list_");
    if (!listing) {
        if (canvas_write && call.label.starts_with("editor-") && flushes_stage_first(operation))
            KESMO_TRY(finish_request_pending_edit(app, call.label, document, page));
        else
            KESMO_TRY(finish_document_pending_edits(app, call.label, document, page));
    }
    auto view_check = [&](const Session& session) -> Result<void> {
        if (!scene_matches(session, scene) || session.selection != elements)
            return fail("The scene or selection changed");
        return {};
    };
    const EditorReach reach{[&app] { return app.platform.pasteboard_change_count(); }};
    if (operation == "save_custom_effect" || operation == "edit_custom_effect") {
        PreparedEffect prepared;
        json::Value snapshot;
        Clock* clock = nullptr;
        {
            auto sessions = lock_shared(app.states.get<SessionMap>().shared);
            Session* session = KESMO_TRY(require_session(*sessions, session_label(call.label)));
            KESMO_TRY(check_page_route(*session, call.label, document, page));
            KESMO_TRY(view_check(*session));
            if (!session->editable())
                return fail("This project is open for inspection");
            prepared = KESMO_TRY(store_custom_effect(*session, operation, arguments));
            snapshot = snapshot_answer(
                KESMO_TRY(build_editor_snapshot(*session, call.label, app.platform)));
            clock = session->clock;
        }
        // The library is written with the session map released.
        KESMO_TRY(run_blocking<bool>(app.runtime, [&]() -> Result<bool> {
            KESMO_TRY(write_custom_effect_library(KESMO_TRY(userdirs::app_data_folder()), prepared,
                                                  *clock));
            return true;
        }));
        refresh_document_windows(app, call.label);
        return json::Value(json::Array{prepared.result, std::move(snapshot)});
    }
    std::optional<std::string> owner;
    const json::Value* symbol = arguments.find("symbol");
    if (operation == "list_action_labels" && symbol && symbol->is_string() &&
        symbol->as_string() == "topmost")
        owner = owner_document_label(app, session_label(call.label));

    json::Value answer;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session* session = KESMO_TRY(require_session(*sessions, session_label(call.label)));
        KESMO_TRY(check_page_route(*session, call.label, document, page));
        KESMO_TRY(view_check(*session));
        if (owner) {
            auto snapshot = KESMO_TRY(build_editor_snapshot(*session, call.label, app.platform));
            auto found = sessions->find(*owner);
            if (found == sessions->end())
                return fail("Parent project closed");
            const project::Project& parent = found->second.project();
            auto labels = KESMO_TRY(project::behavior_operation(parent, &parent, operation,
                                                                json::Value(json::Object{})));
            return json::Value(json::Array{std::move(labels.result), snapshot_answer(snapshot)});
        }
        static constexpr std::string_view listener_operations[] = {
            "add_event_listener", "update_event_listener", "add_editor_event_listener",
            "update_editor_event_listener"};
        if (std::find(std::begin(listener_operations), std::end(listener_operations), operation) !=
            std::end(listener_operations))
            if (json::Value* target = arguments.find("target"); target && target->is_object())
                if (const json::Value* kind = target->find("kind");
                    kind && kind->is_string() && kind->as_string() == "document")
                    target->as_object().set("scene_id",
                                            scene ? json::Value::integer(*scene) : json::Value());
        if (operation == "add_timeline_preset_animation")
            operation = "add_editor_timeline_preset_animation";
        const json::Value* command = arguments.find("command");
        json::Value result;
        if (operation == "edit_event_actions" && command && command->is_string() &&
            command->as_string() == "paste") {
            const json::Value packet =
                KESMO_TRY(checked_action_packet(*sessions, *session, arguments, reach));
            result = KESMO_TRY(edit_event_actions(*session, arguments, reach, &packet));
        } else {
            result = KESMO_TRY(
                run_editor_operation(*session, EditorRequest{operation, arguments, false}, reach));
        }
        const auto snapshot = KESMO_TRY(build_editor_snapshot(*session, call.label, app.platform));
        answer = json::Array{result, snapshot_answer(snapshot)};
    }
    const json::Value* command = arguments.find("command");
    const bool copies = command && command->is_string() &&
                        (command->as_string() == "copy" || command->as_string() == "cut");
    if (operation == "copy_shape_path" ||
        ((operation == "edit_timeline_keys" || operation == "edit_event_actions") && copies))
        refresh_all_editor_windows(app, call.label);
    else if (!listing)
        refresh_document_windows(app, call.label);
    return answer;
}

namespace {

// --- Selection and stage ---------------------------------------------------

template <class Body>
Result<json::Value> with_session(CommandCall& call, Body&& body) {
    const std::string document = *call.get<std::string>("document");
    const std::string page = *call.get<std::string>("page");
    auto sessions = lock_shared(call.app.states.get<SessionMap>().shared);
    Session* session = KESMO_TRY(require_session(*sessions, session_label(call.label)));
    KESMO_TRY(check_page_route(*session, call.label, document, page));
    return body(*session);
}

} // namespace

Result<json::Value> acknowledge_page_body(CommandCall& call) {
    const auto ids = values_of<std::int64_t>(*call.get<std::vector<std::any>>("sceneIds"));
    return with_session(call, [&](Session& session) -> Result<json::Value> {
        const auto& scenes = session.project().scenes;
        if (ids.size() != scenes.size())
            return fail("Scene list did not reach its editor");
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (scenes[i].id != ids[i])
                return fail("Scene list did not reach its editor");
        session.stage_ready = true;
        return json::Value(nullptr);
    });
}

namespace {

const json::Value* scene_in_view(const json::Value& document, std::int64_t id) {
    const json::Value* scenes = document.find("scenes");
    if (!scenes || !scenes->is_array())
        return nullptr;
    for (const json::Value& scene : scenes->as_array())
        if (const json::Value* sid = scene.find("id"); sid && sid->as_integer() == id)
            return &scene;
    return nullptr;
}

Result<bool> select_time_in(Session& session, const CommandCall& call) {
    const std::int64_t scene = *call.get<std::int64_t>("scene");
    const auto scene_selection = list_argument<std::int64_t>(call, "sceneSelection");
    std::optional<std::uint32_t> time;
    if (auto given = call.get<std::uint64_t>("time"))
        time = static_cast<std::uint32_t>(*given);
    const auto key_element = call.get<std::int64_t>("keyElement");
    const bool extend = call.get<bool>("extend").value_or(false);
    if (call.get<bool>("canvasFocus").value_or(false)) {
        if (session.current_scene == scene && selected_scene_ids(session).size() > 1) {
            session.scene_selection = {scene};
            return true;
        }
        return false;
    }
    const bool current = session.current_scene == scene;
    if (scene_selection && scene_selection->empty()) {
        if (!current || time || key_element)
            return fail("Invalid scene selection");
        store_scene_playhead(session);
        session.current_scene.reset();
        session.playback.reset();
        session.playhead_ms = 0;
        session.selection.clear();
        session.presets.reset();
        session.scene_selection.clear();
        return true;
    }
    KESMO_TRY(project::require_scene_entry(session.project(), scene));
    if (scene_selection)
        KESMO_TRY(check_scene_selection(session, scene, *scene_selection));
    auto document = KESMO_TRY(session.document_view());
    const json::Value* scene_view = scene_in_view(*document, scene);
    const json::Value* timeline = scene_view ? current_timeline_of(session, *scene_view) : nullptr;
    constexpr std::uint32_t cap = 2147483647;
    std::uint32_t new_time = 0;
    if (time) {
        const std::uint32_t limit =
            extend && session.editable()
                ? cap
                : (timeline ? timeline_editor_duration(session, *scene_view, *timeline) : 0);
        new_time = std::min(*time, limit);
    } else if (current) {
        new_time = std::min(session.current_playhead_ms(), cap);
    } else if (timeline) {
        new_time = current_time_of(session, scene, *timeline);
    }
    std::optional<std::vector<ElementPair>> selection;
    if (key_element) {
        // The project's opacity keys are the ones a key element is chosen by.
        const auto& keys = *session.project().opacity_keys;
        const bool listed =
            std::any_of(keys.begin(), keys.end(), [&](const project::OpacityKey& key) {
                return key.scene_id == scene && key.element_id == *key_element &&
                       key.time == new_time;
            });
        if (!listed)
            return fail("Unknown keyframe");
        selection = std::vector<ElementPair>{{*key_element, 0}};
    } else if (!(current && !scene_selection)) {
        selection = std::vector<ElementPair>{};
    }
    if (selection) {
        session.selection = std::move(*selection);
        session.presets.reset();
        if (scene_selection)
            session.scene_selection = *scene_selection;
        else if (!current)
            session.scene_selection = {scene};
    }
    store_scene_playhead(session);
    session.playback.reset();
    session.current_scene = scene;
    session.playhead_ms = new_time;
    return true;
}

} // namespace

Result<json::Value> select_time_body(CommandCall& call) {
    bool refresh = false;
    auto answer = with_session(call, [&](Session& session) -> Result<json::Value> {
        refresh = KESMO_TRY(select_time_in(session, call));
        if (!call.get<bool>("canvasFocus").value_or(false))
            refresh = true;
        return snapshot_answer(
            KESMO_TRY(build_editor_snapshot(session, call.label, call.app.platform)));
    });
    if (answer && refresh)
        refresh_document_windows(call.app, call.label);
    return answer;
}

Result<json::Value> timeline_values_body(CommandCall& call) {
    return with_session(call, [&](Session& session) -> Result<json::Value> {
        const std::int64_t scene = *call.get<std::int64_t>("scene");
        const std::int64_t timeline = *call.get<std::int64_t>("timeline");
        const auto time = static_cast<std::uint32_t>(*call.get<std::uint64_t>("time"));
        // Asked every few frames while playing: it reads the document last
        // parsed and never parses.
        const std::shared_ptr<const json::Value> document = session.cached_document();
        if (session.current_scene != scene ||
            *call.get<std::uint64_t>("revision") != session.document_revision ||
            !playhead_now(session).running || !document)
            return json::Value();
        const json::Value* view = scene_in_view(*document, scene);
        const json::Value* shown = view ? current_timeline_of(session, *view) : nullptr;
        const json::Value* id = shown ? shown->find("id") : nullptr;
        if (!id || id->as_integer() != timeline)
            return json::Value();
        return project::element_animation_rows(*shown, session_layout(session), time);
    });
}

namespace {

// --- Stage gestures and stage text -------------------------------------

std::optional<double> number_member(const json::Value& command, std::string_view key) {
    const json::Value* value = command.find(key);
    return value ? value->as_double() : std::nullopt;
}

// The stage's command was made for what the editor shows now: the stored
// playhead, the shown timeline, the active scene, the document itself (no
// symbol) and the current layout.
bool stage_context_matches(const Session& session, const json::Value& command,
                           std::int64_t timeline) {
    const auto time = number_member(command, "editorTime");
    const auto shown = number_member(command, "editorTimeline");
    const auto scene = number_member(command, "sceneId");
    const auto symbol = number_member(command, "symbolResourceId");
    if (!time || *time != session.playhead_ms || !shown || *shown != double(timeline) || !scene ||
        *scene != double(*session.current_scene) || !symbol || *symbol != -1)
        return false;
    const json::Value* flag = command.find("responsive");
    const bool responsive = flag && flag->is_true();
    const auto h = number_member(command, "hLayoutId");
    const auto v = number_member(command, "vLayoutId");
    const auto& project = session.project();
    if (project.base_layout_current)
        return !responsive || (h && *h == 0 && v && *v == 0);
    return responsive && h && *h == double(project.hCurrentId) && v &&
           *v == double(project.vCurrentId);
}

// Commits a stage change unless its manifest text is the one there is. An
// outcome of the edit driver holds a project only when the document changed.
template <class R>
Result<void> commit_stage_change(Session& session, project::EditOutcome<R>&& outcome,
                                 const std::string& label, bool from_driver) {
    if (!outcome.changed)
        return {};
    if (!from_driver && KESMO_TRY(project::write_manifest_text(*outcome.changed)) ==
                            KESMO_TRY(project::write_manifest_text(session.project())))
        return {};
    (void)KESMO_TRY(commit_session_edit(
        session, session_edit(std::move(outcome), *session.current_scene, {}, from_driver), label,
        true, 0));
    return {};
}

Result<void> apply_canvas_actions(Session& session, const json::Value& command) {
    const json::Value* actions = command.is_object() ? command.find("actions") : nullptr;
    if (!actions || !actions->is_array())
        return fail("Missing Canvas actions");
    if (!session.current_scene)
        return fail("No active scene");
    const std::int64_t scene = *session.current_scene;
    const std::int64_t timeline = KESMO_TRY(session_scene(session, scene));
    if (const Playhead now = playhead_now(session); !now.running)
        session.stop_playback(now.time);
    if (!stage_context_matches(session, command, timeline) || actions->as_array().empty())
        return fail("This Canvas edit is unavailable for the current layout or time");
    const json::Value* text_member = command.find("text");
    const std::string text =
        text_member && text_member->is_string() ? text_member->as_string() : std::string();
    if (auto layout = KESMO_TRY(project::canvas_layout_edit(session.project(), *actions)))
        return commit_stage_change(session, std::move(layout->outcome), layout->undo_name, true);
    const project::CanvasContext context{scene, timeline, session.playhead_ms, session.selection};
    auto outcome =
        KESMO_TRY(project::canvas_geometry_action(session.project(), context, *actions, text));
    return commit_stage_change(session, std::move(outcome),
                               project::canvas_geometry_undo_name(*actions, text), true);
}

Result<void> apply_canvas_text(Session& session, const json::Value& command) {
    if (!session.editable())
        return fail("Canvas unavailable");
    if (!session.current_scene)
        return fail("No active scene");
    auto outcome = KESMO_TRY(
        project::run_canvas_text_command(session.project(), *session.current_scene, command));
    // The text command splices the scene it wrote itself: its text is compared.
    return commit_stage_change(session, std::move(outcome), "Change Text", false);
}

// The stage's commands come from the document window's own stage only.
template <class Apply>
Result<json::Value> stage_command(CommandCall& call, Apply&& apply) {
    if (!call.label.starts_with("editor-"))
        return fail("Editor closed");
    const json::Value command = call.get<json::Value>("command").value_or(json::Value());
    auto answer = with_session(call, [&](Session& session) -> Result<json::Value> {
        if (!session.editable())
            return fail("Canvas unavailable");
        KESMO_TRY(apply(session, command));
        return snapshot_answer(
            KESMO_TRY(build_editor_snapshot(session, call.label, call.app.platform)));
    });
    // Also after a gesture that changed nothing: the other windows show
    // what the stage shows.
    if (answer)
        refresh_document_windows(call.app, call.label);
    return answer;
}

} // namespace

Result<json::Value> canvas_move_body(CommandCall& call) {
    return stage_command(call, apply_canvas_actions);
}

Result<json::Value> canvas_text_body(CommandCall& call) {
    return stage_command(call, apply_canvas_text);
}

namespace {

bool in_tree(const std::vector<project::PaneEntry>& entries, std::int64_t id) {
    for (const auto& entry : entries)
        if (entry.id == id || in_tree(entry.children, id))
            return true;
    return false;
}

Result<std::int64_t> checked_timeline(const Session& session, std::int64_t scene,
                                      const json::Value& part) {
    const json::Value* timeline = part.find("timeline");
    const json::Value* revision = part.find("revision");
    const std::int64_t shown = KESMO_TRY(session_scene(session, scene));
    const bool revision_ok =
        session.editable() ? revision && revision->as_integer() &&
                                 std::uint64_t(*revision->as_integer()) == session.stage->revision()
                           : !revision || revision->is_null();
    if (!timeline || timeline->as_integer() != shown || !revision_ok)
        return fail("The timeline changed before the selection");
    return shown;
}

Result<void> select_elements_in(Session& session, const CommandCall& call) {
    const std::int64_t scene = *call.get<std::int64_t>("scene");
    auto pairs = *pairs_argument(call, "elements");
    const auto curve = call.get<json::Value>("timelineCurve");
    const auto effects = call.get<json::Value>("timelineEffects");
    if (session.current_scene != scene)
        return fail("The selected scene has changed");
    const auto* entry = KESMO_TRY(project::require_scene_entry(session.project(), scene));
    const auto& across = session.project().across_scene;
    for (const auto& [id, layer] : pairs) {
        const bool found = (layer == 0 && in_tree(entry->pane_entries, id)) ||
                           (layer == 1 && across && in_tree(across->pane_entries, id));
        if (!found)
            return fail("Unknown element or scene layer");
    }
    std::optional<SelectedPresets> presets;
    if (effects) {
        if (!effects->is_object())
            return fail("The timeline changed before the selection");
        const std::int64_t timeline = KESMO_TRY(checked_timeline(session, scene, *effects));
        std::vector<std::array<std::int64_t, 3>> rows;
        if (const json::Value* list = effects->find("effects"); list && list->is_array())
            for (const json::Value& triple : list->as_array()) {
                if (!triple.is_array() || triple.as_array().size() != 3)
                    return fail("The selected animation has another owner");
                std::array<std::int64_t, 3> row{};
                for (int i = 0; i < 3; ++i) {
                    auto value = triple.as_array()[i].as_integer();
                    if (!value)
                        return fail("The selected animation has another owner");
                    row[i] = *value;
                }
                rows.push_back(row);
            }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (const auto& row : rows)
            if (std::find(pairs.begin(), pairs.end(), ElementPair{row[0], row[1]}) == pairs.end())
                return fail("The selected animation has another owner");
        if (!rows.empty())
            presets = SelectedPresets{scene, timeline, std::move(rows)};
    }
    std::optional<std::pair<std::int64_t, std::uint8_t>> easing;
    if (curve) {
        if (!curve->is_object())
            return fail("The timeline changed before the selection");
        const std::int64_t timeline = KESMO_TRY(checked_timeline(session, scene, *curve));
        const json::Value* code = curve->find("curve");
        if (!code || !code->as_integer() || *code->as_integer() < 0 || *code->as_integer() > 40)
            return fail("Invalid easing curve");
        easing = {timeline, static_cast<std::uint8_t>(*code->as_integer())};
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    session.presets = std::move(presets);
    if (easing)
        session.project().timeline_easings[{scene, easing->first}] = easing->second;
    session.selection = std::move(pairs);
    return {};
}

} // namespace

Result<json::Value> select_elements_body(CommandCall& call) {
    auto answer = with_session(call, [&](Session& session) -> Result<json::Value> {
        KESMO_TRY(select_elements_in(session, call));
        return snapshot_answer(
            KESMO_TRY(build_editor_snapshot(session, call.label, call.app.platform)));
    });
    if (answer)
        refresh_document_windows(call.app, call.label);
    return answer;
}

Result<json::Value> editor_info_body(CommandCall& call) {
    return with_session(call, [&](Session& session) -> Result<json::Value> {
        return snapshot_answer(
            KESMO_TRY(build_editor_snapshot(session, call.label, call.app.platform)));
    });
}

// --- Edit actions, pending-edit answers -----------------------------------

Result<json::Value> edit_action_body(CommandCall& call) {
    const std::string action = *call.get<std::string>("action");
    if (action != "cut" && action != "copy" && action != "paste")
        return fail("Unknown edit action");
    // The headless and GTK shells have no responder chain to send the
    // selector to; the focused web view handles its own edit keys.
    (void)native_edit_selector(action);
    return json::Value(nullptr);
}

Result<json::Value> timeline_finished_body(CommandCall& call) {
    KESMO_TRY(finish_timeline_request(call.app, call.label, *call.get<std::string>("document"),
                                      *call.get<std::string>("page"),
                                      *call.get<std::string>("token"), *call.get<bool>("valid"),
                                      call.get<std::string>("unavailable")));
    return json::Value(nullptr);
}

Result<json::Value> answer_file_prompt_body(CommandCall& call) {
    return answer_file_prompt(call.app, call.label, *call.get<std::string>("token"),
                              *call.get<std::string>("choice"),
                              call.get<json::Value>("destination"));
}

Result<std::optional<EditNotice>> dispatch_edit(Session& session, EditRequest& request,
                                                std::optional<std::int64_t> symbol) {
    return edit_row(request.action).run(session, request, symbol);
}

std::optional<std::string> native_edit_selector(std::string_view action) {
    for (std::string_view name : {"cut", "copy", "paste", "undo", "redo", "selectAll"})
        if (action == name)
            return std::string(name) + ":";
    return std::nullopt;
}

} // namespace kesmo::app
