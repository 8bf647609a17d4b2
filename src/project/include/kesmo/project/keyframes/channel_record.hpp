#pragma once

// Property values as keyframe channels.
//
// Whenever a property value has to become a key (keys at the playhead, keys
// converted after a unit change, keys added for chosen properties) the
// property is first described as a channel record: its value in key form,
// the unit text its channel carries, the channel type and the value's form.
// The small helpers that the keyframe writers share live here too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The form of a key value; a new key stores its code in `type`.
enum class ValueForm : std::int32_t {
    DashOffset = 2,
    Number = 6,
    Text = 10,
    Location = 26,
    Colour = 67,
    Path = 1024,
};

struct PropertyChannel {
    // The value in key form: {val: number, text or freeform path},
    // {rgba: colour} or, for the location channel, {x, y}.
    json::Value value;
    std::string unit; // "px", "%", "deg", "color", "path" or ""
    std::int64_t channel_type = 0;
    ValueForm form = ValueForm::Number;
};

// The channel record of a property of an element in one layout, for an
// interface (group, name) or one of the pseudo names "_canvas_text",
// "_canvas_path", "_canvas_location" and "_canvas_origin_z" (empty group).
// Nothing when the element (its `type` must be an integer) has no channel
// for the property there, or its stored value is missing. Never fails.
[[nodiscard]] std::optional<PropertyChannel> property_channel(const json::Value& element,
                                                              const json::Value& values,
                                                              std::string_view group,
                                                              std::string_view name);

// The channel record of an interface channel name such as "x", "opacity",
// "background.color", "motion_path" (the location channel), "path" (the
// freeform path) or "text_html" (the rich text).
[[nodiscard]] std::optional<PropertyChannel>
resolve_property_channel(const json::Value& element, const json::Value& values,
                         std::string_view channel_name);

// The scene record's animation entry in a layout of the timeline, created
// when missing: its `element_id` set to the element id value and missing
// `inherit`, `keyframes`, `preset_anims` (empty), `auto_orient` (false) and
// `auto_morph` (true) added. Fails with the message of
// find_animation_layout, or "Malformed scene animation" when
// `scene_animation` holds something other than an object or null.
[[nodiscard]] Result<json::Value*> scene_animation_entry(json::Value& timeline,
                                                         std::int64_t horizontal,
                                                         std::int64_t vertical,
                                                         const json::Value& element_id);

// A key's `time` when it is an unsigned integer below 2^32.
[[nodiscard]] std::optional<std::uint32_t> key_time(const json::Value& key);

// The later of a time and a key's time; the time itself when the key has
// none. Folded over keys it gives their latest time.
[[nodiscard]] std::uint32_t latest_key_time(std::uint32_t so_far, const json::Value& key);

// The channel's value at a time as a finite number; fails with "Expected a
// numeric keyframe" when there is none.
[[nodiscard]] Result<double> sample_channel_number(const json::Value& channel, std::uint32_t time);

struct ValueBounds {
    double lowest = 0;
    double highest = 0;
};

// The lowest and highest value a key of a channel type may take, in the
// unit of the channel ("%" divides both by 100).
[[nodiscard]] ValueBounds channel_value_bounds(std::int64_t channel_type, std::string_view unit);

// Moves the freeform path inside a key value object ({val: path}) by a path
// change [offset x, offset y, scale x, scale y] (each point's x, x1, x2
// become x × scale − offset, and likewise y; anything but a four-number
// array leaves the points as they are), then gives it the record's path
// size (`pathW`, `pathH`). Fails with "Missing freeform key path",
// "Missing freeform key points" or "Keyframe value out of range".
[[nodiscard]] Result<void> transform_freeform_key(const json::Value& path_change,
                                                  const PropertyChannel& record,
                                                  json::Value& value_object);

enum class KeySide { Value, Before };

// Replaces one side of a key: `value`, or the value just before the key,
// written as `value_minus` only when the key already has that member and no
// `valueMinus`.
void set_key_side(json::Value& key, KeySide side, json::Value value);

} // namespace kesmo::project
