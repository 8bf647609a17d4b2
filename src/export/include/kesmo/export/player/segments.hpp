#pragma once

// A keyframe track as the player's flat list of segment records: a
// transition record {t, d, s, e, es} for every segment that moves, and a
// jump record {t, d: 0, s, e} at a key where the value changes at once.
// On the position channel `s` and `e` are the motion path's anchors and
// `cp` its points between them.

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

enum class KeySide : bool {
    Before, // the value just before the key's time
    At,     // the key's own value
};

// A key's `value` (At), or its value just before (Before): `valueMinus`,
// else `value_minus`, else, when it has neither, `value` (so a key that
// never stored one holds its value). A member present as null is returned
// as null. Null when the key has none of them.
[[nodiscard]] const json::Value& key_value_member(const json::Value& key, KeySide side);

// The records of a track, in time order, for each key the transition into
// it before its jump record. A track without `keyframeSegments` holds each
// of its keys. Fails (invalid data) with "Missing integer "
// and type or time, "Expected an array", "Keyframe segment count
// mismatch", "Unsupported animated property <code>", "Missing start
// anchor", "Missing end anchor", "Invalid motion path order", "Time
// outside the timeline range" (a span beyond the 64-bit range) or a key
// value's conversion error.
[[nodiscard]] Result<json::Array> export_track_segments(const json::Value& track);

} // namespace kesmo::html_export
