/*
 * Runs a named editor request against the session: a table picks the handler, and a name with no
 * row goes to the project's behaviour operation. Handlers that yield a BehaviorOutcome pass it to
 * commit_behaviour_outcome, which builds the undo label, adjusts the scene's shown timeline,
 * commits the edit and trims the stored preset rows. Style, sprite, action list, key and stage
 * handlers return the result of their own calls instead. The request name both selects the handler
 * and, where several rows share one, tells that handler which case to run.
 */
#include <algorithm>
#include <array>
#include <cctype>

#include <kesmo/app/edits/action_list_edits.hpp>
#include <kesmo/app/edits/custom_effects.hpp>
#include <kesmo/app/edits/editor_clipboard.hpp>
#include <kesmo/app/edits/editor_operations.hpp>
#include <kesmo/app/edits/operation_checks.hpp>
#include <kesmo/app/edits/stage_operations.hpp>
#include <kesmo/app/edits/style_clipboard.hpp>
#include <kesmo/app/edits/timeline_key_edits.hpp>
#include <kesmo/json/json_members.hpp>

namespace kesmo::app {
namespace {

using project::BehaviorOutcome;

using Handler = Result<json::Value> (*)(Session&, const EditorRequest&, const EditorReach&);

// The handler is a plain function pointer, so every handler has the same three parameters even
// where it ignores the reach, and the table can be constexpr.
struct Row {
    std::string_view name;
    Handler run;
};

// Any name but copy_style pastes, so a further row with this handler would paste too.
Result<json::Value> style_clipboard(Session& session, const EditorRequest& request,
                                    const EditorReach&) {
    return request.name == "copy_style" ? copy_style(session) : paste_style(session);
}

Result<json::Value> event_actions_row(Session& session, const EditorRequest& request,
                                      const EditorReach& reach) {
    return edit_event_actions(session, request.arguments, reach);
}

Result<json::Value> timeline_keys_row(Session& session, const EditorRequest& request,
                                      const EditorReach& reach) {
    return edit_timeline_keys(session, request.arguments, reach);
}

Result<json::Value> sprite_row(Session& session, const EditorRequest& request, const EditorReach&) {
    return run_sprite_operation(session, request.name, request.arguments);
}

// Ends in the same commit as behaviour_road, so undo label, shown timeline and preset rows are
// handled alike for both.
Result<json::Value> custom_effect_row(Session& session, const EditorRequest& request,
                                      const EditorReach&) {
    BehaviorOutcome outcome =
        KESMO_TRY(custom_effect_operation(session, request.name, request.arguments));
    return commit_behaviour_outcome(session, request, std::move(outcome));
}

Result<json::Value> behaviour_road(Session& session, const EditorRequest& request) {
    BehaviorOutcome outcome = KESMO_TRY(project::behavior_operation(
        session.project(), &session.project(), request.name, request.arguments));
    return commit_behaviour_outcome(session, request, std::move(outcome));
}

// The stage guard of a key added on the stage: the page's view of the
// stage, playhead, scene and timeline must still be the session's.
Result<json::Value> add_keyframe_row(Session& session, const EditorRequest& request,
                                     const EditorReach&) {
    const json::Value& arguments = request.arguments;
    // The checks run only when canvas_revision is a number that reads as unsigned; any other
    // request goes straight to behaviour_road.
    if (const json::Value* revision = arguments.find("canvas_revision");
        revision && revision->is_number() && json::unsigned_value(revision->number_text())) {
        auto changed = [] { return fail("The shape or playhead changed"); };
        if (!session.stage || json::unsigned_value(revision->number_text()) !=
                                  std::optional<std::uint64_t>(session.stage->revision()))
            return changed();
        const json::Value* time = arguments.find("time_ms");
        // A missing or unreadable time stays empty, and an empty optional never equals the
        // playhead's value, so such a request is refused as changed.
        const auto time_ms =
            time && time->is_number() ? json::unsigned_value(time->number_text()) : std::nullopt;
        if (time_ms != std::optional<std::uint64_t>(session.playhead_ms))
            return changed();
        if (!session.current_scene)
            return fail("No active scene");
        // The id found for the current scene is compared with the request's timeline_id. A request
        // without that id differs from it and is refused too.
        const std::int64_t shown = KESMO_TRY(session_scene(session, *session.current_scene));
        if (json::integer_at(arguments, "timeline_id") != shown)
            return changed();
    }
    return behaviour_road(session, request);
}

Result<json::Value> action_context_row(Session& session, const EditorRequest& request,
                                       const EditorReach& reach) {
    // This outcome is not committed; only its result goes back, with can_paste worked out from the
    // session's clipboard and the present change count.
    BehaviorOutcome outcome = KESMO_TRY(project::behavior_operation(
        session.project(), nullptr, "list_action_context", request.arguments));
    json::Value value = std::move(outcome.result);
    if (value.is_object())
        value.as_object().set("can_paste", actions_pasteable(clipboard_content(session),
                                                             current_change_count(reach)));
    return value;
}

Result<json::Value> stage_row(Session& session, const EditorRequest& request,
                              const EditorReach& reach) {
    return run_stage_operation(session, request.name, request.arguments, reach);
}

// Names are compared as they arrive. replace_editor serves only the undo labels, so a spelling
// with "_editor_" needs its own row, as add_editor_timeline_preset_animation has.
constexpr auto rows = std::to_array<Row>({
    {"copy_style", style_clipboard},
    {"paste_style", style_clipboard},
    {"edit_event_actions", event_actions_row},
    {"edit_timeline_keys", timeline_keys_row},
    {"list_sprite_source", sprite_row},
    {"create_sprite_animation", sprite_row},
    {"save_custom_effect", custom_effect_row},
    {"edit_custom_effect", custom_effect_row},
    {"list_editor_preset_effects", custom_effect_row},
    {"list_custom_effect_sources", custom_effect_row},
    {"list_preset_effects", custom_effect_row},
    {"add_timeline_preset_animation", custom_effect_row},
    {"add_editor_timeline_preset_animation", custom_effect_row},
    {"add_keyframe", add_keyframe_row},
    {"list_action_context", action_context_row},
    {"restore_original_size", stage_row},
    {"flip_horizontal", stage_row},
    {"flip_vertical", stage_row},
    {"convert_images", stage_row},
    {"list_image_conversion", stage_row},
    {"set_element_tree_expansion", stage_row},
    {"set_element_tree_flags", stage_row},
    {"set_timeline_display", stage_row},
    {"set_editor_loop", stage_row},
    {"list_effect_preview", stage_row},
    {"add_property_keyframe", stage_row},
    {"remove_property_override", stage_row},
    {"add_shape_path_keyframes", stage_row},
    {"create_motion_shapes", stage_row},
    {"list_motion_shape_paths", stage_row},
    {"create_motion_path", stage_row},
    {"list_motion_path_source", stage_row},
    {"list_shape_layouts", stage_row},
    {"convert_to_freeform", stage_row},
    {"copy_shape_path", stage_row},
    {"list_path_clipboard", stage_row},
    {"set_path_morph", stage_row},
    {"set_motion_auto_orient", stage_row},
});

// The name with every "_editor_" made "_".
std::string replace_editor(std::string_view name) {
    std::string plain;
    while (!name.empty()) {
        // The eight characters include both underscores, and one is put back:
        // "add_editor_timeline" gives "add_timeline". The closing underscore is used up by the
        // match, so "a_editor_editor_b" gives "a_editor_b", and a name that ends in "_editor" is
        // left as it is.
        if (name.starts_with("_editor_")) {
            plain.push_back('_');
            name.remove_prefix(8);
        } else {
            plain.push_back(name.front());
            name.remove_prefix(1);
        }
    }
    return plain;
}

// The name's words, each with a capital first letter.
std::string default_label(std::string_view name) {
    // An underscore becomes a space and raises the next letter: "flip_horizontal" gives "Flip
    // Horizontal".
    std::string label;
    bool start = true;
    for (const char c : name) {
        if (c == '_') {
            label.push_back(' ');
            start = true;
        } else {
            // The cast to unsigned char is needed because toupper is undefined for negative values
            // other than EOF, which a plain char can hold.
            label.push_back(start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                                  : c);
            start = false;
        }
    }
    return label;
}

const json::Value* change(const json::Value& arguments, std::string_view key) {
    return json::member_at(json::member_at(&arguments, "changes"), key);
}

// True only when name is the sole member of changes; a name sent together with is_main is not a
// plain rename.
bool name_only_change(const json::Value& arguments) {
    const json::Value* changes = arguments.find("changes");
    return changes && changes->is_object() && changes->as_object().size() == 1 &&
           changes->find("name") != nullptr;
}

bool text_is(const json::Value* value, std::string_view text) {
    return value && value->is_string() && value->as_string() == text;
}

// The effect an applied preset names: `name`, else the first applied one's.
std::optional<std::string> effect_name(const json::Value& value) {
    if (const json::Value* name = value.find("name"); name && name->is_string())
        return name->as_string();
    // Only the first applied entry is looked at. If it has no string name the answer is empty,
    // even when a later entry has one.
    const json::Array& applied = json::array_at_key(&value, "applied");
    if (!applied.empty())
        if (const json::Value* name = applied.front().find("name"); name && name->is_string())
            return name->as_string();
    return std::nullopt;
}

} // namespace

// The tests run in order and the first match gives the label. Some labels depend on who asked:
// remove_keyframe reads "Delete Keyframe" for the assistant, but falls through to "Remove
// Keyframe" for the pages. The value is the operation's result, which is used only to find an
// effect's name.
std::string behaviour_undo_label(std::string_view name, const json::Value& arguments,
                                 const json::Value& value, bool assistant) {
    const bool pages = !assistant;
    // Tested on the raw name, so it takes both add_timeline_preset_animation and the "_editor_"
    // spelling; in the first, prefix and suffix share an underscore. With no effect name found,
    // the label ends up as "Add Timeline Preset Animation".
    if (pages && name.starts_with("add_") && name.ends_with("_timeline_preset_animation"))
        if (auto effect = effect_name(value))
            return "Insert Effect: " + *effect;
    const std::string plain = replace_editor(name);
    if (plain == "add_script" || plain == "add_event_action_function")
        return "Add Function";
    if (plain == "update_script")
        return name_only_change(arguments) ? "Change Function Name" : "Modify Function";
    if (plain == "remove_script" || plain == "remove_functions")
        return "Remove Function";
    if (plain == "add_event_listener")
        return "Add Action";
    if (plain == "update_event_listener") {
        // The event is tested before the index, so an assistant request that differs in both reads
        // "Change Event". From the pages the label is always "Change Action".
        if (assistant && event_differs(arguments))
            return "Change Event";
        if (assistant && index_differs(arguments))
            return "Move Action";
        return "Change Action";
    }
    if (plain == "remove_event_listener")
        return "Remove Action";
    if (pages && plain == "add_timeline_trigger")
        return "Add Action";
    if (pages && plain == "update_timeline_trigger")
        return "Change Action";
    if (pages && plain == "remove_timeline_trigger")
        return "Remove Action";
    if (plain == "add_timeline")
        return "New Timeline";
    // Making a timeline the main one wins over a rename sent with it. Any other change leaves this
    // block and ends as "Update Timeline".
    if (pages && plain == "update_timeline") {
        if (const json::Value* main = change(arguments, "is_main"); main && main->is_true())
            return "Change Main Timeline";
        if (name_only_change(arguments))
            return "Change Timeline Name";
    }
    if (pages && plain == "add_timeline_label")
        return "Insert Timeline Label";
    if (pages && plain == "update_timeline_label" && name_only_change(arguments))
        return "Rename Timeline Label";
    // Without a true keep_as_keyframes the label falls through to "Remove Timeline Preset
    // Animation".
    if (plain == "remove_timeline_preset_animation")
        if (const json::Value* keep = arguments.find("keep_as_keyframes"); keep && keep->is_true())
            return "Convert to Keyframes";
    if (pages && plain == "update_timeline_preset_animation")
        return "Change Animation Options";
    // Any command but "up" or "down", a missing one included, is labelled as a rename.
    if (plain == "edit_effect_row") {
        const json::Value* command = arguments.find("command");
        if (text_is(command, "up"))
            return "Move Effect Up";
        if (text_is(command, "down"))
            return "Move Effect Down";
        return "Rename Effect";
    }
    if (assistant && plain == "remove_keyframe")
        return "Delete Keyframe";
    if (pages && plain == "update_timeline_playback")
        return "Change Playback";
    return default_label(plain);
}

Result<void> commit_operation_outcome(Session& session, BehaviorOutcome& outcome,
                                      const std::string& label) {
    // Tested before the scene, so an operation that changed nothing succeeds even with no active
    // scene and adds no undo step.
    if (!outcome.changed)
        return {};
    if (!session.current_scene)
        return fail("No active scene");
    // The edit is tied to the session's current scene, not to a scene_id in the request.
    SessionEdit edit = driver_edit(std::move(outcome), *session.current_scene, {});
    (void)KESMO_TRY(commit_session_edit(session, std::move(edit), label, true, 0));
    return {};
}

Result<json::Value> commit_behaviour_outcome(Session& session, const EditorRequest& request,
                                             BehaviorOutcome outcome) {
    // An unchanged outcome returns here, before the shown timeline or the preset rows are touched.
    if (!outcome.changed)
        return std::move(outcome.result);
    const json::Value& arguments = request.arguments;
    // The label must be built before the commit, because it reads outcome.result and the commit
    // moves the outcome away.
    const std::string label =
        behaviour_undo_label(request.name, arguments, outcome.result, request.assistant);
    // A new or removed timeline changes which one the scene shows.
    std::optional<std::pair<std::int64_t, std::int64_t>> dropped;
    if (const auto scene = json::integer_at(arguments, "scene_id")) {
        auto shown = session.current_timelines.find(*scene);
        // An added timeline counts as the new current one unless make_current is the boolean
        // false; a missing or non-boolean value still counts.
        const bool add =
            request.name == "add_timeline" &&
            !(arguments.find("make_current") && arguments.find("make_current")->is_bool() &&
              !arguments.find("make_current")->as_bool());
        // Removal matters only for the timeline being shown: with 7 shown, removing 5 keeps the
        // entry.
        const bool remove = request.name == "remove_timeline" &&
                            shown != session.current_timelines.end() &&
                            json::integer_at(arguments, "timeline_id") == shown->second;
        if ((add || remove) && shown != session.current_timelines.end()) {
            // The pair is copied first, since erasing makes the iterator invalid and a failed
            // commit needs the entry back.
            dropped = *shown;
            session.current_timelines.erase(shown);
        }
    }
    // On failure the dropped entry is restored, so the scene goes on showing the timeline it had
    // before the request.
    if (auto committed = commit_operation_outcome(session, outcome, label); !committed) {
        if (dropped)
            session.current_timelines.insert(*dropped);
        return std::unexpected(committed.error());
    }
    // Runs only after a successful commit, and only if the stored preset rows belong to the same
    // scene and timeline as the request.
    if (request.name == "remove_timeline_preset_animation" && session.presets &&
        json::integer_at(arguments, "scene_id") == session.presets->scene &&
        json::integer_at(arguments, "timeline_id") == session.presets->timeline)
        session.presets->rows = drop_preset_targets(session.presets->rows, arguments);
    return std::move(outcome.result);
}

Result<json::Value> run_editor_operation(Session& session, const EditorRequest& request,
                                         const EditorReach& reach) {
    // In a session that is not editable only names that start with "list_" pass. The test stands
    // before the table and the fallback, so a new operation that reads without changing needs that
    // prefix to work there.
    if (!session.editable() && !request.name.starts_with("list_"))
        return fail("This project is open for inspection");
    for (const Row& row : rows)
        if (row.name == request.name)
            return row.run(session, request, reach);
    return behaviour_road(session, request);
}

} // namespace kesmo::app
