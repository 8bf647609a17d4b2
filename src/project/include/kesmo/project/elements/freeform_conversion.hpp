#pragma once

// Turning an AutoShape into a freeform in place, so that its outline can be
// edited point by point. The stage page draws the outline of every layout
// (at the sizes list_shape_layouts gives) and sends the paths back; the
// element keeps its place and its other properties but takes a new id, and
// everything that named the old id follows it.

#include <cstdint>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

struct FreeformConversion {
    std::int64_t scene_id = 0;
    std::int64_t element_id = 0;
    LayerKind layer = LayerKind::Main;
    // One path {points, path_width, path_height} per layout, in the order
    // list_shape_layouts gives.
    const json::Value& paths;
};

// Converts the AutoShape; the result is its new id. An inherited breakpoint
// layout takes the base layout's path; any other layout takes its own and
// marks the shape-path slot (60) as its own. Messages: those of
// list_shape_layouts ("Select an unlocked AutoShape", "Select an
// AutoShape", ...), "Missing base shape", "The shape layouts changed",
// "Unknown scene", "No available object IDs", "Missing shape", "The path
// dimensions changed", "Missing inheritance flags", "The shape did not
// change", and those of writing a freeform path ("A path needs at least two
// points", "Expected a boolean", ...).
[[nodiscard]] Result<EditOutcome<std::int64_t>>
convert_to_freeform(const Project& project, const FreeformConversion& request);

// Repointing references from one element reference (an id, or [id] for the
// across-scene layer) to another, in place.
// Every `action_data` whose `element_id` is the old reference; the inside
// of such an `action_data` is not searched further.
void rename_action_targets(json::Value& value, const json::Value& from, const json::Value& to);
// Every item of an `animations` array whose `element_id` is the old one.
void rename_animation_targets(json::Value& value, const json::Value& from, const json::Value& to);
// Both, on a layer root: its actions anywhere, its animations in `timelines`.
void rename_layer_targets(const json::Value& from, const json::Value& to, json::Value& root);

} // namespace kesmo::project
