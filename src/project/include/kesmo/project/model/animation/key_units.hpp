#pragma once

// Converting the numbers of a copied keyframe track between pixels and
// percentages, for keys that land on a layout animating the channel in the
// other unit. Percentages are fractions of the reference length (0.5 for
// half), so the two directions are a multiplication and a division.

#include <cstdint>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>

namespace kesmo::project {

// Converts a track in place to the destination unit. The reference length
// is the parent's width or height for box and crop channels, and comes from
// the element's own box (`values.path` measured against the parent) for
// corner radii and clip shapes. Every present `value`, `valueMinus` and
// `value_minus` of the keys has its `val` scaled, then `unit` becomes the
// destination unit; equal units change nothing. On failure the track is
// left as it was.
//
// Fails with "Expected string unit", "Incompatible keyframe units" (any
// pair other than px and %), "Invalid keyframe unit conversion" (a channel
// without a reference length), "Parent has zero size" (converting to
// percent against a zero length), "Missing copied keyframes", "Invalid
// keyframe measurement" (a value without a numeric `val`) and "Keyframe
// value out of range" (a result that is not a finite number).
[[nodiscard]] Result<void> convert_key_units(json::Value& track, std::int64_t code,
                                             std::string_view destination_unit, PixelSize reference,
                                             const json::Value& values);

} // namespace kesmo::project
