#pragma once

// Where an element's border box lands in its container once transformed:
// each corner through the transform, and the box around the corners.

#include <kesmo/json/json.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>

namespace kesmo::project {

// A rectangle in container pixels.
struct VisualBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// What places a point of an element's border box in its parent: the
// element's pixel box (left and top from the parent's top left corner), its
// border width, the parent's border width (the parent's content starts
// inside it) and the `transform` values (nullptr or no object: none).
struct CornerGeometry {
    PixelRect box;
    double border = 0;
    double parent_border = 0;
    const json::Value* transform = nullptr;
};

struct CornerPoint {
    double x = 0;
    double y = 0;
};

// A point of the border box (from its top left corner) in the parent's
// space: scaled, skewed (y first) and turned about the transform origin,
// the 3D turns seen without perspective, then translated. Missing or
// non-finite transform members take their defaults.
[[nodiscard]] CornerPoint transform_corner(const CornerGeometry& geometry, double x, double y);

// The box an element covers once transformed: its pixel rectangle (from
// `path` in the container), grown by the border (2 x `border.width` when
// `border.style` is a non-zero integer; 2 when that width is no finite
// number), placed by its pin, transformed by `transform` (else
// `transform2d`) about its origin (translate, rotateX, rotateY, rotate,
// skewX, skewY, scale, in that order, seen without perspective), and moved
// by the offset on both axes. `values` is an element or its values of one
// layout. Corners that are not finite are left out.
[[nodiscard]] VisualBounds element_visual_bounds(const json::Value& values, PixelSize container,
                                                 double offset);

} // namespace kesmo::project
