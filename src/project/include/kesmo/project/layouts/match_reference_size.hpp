#pragma once

// Giving an element the width, the height or both of a reference element,
// written back in the element's own units.

#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// Resizes the element (a working copy, changed in place) to the reference
// size in pixels for "same_width", "same_height" or "same_size": with the
// base layout current in every layout, a breakpoint layout keeping a side
// its `inherit` sets apart (slots 4 width, 5 height); else in the current
// layout alone, which then lists the sides it changed. Each layout is
// measured in its container of `sizes` (else the base layout's); a side is
// written in its unit (a fraction of the container for percent, the aspect
// ratio for automatic) unless it already holds that value, and a written
// height drops the stored minimum text height. Messages: "Missing element
// layouts", "Missing parent layout", "Parent has zero size", "Arrangement
// produced a non-finite value", "Malformed element geometry" and "Invalid
// inheritance flags".
[[nodiscard]] Result<void> match_reference_size(json::Value& element, const ContainerSizes& sizes,
                                                LayoutPair current, std::string_view operation,
                                                PixelSize reference);

} // namespace kesmo::project
