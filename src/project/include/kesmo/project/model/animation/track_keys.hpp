#pragma once

// One key of one keyframe track, edited as the pages and tools ask for it:
// the checks on a change object, the keys and segments kept in step (and, on
// the location channel, the motion path), and the conversion of key values
// between the stored form and the form operations exchange (numbers of a
// percent track in percent, colours as "#rrggbb" texts, points and paths
// with their handles).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>

namespace kesmo::project {

// Applies "add_keyframe", "update_keyframe", "drag_keyframe" or
// "remove_keyframe" at time `t` to a track of channel `code` stored in
// `unit`, in place, and gives the key record of the key afterwards (nothing
// for a removal). `changes` holds the value fields, `time_ms` (the new time
// of a change or drag), `easing`, `has_transition`, `control_in`,
// `control_out`, `auto_orient` and `from_first`; a new segment without
// `easing` takes `default_easing`. A drag onto the neighbouring key joins
// the two. `values` are the owner's layout values (the size of a path).
// On failure the track may be half changed. Messages: "Invalid keyframe
// segments", "A keyframe already exists at this time", "Unknown keyframe",
// "Invalid keyframe changes", "Wrong keyframe value type for this property",
// "Motion path options require a motion path", "Change motion values,
// handles and transition separately", "No editable outgoing transition at
// this keyframe", "Time reaches or crosses an adjacent keyframe", "Invalid
// transition state", "Give <field> for this keyframe", "Unknown easing",
// the time readers' messages, those of parse_key_value and of the motion
// path edits.
[[nodiscard]] Result<std::optional<json::Value>>
edit_track_key(json::Value& track, std::int64_t code, std::string_view unit,
               std::string_view operation, std::int64_t t, std::int64_t default_easing,
               const json::Value& changes, const json::Value* values);

// The stored value record of a value in the channel's exchanged form.
// Messages: "Expected #RRGGBB or #AARRGGBB", "Expected path points",
// "Invalid path handle", "Invalid path size", "Expected a text value",
// "Expected a point with numeric x and y", "Expected a numeric value",
// "Keyframe value must be a whole number for this property", "Keyframe value
// is outside this property's range".
[[nodiscard]] Result<json::Value> parse_key_value(std::int64_t code, std::string_view unit,
                                                  const json::Value& value,
                                                  const json::Value* values);

// The exchanged form of a stored value record. Messages: "Malformed numeric
// keyframe", "Expected integer rgba", "Expected a point with numeric x and
// y".
[[nodiscard]] Result<json::Value> api_key_value(std::int64_t code, std::string_view unit,
                                                const json::Value& stored);

// The record of the track's key at an index: `time_ms`, the value field and
// its "_minus" companion when the key is split, the handles of a motion key,
// and the `easing` and `has_transition` of its outgoing segment. Fails with
// "Expected integer type" for a track without an integer `type`, or a
// value's message.
[[nodiscard]] Result<json::Value> key_record(const json::Value& track, std::size_t index);

// {property, keyframes, unit, auto_orient} of a track of an animation entry;
// fails with "Unknown keyframe property" or a key record's message.
[[nodiscard]] Result<json::Value> property_row(const json::Value& track,
                                               const json::Value& animation);

// {property, field, unit} of a channel the owner can animate in a layout
// with these values; nothing when it cannot.
[[nodiscard]] std::optional<json::Value>
channel_descriptor(const Channel& channel, const json::Value& owner, const json::Value* values);

} // namespace kesmo::project
