#pragma once

// The keys of applied presets: moving them in time from the effect's
// designed timing, and writing a preset's tracks into an element's own
// keyframes (keeping the preset when it is removed, pasting keys). Both work
// on the document copy of an edit; a failure drops the whole edit.

#include <cstdint>
#include <optional>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// Rescales the preset's key times from its `effectOrg` so that the key of
// the latest designed time lands at start + max(duration, most segments of
// a track), keys of a track at least 1 ms apart; anchors at a key's old
// time follow it. Messages: "Invalid preset keys", "Missing original preset
// timing", "Missing key values", "Original preset timing differs from
// keyframe count", "Invalid timing", "Expected integer time".
[[nodiscard]] Result<void> retime_preset_keys(json::Value& preset, std::uint64_t start_ms,
                                              std::int64_t duration_ms);

// Whether a layout the keys are written into records them in its `inherit`.
enum class MarkInherited : bool { No, Yes };

// Writes the tracks of `source` ({keyframes, auto_orient, auto_morph}) into
// an animation entry as the element's own keys in a layout. Position
// channels (left, right, top, bottom, motion path, translate z) of more
// than one key start where the element stands (or where its existing
// channel is at the first key); a track of a channel the entry animates
// already is spliced into it, the old animation kept before and after.
// Messages: "Missing element layout", "Invalid destination channels",
// "Invalid inheritance flags", "Invalid motion origin", "Invalid motion
// key", "Invalid motion anchor", "Missing preset keyframes", "Missing preset
// path", "Invalid destination position", "Invalid copied position",
// "Missing pasted motion anchors", "Invalid original motion path", "Cannot
// interpolate the existing channel at the effect boundary", "Expected
// integer type", "Keyframe value out of range" and the motion path split's.
[[nodiscard]] Result<void> apply_preset_keys(json::Value& destination, const json::Value& source,
                                             const json::Value& element, LayoutPair layout,
                                             MarkInherited mark);

enum class BoundarySide : bool { Left, Right };

// The value a track holds at a time just before (Left) or after (Right) it,
// as a key value ({val}, {rgba} or {x, y}); nothing when no transition runs
// through the time there. Fails with "Invalid original motion path" or
// "Cannot interpolate the existing channel at the effect boundary".
[[nodiscard]] Result<std::optional<json::Value>>
boundary_channel_value(const json::Value& track, std::int64_t time_ms, BoundarySide side);

// A motion path anchor at a key value's point, its handles on it.
[[nodiscard]] json::Value motion_anchor_from_value(const json::Value& value, std::int64_t time_ms);

} // namespace kesmo::project
