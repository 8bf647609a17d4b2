#pragma once

// The location channel (6) draws its route as a Bézier path whose anchors
// carry the times of its keys (two anchors for a key where the position
// jumps). Sampling walks the path by arc length; the edits keep anchors and
// keys in step so the route keeps its shape as keys come and go.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Where the location channel puts the element at a time.
struct MotionSample {
    double x = 0;
    double y = 0;
    // The anchor at the position, or the anchor that starts the segment
    // holding it.
    std::size_t anchor_index = 0;
    // False when the position is an anchor's own position.
    bool on_segment = false;
    // How far along the segment, by arc length (0 to 1); 0 off segments.
    double fraction = 0;
};

// The position the channel gives at a time (milliseconds), from its keys,
// the transition flag and easing of the segment in force and the anchors of
// its path, measured along the path's arc length. Nothing when the channel
// cannot be sampled there: no keys, keys without integer times, missing or
// non-numeric anchors, anchors out of order, or a path too large for finite
// lengths. Reads only.
[[nodiscard]] std::optional<MotionSample> sample_track_at(const json::Value& channel,
                                                          std::int64_t time);

// {x, y} copied from a value whose `x` and `y` are finite numbers; fails
// with "Expected a point with numeric x and y".
[[nodiscard]] Result<json::Value> parse_point(const json::Value* value);

// The path cut at a time: the anchors before it, one anchor at it, the
// anchors after it (together the new anchor list).
struct PathSplit {
    json::Array before;
    json::Value anchor;
    json::Array after;
};

// Cuts the channel's path at a time without changing the route's shape.
// Anchors already at the time become one anchor (the first's incoming side,
// the last's outgoing side); otherwise a new anchor goes where the channel
// samples at the time, splitting the curve under it. Reads only. Messages:
// "Invalid outgoing handle", "Missing motion path segment", "Malformed
// motion path", "Keyframe value out of range".
[[nodiscard]] Result<PathSplit> motion_path_segment(const json::Value& channel, std::int64_t t);

// Keeps the channel's motion path in step with a key operation, in place.
// `operation` is "add_keyframe" (the path gets an anchor for the key at
// `time`, at the key's value; inside the path's span the route is split so
// that its shape stays), "remove_keyframe" (the key's anchors go), or any
// other operation that changes or moves the key (its anchors take
// `new_time` and follow `value_point` / `value_point_minus`,
// `control_in`, `control_out` and a `has_transition` of false in `changes`).
// `key` is the stored key after the operation, or nullptr. A missing or null
// `motionPath` is created empty first. Messages: "Missing motion path",
// "Missing motion path anchor", "Complex split motion-path anchor is not
// editable", "Missing motion path segment", "Invalid outgoing handle",
// "Malformed motion path", "Expected a point with numeric x and y",
// "Keyframe value out of range".
[[nodiscard]] Result<void> edit_motion_path_key(json::Value& channel, std::string_view operation,
                                                std::int64_t time, std::int64_t new_time,
                                                const json::Value* key, const json::Value& changes);

// Joins the anchors of two neighbouring keys when a drag lands one on the
// other, at `new_time`: one anchor when the earlier key's minus value equals
// the later key's value, else a split pair with straight handles at the
// join; anchors between them go. Messages: "Missing motion path", "Missing
// first anchor", "Missing last anchor", "Invalid motion path anchor order".
[[nodiscard]] Result<void> merge_motion_anchors(json::Value& channel, const json::Value& first_key,
                                                const json::Value& second_key,
                                                std::int64_t new_time);

} // namespace kesmo::project
