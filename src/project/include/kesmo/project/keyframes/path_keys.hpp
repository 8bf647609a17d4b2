#pragma once

// Outlines edited on the stage become path keys of freeforms at the
// playhead, in the layouts the responsive rules reach.

#include <cstdint>
#include <span>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

struct PathKeysAtPlayhead {
    std::int64_t scene_id = 0;
    std::int64_t timeline_id = 0;
    std::int64_t time = 0; // the playhead, ms
    LayoutPair layout;     // the layout the page edited in
    // [[element id, layer (0 scene, 1 across), path value], ...]
    const json::Value& samples;
};

// Adds a path key at the playhead to each sampled freeform (other elements
// are passed over); the result is the number of elements keyed. Messages:
// "Time outside the timeline range", "The responsive layout changed",
// "Unknown object ID", "Unknown or locked element", "No across layer",
// "Invalid layer", "Unknown element", "Expected integer hLayoutId" (or
// vLayoutId), "Malformed animation track", "Malformed animation
// inheritance", "Invalid path sample", and those of the key edit.
[[nodiscard]] Result<EditOutcome<std::int64_t>>
add_keyframe_at_playhead(const Project& project, const PathKeysAtPlayhead& request);

struct MotionPathAtPlayhead {
    std::int64_t scene_id = 0;
    std::int64_t timeline_id = 0;
    std::int64_t time = 0; // the playhead, ms
    std::span<const ElementReference> selection;
    ElementReference source; // the shape whose outline becomes the path
    const json::Value& paths;
};

// A shape's outline as the motion path of the selected elements, with new
// motion keys at the playhead and three seconds later under the easing the
// session chose for the timeline (motion_path_from_shape). Messages: "Time
// outside the timeline range" and motion_path_from_shape's.
[[nodiscard]] Result<EditOutcome<NoResult>>
shape_path_keyframes_at_time(const Project& project, const MotionPathAtPlayhead& request);

} // namespace kesmo::project
