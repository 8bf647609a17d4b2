#pragma once

// Motion paths drawn out as freeform shapes. A motion path's anchors are
// stored relative to the element's anchor; the page gets them in stage
// pixels, turns each into a freeform outline, and sends the outlines back
// to be inserted as new elements.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// The point of the element with the id below the node about which its
// transforms apply (its box, pin and border resolved in each container on
// the way down, plus its origin, 0.5 of each side by default), in the
// coordinates of the node's parent moved by the offset; nothing when no
// element below the node has the id.
[[nodiscard]] std::optional<StagePoint> element_anchor(const json::Value& node,
                                                       std::int64_t element_id, LayoutPair layout,
                                                       PixelSize parent, StagePoint offset);

// For each selected element (id, layer 0 or 1) with a motion path of at
// least two anchors over two distinct key times in the layout, in order:
// its anchors in stage pixels as [x, y, x1, y1, x2, y2] followed by 1 for a
// subpath start or else 2 for a subpath end. Messages: "Unknown scene",
// "Unknown timeline", "Unknown scene layer", "Missing motion source",
// "Invalid motion point".
[[nodiscard]] Result<json::Value>
list_motion_shape_paths(const json::Value& document, LayoutPair layout, std::int64_t scene_id,
                        std::int64_t timeline_id, std::span<const ElementReference> selection);

// The same on the project's document in its current layout, also failing
// with the messages of reading the manifest.
[[nodiscard]] Result<json::Value>
list_motion_shape_paths(const Project& project, std::int64_t scene_id, std::int64_t timeline_id,
                        std::span<const ElementReference> selection);

struct MotionShapes {
    std::int64_t scene_id = 0;
    std::int64_t timeline_id = 0;
    std::span<const ElementReference> selection;
    // One {x, y, width, height, path} per entry of list_motion_shape_paths.
    const json::Value& shapes;
};

// Inserts one freeform per motion path into the scene's own layer, in one
// edit; the result is the new ids in order. Messages: those of
// list_motion_shape_paths, "The motion paths changed", "Missing new shape
// ID", and those of inserting an element.
[[nodiscard]] Result<EditOutcome<std::vector<std::int64_t>>>
create_motion_shapes(const Project& project, const MotionShapes& request);

} // namespace kesmo::project
