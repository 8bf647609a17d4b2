#pragma once

// The background fill in the form the inspector and the assistant tools
// show, since the stored form splits it over parallel lists and codes.

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The interface fill object of a stored `background` (anything that is not
// an object reads as an empty one). Members, with the defaults that stand in
// for missing or malformed stored members:
//   fill             label of fillStyle ("none", "solid", "gradient", "image"), default "none"
//   color            colour text of solidColor, default "#2f6fdb"
//   gradient_type    label of gradientType ("linear", "radial"), default "linear"
//   linear_angle     linearGradientAngle as a floating-point number, default 0
//   radial_origin_x  radialOriginX x 100 as a floating-point number, default 50
//   radial_origin_y  radialOriginY x 100 likewise, default 50
//   radial_size      label of radialSizeParam, default "farthest_corner"
//   radial_shape     label of radialShape, default "ellipse"
//   gradient_stops   [{offset: factor x 100, color: colour text}], pairing
//                    gradientStopFactors with gradientStopColors up to the
//                    shorter of the two
//   image_resource_id  imageResourceId when an integer above 0, else 0
//   image_fill       label of imageFillType, default "stretch"
// A label index past its list reads as null, and so does a percentage too
// large for a finite number. Never fails; changes nothing.
[[nodiscard]] json::Value read_fill(const json::Value& background);

} // namespace kesmo::project
