// The edit command: its rows, each with its facts, and the one dispatcher.

#include <kesmo/app/documents/pending_edits.hpp>
#include <kesmo/app/edits/arrange_or_move.hpp>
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
#include <kesmo/app/state/view.hpp>
#include <kesmo/app/state/window_refreshes.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/behaviour_records.hpp>
#include <kesmo/project/history/history_steps.hpp>
#include <kesmo/project/layouts/arrange_selection.hpp>
#include <kesmo/project/organisation/group_membership.hpp>
#include <kesmo/project/organisation/layout_group.hpp>
#include <kesmo/project/scenes/scene_edits.hpp>
#include <kesmo/project/scenes/scene_names.hpp>

#include "editor_calls.hpp"

namespace kesmo::app {

namespace {

using project::HistoryDirection;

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
    const ScalarEdit& edit = *request.key_edit;
    if (edit.time != session.playhead_ms)
        return fail("The playhead has changed");
    if (!context)
        return std::nullopt;
    using Operation = project::KeyframeRequest::Operation;
    const project::KeyframeRequest key{edit.action == ScalarEdit::Action::add ? Operation::Add
                                       : edit.action == ScalarEdit::Action::update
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
    const ScalarEdit& edit = *request.key_edit;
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
    request.key_edit = call.get<ScalarEdit>("keyEdit");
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

Result<std::optional<EditNotice>> dispatch_edit(Session& session, EditRequest& request,
                                                std::optional<std::int64_t> symbol) {
    return edit_row(request.action).run(session, request, symbol);
}

} // namespace kesmo::app
