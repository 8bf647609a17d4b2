#pragma once

// A shape's outline as the motion path of the selected elements: each one
// then moves along a copy of the outline that starts where it stands, its
// existing motion keys (or two new ones) placed on the outline's anchors.

#include <cstdint>
#include <span>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

struct ShapeMotionPath {
    std::int64_t scene_id = 0;
    // The source shape: its id and layer (0 the scene's, 1 across).
    ElementReference source;
    // For an AutoShape source, one {points, path_width, path_height} per
    // layout of list_motion_path_source, in its order; unused for freeforms.
    const json::Value& paths;
    std::int64_t timeline_id = 0;
    std::span<const ElementReference> selection;
    std::int64_t start_time = 0; // ms; the new keys of elements without a motion path
    std::int64_t end_time = 0;
    std::int64_t easing = 0; // of the new keys' segment
};

// Gives each selected element the outline as its motion path in the
// layouts the responsive mode reaches, in place on a document. Layouts
// keyed on left, right, top or bottom, outlines of fewer than two points
// and tracks without two distinct key times are passed over. Messages:
// read_shape_layouts', "The shape layouts changed", "Unknown scene",
// "Unknown timeline", "No across layer", "Unknown scene layer", "Unknown
// element", "Missing shape layout", "Invalid shape path", "Invalid keyframe
// time", "Missing motion keys", "Missing motion path anchor", "Malformed
// animation track", "Malformed animation inheritance", "Keyframe value out
// of range", and those of layout_animations.
[[nodiscard]] Result<void> motion_path_from_shape(json::Value& document,
                                                  const ShapeMotionPath& request);

// New points scaled by (sx, sy) and then turned by the angle (degrees)
// about the origin; only the anchors, handles and the two flags are kept. A
// path that closes at its end is opened and returns to the start of its
// last subpath explicitly. Fails with "Invalid shape path" for a point
// whose coordinates are not finite numbers, or results that are not.
[[nodiscard]] Result<json::Array> transform_shape_points(const json::Value& points, double sx,
                                                         double sy, double angle);

// A motion key {time, type: 26, value, valueMinus: value}.
[[nodiscard]] json::Value motion_key(const json::Value& value, std::int64_t time);

// The `time` of each key, in order; fails with "Invalid keyframe time" at
// the first that is not a non-negative integer.
[[nodiscard]] Result<std::vector<std::int64_t>> key_times(const json::Value& keys);

} // namespace kesmo::project
