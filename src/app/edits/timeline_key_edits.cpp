/*
 * Runs keyframe and timeline item commands against the session's project. A request is first
 * compared with what the session shows now, from scene, timeline and stage revision to playhead
 * and selection, so that an outdated one is refused before anything changes. The behaviour
 * operation then computes the edit, the session commits it under a label derived from the command,
 * and the operation's result decides the selected presets and may refill the clipboard. A paste
 * takes its keys from the session's clipboard rather than from the request.
 */
#include <algorithm>

#include <kesmo/app/edits/editor_clipboard.hpp>
#include <kesmo/app/edits/operation_checks.hpp>
#include <kesmo/app/edits/timeline_key_edits.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/behaviour_operation.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>

namespace kesmo::app {
namespace {

// A missing member and one that is not a number both come back empty. The checks below compare
// this with a filled optional, so leaving a required value out fails just as a wrong value does.
std::optional<std::uint64_t> unsigned_member(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    return json::unsigned_value(value->number_text());
}

// Tells item edits from keyframe edits: a non-empty items array or a packet that is an object
// means items. An empty items array or a packet of another type does not.
bool items_form(const json::Value& arguments) {
    const json::Value* items = arguments.find("items");
    const json::Value* packet = arguments.find("packet");
    return (items && items->is_array() && !items->as_array().empty()) ||
           (packet && packet->is_object());
}

// The request was made on the scene, timeline and stage the session shows.
Result<void> check_view(const Session& session, const json::Value& arguments) {
    const auto changed = [] { return fail("The timeline changed before the edit"); };
    // Needs a current scene, which edit_timeline_keys has tested before calling; the same holds
    // for check_rows.
    const std::int64_t scene = *session.current_scene;
    if (unsigned_member(arguments, "scene_id") != std::optional<std::uint64_t>(scene))
        return changed();
    const std::int64_t shown = KESMO_TRY(session_scene(session, scene));
    if (json::integer_at(arguments, "timeline_id") != shown)
        return changed();
    const std::optional<std::uint64_t> revision = unsigned_member(arguments, "revision");
    // With a stage the revision must be given and equal. Without one the request must not have the
    // member at all, so even a null revision is refused.
    if (session.stage ? revision != std::optional<std::uint64_t>(session.stage->revision())
                      : arguments.find("revision") != nullptr)
        return changed();
    return {};
}

// The playhead, keys, items and playback target it names are still the
// session's.
Result<void> check_rows(const Session& session, const json::Value& arguments,
                        const std::string& command) {
    const std::int64_t scene = *session.current_scene;
    // These commands depend on the playhead, so a request made at 500 ms is refused once the
    // playhead stands at 600. The others skip this test.
    if (command == "paste" || command == "align" || command == "add-playback")
        if (unsigned_member(arguments, "playhead") !=
            std::optional<std::uint64_t>(session.playhead_ms))
            return fail("The playhead changed before the edit");
    if (key_rows_outside_selection(arguments.find("keys"), scene, session.selection))
        return fail("The keyframe selection changed");
    if (items_outside_selection(arguments.find("items"), scene, session.selection))
        return fail("The timeline item selection changed");
    if (command == "add-playback") {
        const std::optional<std::int64_t> element = json::integer_at(arguments, "element_id");
        // Playback is added to exactly one element at the playhead. The time must match and the
        // sole selected pair must equal the named element together with its across flag; the same
        // ID with a different flag is refused.
        if (unsigned_member(arguments, "time_ms") !=
                std::optional<std::uint64_t>(session.playhead_ms) ||
            !element || session.selection.size() != 1 ||
            session.selection.front() != ElementPair{*element, across_flag(arguments)})
            return fail("The playback target changed");
    }
    return {};
}

} // namespace

std::string timeline_key_label(const json::Value& arguments) {
    const json::Value* given = arguments.find("command");
    const std::string command = given && given->is_string() ? given->as_string() : "";
    // Used only by the commands whose label has two forms: "delete" with one item gives "Delete
    // Timeline Items", with an empty items array "Delete Keyframes".
    const bool items = items_form(arguments);
    static constexpr std::pair<std::string_view, std::string_view> fixed[] = {
        {"easing", "Change Easing Curve"},
        {"remove-override", "Remove Animation Override"},
        {"add-playback", "Add Playback"},
        {"convert-effects", "Convert to Keyframes"},
        {"scale", "Move Keyframes"},
        {"align", "Align Keyframes"},
        {"invert", "Invert Animation Segment"},
        {"effect-up", "Move Effect Up"},
        {"effect-down", "Move Effect Down"},
        {"create-transition", "Create Transition"},
        {"remove-transition", "Remove Transition"},
    };
    for (const auto& [name, label] : fixed)
        if (command == name)
            return std::string(label);
    static constexpr std::pair<std::string_view, std::string_view> by_form[] = {
        {"cut", "Cut"}, {"move", "Move"}, {"delete", "Delete"}, {"paste", "Paste"}};
    for (const auto& [name, verb] : by_form)
        if (command == name)
            return std::string(verb) + (items ? " Timeline Items" : " Keyframes");
    // A missing or unknown command still gets a label, so this function has no failure to report.
    return "Edit Keyframes";
}

Result<json::Value> edit_timeline_keys(Session& session, const json::Value& given,
                                       const EditorReach& reach) {
    if (!session.current_scene)
        return fail("No active scene");
    // Anything but an object is replaced by an empty one, which makes the lookups and the later
    // as_object calls valid. Such a request then fails in check_view for want of a scene_id.
    json::Value arguments = given.is_object() ? given : json::Value(json::Object{});
    const json::Value* command_value = arguments.find("command");
    // A command of the wrong type is treated as missing, but this is reported only after the view
    // check, so an outdated request hears about the changed timeline first.
    if (command_value && !command_value->is_string())
        command_value = nullptr;
    KESMO_TRY(check_view(session, arguments));
    if (!command_value)
        return fail("Missing timeline command");
    // The name is copied out because arguments gains members further down, and a pointer into it
    // should not be relied on after that.
    const std::string command = command_value->as_string();
    KESMO_TRY(check_rows(session, arguments, command));
    // Checked before the edit, so that no refusal follows a commit.
    std::optional<std::uint64_t> curve;
    if (command == "easing") {
        curve = unsigned_member(arguments, "curve");
        if (!curve)
            return fail("Missing easing curve");
        // Curves 0 to 40 pass; 41 is refused here, before the project is touched.
        if (*curve > 40)
            return fail(std::string(project::lookup_messages::invalid_easing));
    }
    if (command == "paste") {
        const EditorClipboardContent content = clipboard_content(session);
        const auto* keys = std::get_if<CopiedKeys>(&content);
        if (keys == nullptr)
            return fail("No timeline keys on the clipboard");
        // The targets are the whole current selection as pairs of ID and layer, so selecting (7,
        // 0) and (9, 1) gives [[7, 0], [9, 1]].
        json::Array elements;
        for (const auto& [id, layer] : session.selection)
            elements.push_back(json::Array{json::Value::integer(id), json::Value::integer(layer)});
        // Packet, targets and time are all set from the session, so values the request carried
        // under these names do not steer the paste. This has to precede the operation and the
        // label, which both read arguments.
        arguments.as_object().set("packet", keys->packet);
        arguments.as_object().set("elements", std::move(elements));
        arguments.as_object().set("time_ms", json::Value::integer(session.playhead_ms));
    }
    const std::int64_t scene = *session.current_scene;
    const std::int64_t shown = KESMO_TRY(session_scene(session, scene));
    project::BehaviorOutcome outcome = KESMO_TRY(project::behavior_operation(
        session.project(), &session.project(), "edit_timeline_keys", arguments));
    KESMO_TRY(commit_operation_outcome(session, outcome, timeline_key_label(arguments)));
    if (curve)
        KESMO_TRY(project::set_timeline_easing(session.project(), scene, shown,
                                               static_cast<std::int64_t>(*curve)));
    // The result is moved out only now because the commit above still needed the outcome.
    json::Value result = std::move(outcome.result);
    std::vector<EffectTarget> targets;
    if (const json::Value* items = result.find("items"))
        targets = collect_preset_targets(*items, session.selection);
    // std::unique removes only neighbouring duplicates, so the targets must be sorted first: A, B,
    // A becomes A, A, B and then A, B.
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    // The preset selection follows the latest edit. A result without items, or with none that
    // yield targets, clears it instead of leaving the earlier one.
    if (targets.empty())
        session.presets.reset();
    else
        session.presets = SelectedPresets{scene, shown, std::move(targets)};
    // Only a result carrying a packet replaces the clipboard; other commands leave it alone.
    // Coming after the commit, this also means that a failed edit does not overwrite what was
    // copied before.
    if (std::optional<json::Value> copied = json::take_member(result, "packet"))
        replace_clipboard_content(session,
                                  CopiedKeys{std::move(*copied), current_change_count(reach)});
    return result;
}

} // namespace kesmo::app
