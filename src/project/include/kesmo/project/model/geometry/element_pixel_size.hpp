#pragma once

// Elements measured in pixels for one responsive layout, and the breakpoint
// a pixel size selects. Only reads the document.

#include <cstdint>
#include <optional>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// The `values` of the element's `respProps` entry for exactly that layout,
// else of the first base-layout (0, 0) entry (ids read with layout_ids);
// nullptr otherwise.
[[nodiscard]] const json::Value* layout_values(const json::Value& element, LayoutPair layout);

// The border width in pixels: 0 without a non-zero integer `border.style`,
// else `border.width` when it is a number, else 1.
[[nodiscard]] double border_width(const json::Value* values);

// The element's rectangle inside a container: the box of `values.path` in
// pixels (element_rect_pixels), its position measured from the top left
// corner whatever the pin corner, the border counted on the far sides.
// Fails with "Both dimensions are automatic".
[[nodiscard]] Result<PixelRect> element_pixel_size(const json::Value* values, PixelSize container);

// The pixel size in a layout of the element with that id below the node
// (each container on the way resolving its own box); nothing when no
// element below the node has that id.
[[nodiscard]] Result<std::optional<PixelSize>> find_element_pixel_size(const json::Value& node,
                                                                       std::int64_t id,
                                                                       PixelSize container,
                                                                       LayoutPair layout);

// The id of the breakpoint of `layoutBreakpoints` list "h" or "v" that a size
// selects (breakpoint_covering of the whole pixels); 0 when none or when the
// list does not decode.
[[nodiscard]] std::int64_t breakpoint_for_size(const json::Value& layout_breakpoints,
                                               std::string_view axis, double size);

} // namespace kesmo::project
