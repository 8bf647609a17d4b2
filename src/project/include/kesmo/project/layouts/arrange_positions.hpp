#pragma once

// Lining elements up along one axis: align, distribute and space, among
// the elements themselves or inside their parent. The work is done layout
// by layout on working copies of the elements, measuring each one's
// transformed outline, and every move goes back into the element's own
// units and pinned corner.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// What the elements are arranged against.
enum class ArrangeAgainst : std::uint8_t {
    Elements, // the reference element's outline (align) or the outer elements
    Parent,   // the parent's box, from 0 to its size
};

// Whether moved positions become a fraction of the parent plus a pixel
// translation, so that the arrangement survives the parent being resized.
enum class FlexibleLayout : bool { Off, On };

// Arranges the working copies (the selected elements in selection order,
// changed in place) for one of "align_left", "align_center",
// "align_right", "align_top", "align_middle", "align_bottom",
// "distribute_left_edge", "distribute_horizontal_center",
// "distribute_right_edge", "distribute_top_edge",
// "distribute_vertical_center", "distribute_bottom_edge",
// "space_horizontally" and "space_vertically". The layouts are those of
// `sizes` (the containers' sizes per layout): with the base layout current
// all of them, a breakpoint layout keeping what its `inherit` sets apart
// (a flexible position and its translation only together), else the
// current one alone, which then marks what it changed in
// `inherit`. A position or translation equal in value to the stored one
// is left as written. `reference` is the reference element's place among
// the copies; `parent` supplies the border the outlines sit inside.
// Messages: "Unknown alignment", "Unknown distribution", "Unsupported
// arrangement", "Element layouts do not match", "Parent has zero size",
// "Arrangement produced a non-finite value", "Malformed element geometry"
// (a `path` or transform that is no object) and "Invalid inheritance
// flags". A failure may leave the copies half changed.
[[nodiscard]] Result<void> arrange_positions(std::span<json::Value> elements,
                                             const ContainerSizes& sizes,
                                             std::string_view operation, ArrangeAgainst against,
                                             std::size_t reference, FlexibleLayout flexible,
                                             LayoutPair current, const json::Value& parent);

// Shared by the arrangements: the message of a computed number that is not
// finite (nothing of the kind is ever written).
inline constexpr std::string_view non_finite_arrangement_message =
    "Arrangement produced a non-finite value";

} // namespace kesmo::project
