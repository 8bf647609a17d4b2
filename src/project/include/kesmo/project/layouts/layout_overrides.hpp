#pragma once

// Taking a scene or some elements back to the base layout in the current
// layout (in all of them while responsive mode is off). Only entries linked
// to the base through a non-empty `inherit` are reset, so deliberate
// per-layout values survive; animation items follow the base's set.

#include <cstdint>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// {scene_id, element_ids (optional), layer ("main" when missing or no
// text)}. Without `element_ids` the scene itself is reset and the result is
// {scene_id, name, changed}; with them every listed element and everything
// inside a listed group, giving {elements: [{scene_id, layer, element_id,
// name}] by ascending id, changed}. The scene's timelines follow in both
// cases. Messages: "Missing scene ID", "Unknown scene", "Unknown scene layer"
// (a layer other than "main" and "across", or "across" in a document
// without an across-scene layer), "Choose distinct elements", "Invalid
// element ID", "The selected element is locked" (also below a locked
// element), "Unknown element", and the id list reader's.
[[nodiscard]] Result<json::Value> remove_layout_overrides(json::Value& document,
                                                          const json::Value& arguments);

// Replaces the `values` of every linked entry of the record's `respProps`
// in the target layout (every entry but the base ones when the target is
// (0, 0)) with a copy of the base entry's `values` (null when it has none).
// Gives whether an entry changed; false without a base entry.
bool reset_layout_values(json::Value& record, LayoutPair target);

// Whether an `animations` item animates the element: its `element_id` is
// the id on layer "main", or [id] on layer "across".
[[nodiscard]] bool animation_targets_element(std::string_view layer, const json::Value& item,
                                             std::int64_t element_id);

} // namespace kesmo::project
