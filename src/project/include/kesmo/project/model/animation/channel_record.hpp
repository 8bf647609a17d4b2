#pragma once

// Property values as keyframe channels.
//
// Several writers turn property values into keys (at the playhead, after a
// unit change, for chosen properties). They all go through one intermediate
// form, the channel record (key value, unit text, channel type, value form),
// so the conversion rules exist once. Small helpers they share sit here too.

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

// The scene record's animation entry for a layout of the timeline, made if
// absent. `element_id` is set, and missing members get their defaults:
// `inherit`, `keyframes`, `preset_anims` empty, `auto_orient` false,
// `auto_morph` true. Fails with find_animation_layout's message, or
// "Malformed scene animation" when `scene_animation` is neither object nor
// null.
[[nodiscard]] Result<json::Value*> scene_animation_entry(json::Value& timeline,
                                                         std::int64_t horizontal,
                                                         std::int64_t vertical,
                                                         const json::Value& element_id);

// A key's `time`, if it is an integer in [0, 2^32).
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

// Refits the freeform path of a key value ({val: path}) after the path was
// resized: `path_change` is [dx, dy, sx, sy] and every x, x1, x2 becomes
// x × sx − dx (y likewise); any other value leaves the points alone. The
// path then takes the record's `pathW`, `pathH`. Fails with "Missing
// freeform key path", "Missing freeform key points" or "Keyframe value out
// of range".
[[nodiscard]] Result<void> transform_freeform_key(const json::Value& path_change,
                                                  const PropertyChannel& record,
                                                  json::Value& value_object);

enum class KeySide { Value, Before };

// Writes one side of a key: `value`, or the incoming side. Older keys spell
// that one `value_minus`, so it is kept under that name when present and no
// `valueMinus` exists.
void set_key_side(json::Value& key, KeySide side, json::Value value);

} // namespace kesmo::project
