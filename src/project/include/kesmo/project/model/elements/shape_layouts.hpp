#pragma once

// How large a shape is in each of its responsive layouts. The stage page
// draws AutoShapes and freeforms itself; before it can send back an
// outline per layout (for a conversion to a freeform, or for a motion
// path), it asks here for the size to draw at. Everything here only reads.

#include <cstdint>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

// One layout of an element: its pair and its `values` (null when the
// entry has none).
struct LayoutValuesItem {
    LayoutPair layout;
    const json::Value* values = nullptr;
};

// Each `respProps` entry of the element in stored order; an element
// without a `respProps` array stands in for its own values in the base
// layout.
[[nodiscard]] std::vector<LayoutValuesItem> layout_values_list(const json::Value& element);

// Whether a record's `inherit` list holds the width (4) or height (5) slot.
[[nodiscard]] bool overrides_size(const json::Value& record);

// A shape's layout measured in pixels (finite, never negative).
struct ShapeLayout {
    json::Value values; // a copy of the layout's values
    LayoutPair layout;
    double width = 0;
    double height = 0;
};

struct ShapeLayouts {
    std::int64_t type = 0; // 9 AutoShape, 11 freeform
    std::vector<ShapeLayout> layouts;
};

// The layouts of an AutoShape or freeform of a layer (0 the scene's own, 1
// the across-scene layer), boxes as stored. Messages: "No across layer",
// "Unknown scene", "Unknown scene layer", "Choose a freeform or AutoShape",
// "Missing shape parent", "Missing parent group", "Missing layout
// dimensions", "Invalid shape dimensions".
[[nodiscard]] Result<ShapeLayouts> read_shape_layouts(const json::Value& document,
                                                      std::int64_t scene_id,
                                                      std::int64_t element_id, std::int64_t layer);

// The layouts of an unlocked AutoShape the user is about to convert:
// [{layout: [h, v], width, height, shape, adjustments, inherited}], in
// `respProps` order. A breakpoint layout is `inherited` unless its values or
// the shape's animation in that layout (in any timeline of the scene) list
// the width or height slot. Messages: "Select an unlocked AutoShape",
// "Unknown scene", "Missing shape parent", "Missing parent group", "Select
// an AutoShape", "Missing layout dimensions", "Invalid shape dimensions",
// and those of reading the manifest.
[[nodiscard]] Result<json::Value> list_shape_layouts(const ProjectState& project,
                                                     std::int64_t scene_id, std::int64_t element_id,
                                                     LayerKind layer);

// The layouts of a shape chosen as a motion-path source: for an AutoShape
// [{layout, width, height, shape, adjustments}], for a freeform [] (the
// page reads its path itself). Messages of read_shape_layouts and of
// reading the manifest.
[[nodiscard]] Result<json::Value> list_motion_path_source(const ProjectState& project,
                                                          std::int64_t scene_id,
                                                          std::int64_t element_id,
                                                          std::int64_t layer);

} // namespace kesmo::project
