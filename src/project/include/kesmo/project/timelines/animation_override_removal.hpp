#pragma once

// "Remove Animation Override" of the timeline pane: a breakpoint layout
// (or, from the base layout, every breakpoint layout) goes back to the base
// layout's animation of an element or the scene, for one channel, one
// effect, the playback list or everything it overrides.

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Arguments: `scene_id`, `timeline_id`, `element_id`, `layer` ("main", the
// default, "across" or "scene") and `target`: {property: channel name},
// {effect: id}, {playback: true} or {all: true}. Left and right, and top and
// bottom, go back together. A restored channel that no layout animates
// takes the base layout's static value back unless the layout keeps its
// own (its slot in the values' `inherit`). Gives {keys: [], items: [],
// changed}; a change never shortens the duration. Messages: "Expected
// integer <key>", "Unknown object ID", "Invalid timeline layer", "A
// selected element no longer exists", "A selected element or parent is
// locked", "Unknown keyframe channel", "Choose the animation override to
// remove", "Missing parent", "Missing parent group" and "Missing animation
// layouts".
[[nodiscard]] Result<json::Value> remove_animation_override(json::Value& document,
                                                            const json::Value& arguments);

} // namespace kesmo::project
