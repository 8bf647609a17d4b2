#pragma once

// Changing the properties of one or more scenes at once: name, transition,
// auto-advance, aspect-ratio lock and perspective origin, their stage size,
// units, overflow, background and class name in the current layout (keyed
// at each scene's playhead as the auto-keyframe settings ask), and the place
// of one scene in the scene order.

#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// {scene_ids, changes, scene_order (optional: the order the caller saw, for
// a move), scene_clocks (optional: scene id as decimal text to {timeline_id,
// time_ms}), track_value (optional: true for a change from a scene property
// track, which neither couples the locked aspect ratio nor sizes the
// document)} -> {}. `changes`: `name`, `transition` (0 to 2), `direction`
// (0 to 3), `easing` (0 to 40), `transition_ms` (0 to 2147483647),
// `auto_advance`, `aspect_ratio_locked`, `perspective_x` and `perspective_y`
// (-10000 to 10000, stored / 100), `perspective_z` (1 to 10000), `width`,
// `height`, `units`, `overflow`, `background`, `class_name` (as the property
// writer takes them for a scene), or `index` alone for a move. Changing the
// size of every scene in pixels also sets the document's size (1 to 10000).
//
// Messages: "Choose distinct scenes", "Missing scene changes", "Choose one
// scene to rename", "Unknown background image resource", "Missing scenes",
// "Move one scene at a time", "The scene order changed", "Unknown scene",
// "Invalid scene index", "Missing timelines", "Unknown scene timeline",
// "Invalid scene playhead", "Enter a scene name", "The scene name already
// exists.\nPlease enter another name.", "Invalid scene transition setting",
// "Expected a boolean", "Invalid perspective origin", "Unknown scene
// property", the id list reader's and those of the property services. A
// refusal for any scene keeps nothing.
[[nodiscard]] Result<json::Value> update_scene_properties(json::Value& document,
                                                          const ProjectState& project,
                                                          const json::Value& arguments);

// Stores a number given in interface units under `key` of a layout's values
// as value / divisor (the value itself for a divisor of 1), leaving an
// equal stored number as it is written.
[[nodiscard]] Result<void> write_ratio_value(std::string_view key, const json::Value& value,
                                             double divisor, json::Value& values);

} // namespace kesmo::project
