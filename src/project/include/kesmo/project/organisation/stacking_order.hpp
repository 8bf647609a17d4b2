#pragma once

// Moving elements within the element tree of one layer: one element to a
// place in the stacking order of its own or another parent, or a dragged
// selection next to or into a target.

#include <cstdint>
#include <span>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

// Moves one element under `parent_id` (0 the layer root, missing the
// current parent) to the position `order` ("back", "front", "forward",
// "backward") or `index` gives (else the front). Result: the element's
// reference with `changed`. Fails, before any change, with locate_element's
// messages, "A group cannot move into itself or a descendant", "Destination
// must be a group", "Invalid stacking order" or "Index exceeds the
// destination stack" (also for an order that would land past the end).
[[nodiscard]] Result<json::Value>
move_element_in_stack(json::Value& layer, const json::Value& arguments, std::int64_t element_id,
                      std::int64_t scene_id, LayerKind layer_kind);

// Drops the dragged elements "above", "below", "inside" or as the
// "last_child" of `target_id` (0 the layer root), keeping their document
// order. Result {changed, elements}. Fails with "Missing drop target",
// "Missing drop position", "Invalid drop position", "The destination must
// be a group" and the messages of locate_element and move_element_in_stack;
// a failure after some moves leaves `layer` half changed, for the caller to
// drop.
[[nodiscard]] Result<json::Value> drag_elements(json::Value& layer,
                                                std::span<const std::int64_t> dragged,
                                                std::int64_t scene_id, LayerKind layer_kind,
                                                const json::Value& arguments);

} // namespace kesmo::project
