/*
 * Lists, adds, changes and removes the keyframes of one element or scene on a timeline. A request
 * is resolved to its timeline, owner, channel and unit and checked against the current layout;
 * then the edit is offered to each layout entry of the owner, which takes it or passes. Listing
 * requests return before anything is written. The document is edited in place. Single operations
 * also adjust the timeline's duration and report whether something changed, while steps of a batch
 * leave both to the caller.
 */
#include <optional>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/keyframes/keyframe_operation.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/channel_record.hpp>
#include <kesmo/project/model/animation/keyable_channels.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/animation/track_keys.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/layout_write.hpp>

namespace kesmo::project {

namespace {

// What is being animated. The record points into the document, so it holds only while the arrays
// around it are not resized.
struct Owner {
    json::Value* record = nullptr;
    json::Value id_value; // the `element_id` of its animation entries
    bool is_scene = false;
    std::string layer;
};

Result<Owner> resolve_owner(json::Value& document, json::Value& scene, const json::Value& arguments,
                            std::int64_t scene_id, std::int64_t element_id) {
    const json::Value* layer_member = arguments.find("layer");
    Owner owner;
    // A missing layer, or one that is not a string, means the main layer.
    owner.layer =
        layer_member != nullptr && layer_member->is_string() ? layer_member->as_string() : "main";
    if (owner.layer == "across") {
        json::Value* across = document.find("acrossScenes");
        if (across == nullptr || !across->is_array() || across->as_array().empty())
            return fail("No across layer");
        // Only the first entry of acrossScenes is searched.
        owner.record = KESMO_TRY(require_element(across->as_array().front(), element_id));
        // Animation entries of this layer hold the id inside an array: element 7 is [7] here but
        // plain 7 on the main layer. The form must match, or the entry is not found.
        owner.id_value = json::Array{json::Value::integer(element_id)};
    } else if (owner.layer == "scene") {
        // A scene is addressed by its own id in place of an element's.
        if (element_id != scene_id)
            return fail("Unknown scene");
        owner.record = &scene;
        owner.is_scene = true;
        owner.id_value = json::Value::integer(scene_id);
    } else if (owner.layer == "main") {
        owner.record = KESMO_TRY(require_element(scene, element_id));
        owner.id_value = json::Value::integer(element_id);
    } else {
        return fail("Invalid layer");
    }
    return owner;
}

const json::Value* current_animation(const json::Value& timeline, LayoutPair layout,
                                     const Owner& owner) {
    const json::Value* entry = layout_entry(timeline.find("respAnims"), layout);
    if (entry == nullptr)
        return nullptr;
    const json::Value* animation = element_animation_entry(*entry, owner.is_scene, owner.id_value);
    // A scene animation that is not an object counts as none, so the callers need only test for
    // null.
    if (owner.is_scene && animation != nullptr && !animation->is_object())
        return nullptr;
    return animation;
}

bool has_key_at(const json::Value* track, std::int64_t t) {
    return track != nullptr && channel_has_key_at(*track, static_cast<std::uint32_t>(t));
}

bool inherit_lists(const json::Value& animation, std::int64_t code) {
    for (const json::Value& slot : array_at_key(&animation, "inherit"))
        if (slot == json::Value::integer(code))
            return true;
    return false;
}

// Builds the rows of one property or of all. An animation without rows gives an empty list, but
// naming a property that has no row is an error.
Result<json::Value> list_keyframes(const json::Value* animation, const json::Value& arguments,
                                   json::Object result) {
    const json::Value* property = arguments.find("property");
    const bool filtered = property != nullptr && property->is_string();
    json::Array rows;
    for (const json::Value& track : array_at_key(animation, "keyframes")) {
        std::optional<std::int64_t> code = integer_at(&track, "type");
        const Channel* channel = code ? channel_by_code(*code) : nullptr;
        // Tracks whose code is not in the channel table are left out without an error.
        if (channel == nullptr || (filtered && channel->name != property->as_string()))
            continue;
        rows.push_back(KESMO_TRY(property_row(track, *animation)));
    }
    if (filtered && rows.empty())
        return fail("No property row for this element and timeline");
    result.set("properties", std::move(rows));
    return json::Value(std::move(result));
}

// Everything that stays the same while the edit goes from layout to layout. It holds references
// and string views and owns none of them, so it must not outlive the locals of
// run_keyframe_operation.
struct WriteContext {
    json::Value& work;
    const Owner& owner;
    const Channel& channel;
    std::string_view unit;
    std::string_view operation;
    std::int64_t t;
    std::int64_t default_easing;
    const json::Value& changes;
    LayoutPair current;
};

// One layout entry of the owner: gives whether it was edited.
Result<bool> edit_layout(const WriteContext& c, const json::Value& entry, json::Object& result) {
    const LayoutPair layout = KESMO_TRY(required_layout_ids(entry));
    const bool is_current = layout == c.current;
    // An edit spreads only to the layouts that the current one reaches.
    if (!LayoutReach::from_current(c.current).reaches(layout))
        return false;
    const bool adding = c.operation == "add_keyframe";
    const json::Value* values = entry.find("values");
    const std::int64_t code = c.channel.code;
    if (!is_current) {
        // The same number would mean something else in another unit, so a layout that uses pixels
        // does not take a key given in percent.
        if (channel_unit(code, *c.owner.record, values) != c.unit)
            return false;
        // Changing or removing needs an existing animation in that layout. Adding may go on
        // without one.
        if (!adding && element_animation_in_layout(c.work, layout, c.owner.is_scene,
                                                   c.owner.id_value) == nullptr)
            return false;
    }
    json::Value* animation =
        c.owner.is_scene
            ? KESMO_TRY(scene_animation_entry(c.work, layout.horizontal, layout.vertical,
                                              c.owner.id_value))
            : KESMO_TRY(layout_animations(c.work, layout.horizontal, layout.vertical,
                                          c.owner.id_value, media_playback_of(*c.owner.record)));
    // A listed slot marks a channel that this layout keeps for itself, so edits made in another
    // layout pass it by.
    if (!is_current && inherit_lists(*animation, code))
        return false;
    json::Value* tracks = animation->find("keyframes");
    // This fails the whole operation, not just this layout, and it applies to each layout the edit
    // gets to.
    if (code == 6 && adding && tracks != nullptr && has_keyed_position_channel(*tracks))
        return fail("This element already has animated position channels");
    if (tracks == nullptr || !tracks->is_array())
        return fail("Malformed animation track");
    std::optional<std::size_t> index = track_index(*tracks, code);
    // Adding starts an empty track where there is none; for the other operations there is nothing
    // to do here.
    if (!index) {
        if (!adding)
            return false;
        tracks->as_array().push_back(json::Object{{"keyValues", json::Array{}},
                                                  {"keyframeSegments", json::Array{}},
                                                  {"type", json::Value::integer(code)},
                                                  {"unit", c.unit}});
        index = tracks->as_array().size() - 1;
    }
    // Bound only after the push_back above, which may move the tracks.
    json::Value& track = tracks->as_array()[*index];
    // Other layouts pass silently where the edit does not fit. Adding at 500 is skipped if a key
    // is already at 500 (true == true), and removing is skipped if there is none (false == false).
    if (!is_current &&
        (has_key_at(&track, c.t) == adding || track_unit(&track) != std::optional(c.unit)))
        return false;

    // A full copy, since edit_track_key works in place and the comparison below needs the old
    // state.
    const json::Value before = track;
    std::optional<json::Value> record = KESMO_TRY(
        edit_track_key(track, code, c.unit, c.operation, c.t, c.default_easing, c.changes, values));
    // The answer describes the current layout's key; what happens in the other layouts is not
    // reported.
    if (is_current && record)
        for (const auto& [key, member] : record->as_object())
            result.set(key, member);
    bool track_changed = !(track == before);
    // A track without keys is not kept. The erase ends the life of the track reference, so the
    // comparison is made before it and nothing reads the track after it.
    if (c.operation == "remove_keyframe" && array_at_key(&track, "keyValues").empty()) {
        tracks->as_array().erase(tracks->as_array().begin() + static_cast<std::ptrdiff_t>(*index));
        track_changed = true;
    }
    // Stored on the animation and not on the track, so it does not count as a track change for the
    // inherit slot below.
    if (const json::Value* orient = c.changes.find("auto_orient")) {
        if (!orient->is_bool())
            return fail("Invalid Auto-Orient value");
        animation->as_object().set("auto_orient", orient->as_bool());
    }
    // From here on the layout owns this channel: inherit_lists will find the slot and hold off
    // edits made while another layout is current. The base layout needs no such mark.
    if (is_current && !layout.is_base() && track_changed)
        KESMO_TRY(add_inherit_slot(*animation, static_cast<int>(code)));
    return true;
}

// Who brings the duration up to date after an edit: the operation itself or its caller.
enum class Refresh : bool { Duration, Caller };

Result<json::Value> run_keyframe_operation(json::Value& document, std::string_view operation,
                                           const json::Value& arguments,
                                           std::int64_t default_easing, Refresh refresh) {
    // 1. The scene, timeline and owner.
    const TimelineAddress address = KESMO_TRY(timeline_address(document, arguments));
    const std::int64_t scene_id = address.scene_id;
    const std::int64_t timeline_id = address.timeline_id;
    const std::int64_t element_id = address.element_id;
    json::Value& scene = *address.scene;
    json::Value& timeline = *address.timeline;
    const std::size_t timeline_index = address.timeline_index;
    static const json::Value none;
    // 2. The owner.
    Owner owner = KESMO_TRY(resolve_owner(document, scene, arguments, scene_id, element_id));

    // 3 to 5. The current layout, its animation and values. The timeline is
    // edited in place (the document is the caller's copy); one copy is kept
    // to compare with.
    const json::Value* breakpoints = document.find("layoutBreakpoints");
    const LayoutPair current = document_current_layout(breakpoints);
    json::Object result{{"element_id", json::Value::integer(element_id)},
                        {"layer", owner.layer},
                        {"scene_id", json::Value::integer(scene_id)},
                        {"timeline_id", json::Value::integer(timeline_id)}};
    const json::Value* props_entry = layout_entry(owner.record->find("respProps"), current);
    const json::Value* current_values = props_entry ? props_entry->find("values") : nullptr;

    // Both listings come before the property and time checks, as they need neither a key time nor
    // an editable layout.
    if (operation == "list_keyframes")
        return list_keyframes(current_animation(timeline, current, owner), arguments,
                              std::move(result));
    if (operation == "list_keyframe_channels") {
        json::Array channels;
        // Channels for which no descriptor comes back do not apply to this owner and are left out.
        for (const Channel& channel : channel_table())
            if (std::optional<json::Value> row =
                    channel_descriptor(channel, *owner.record, current_values))
                channels.push_back(std::move(*row));
        result.set("channels", std::move(channels));
        return json::Value(std::move(result));
    }

    // 6 to 10. The channel, its unit and the key addressed.
    const json::Value* property = arguments.find("property");
    const Channel* channel = property != nullptr && property->is_string()
                                 ? channel_by_name(property->as_string())
                                 : nullptr;
    if (channel == nullptr)
        return fail("Unknown animation property");
    if (props_entry == nullptr)
        return fail("No editable properties for the active responsive layout");
    // Updating and dragging read the new values from the changes member, and a missing one counts
    // as null. The other operations read them straight from the arguments.
    const bool with_changes = operation == "update_keyframe" || operation == "drag_keyframe";
    const json::Value* changes_member = arguments.find("changes");
    const json::Value& changes =
        with_changes ? (changes_member ? *changes_member : none) : arguments;
    const std::int64_t t = KESMO_TRY(time_ms_at_key(arguments, "time_ms"));
    const json::Value* animation = current_animation(timeline, current, owner);
    const json::Value* current_track = find_track(animation, channel->code);
    // Existing keys fix the unit. The element's style is asked only when there is no track to tell
    // it.
    std::optional<std::string_view> unit = track_unit(current_track);
    if (!unit)
        unit = channel_unit(channel->code, *owner.record, current_values);
    if (!unit)
        return fail("The current element style does not animate that property");
    const std::string unit_text(*unit); // the track may move while layouts are edited
    const bool adding = operation == "add_keyframe";
    // The current layout is strict: adding needs a free time and the other operations need a key
    // there. In the other layouts the same mismatch only skips the layout.
    if (adding && has_key_at(current_track, t))
        return fail("A keyframe already exists at this time");
    if (!adding && !has_key_at(current_track, t))
        return fail("Unknown keyframe");

    // A batch of steps refreshes the duration itself, so that it does not
    // copy the whole timeline once per key.
    std::optional<json::Value> before;
    if (refresh == Refresh::Duration)
        before = timeline;
    result.set("property", channel->name);
    result.set("time_ms", json::Value::integer(t));

    // 11. Every layout entry that takes the edit.
    const json::Value* props = owner.record->find("respProps");
    const WriteContext context{timeline, owner,          *channel, unit_text, operation,
                               t,        default_easing, changes,  current};
    // Notes that an entry was met, not that one was edited. A layout that passes on the edit is no
    // error.
    bool any_entry = false;
    if (props != nullptr && props->is_array()) {
        for (const json::Value& entry : props->as_array()) {
            any_entry = true;
            KESMO_TRY(edit_layout(context, entry, result));
        }
    }
    if (!any_entry)
        return fail("No editable responsive layout for this element");

    // Without the copy there is nothing to compare with, so a batch step ends here with neither a
    // new duration nor a changed member.
    if (!before)
        return json::Value(std::move(result));
    // 13. The duration follows the content.
    const bool main_timeline = timeline_index == 0;
    const std::int64_t old_end = timeline_content_end(*before, current, main_timeline);
    const std::int64_t new_end = timeline_content_end(timeline, current, main_timeline);
    if (old_end != new_end && timeline.is_object()) {
        std::optional<std::int64_t> duration = integer_at(&timeline, "duration");
        // The duration follows if it matched the old end or is now too short. When the end goes
        // from 2000 to 1500, a duration of 2000 becomes 1500 but one of 3000 stays. A new end of
        // 3500 raises 3000 to 3500.
        if (duration == old_end || duration.value_or(0) < new_end)
            timeline.as_object().set("duration", json::Value::integer(new_end));
    }
    // 14. Whether anything changed.
    if (!adding)
        result.set("changed", !(timeline == *before));
    return json::Value(std::move(result));
}

} // namespace

// For a single edit: copies the timeline first, which pays for the duration update and the changed
// member.
Result<json::Value> keyframe_operation(json::Value& document, std::string_view operation,
                                       const json::Value& arguments, std::int64_t default_easing) {
    return run_keyframe_operation(document, operation, arguments, default_easing,
                                  Refresh::Duration);
}

// For one step of a batch. The caller has to bring the timeline's duration up to date after the
// last step.
Result<json::Value> keyframe_step(json::Value& document, std::string_view operation,
                                  const json::Value& arguments, std::int64_t default_easing) {
    return run_keyframe_operation(document, operation, arguments, default_easing, Refresh::Caller);
}

} // namespace kesmo::project
