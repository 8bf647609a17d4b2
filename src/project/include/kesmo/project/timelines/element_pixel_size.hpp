#pragma once

// Elements measured in pixels for one responsive layout, and the breakpoint
// a pixel size selects. Only reads the document.

#include <cstdint>
#include <optional>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/project/json.hpp>

namespace kesmo::project {

struct PixelRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

struct PixelSize {
    double width = 0;
    double height = 0;
};

// The `values` of the element's `respProps` entry for exactly that layout,
// else of the first base-layout (0, 0) entry; nullptr otherwise.
[[nodiscard]] const json::Value* layout_values(const json::Value& element, std::int64_t horizontal,
                                               std::int64_t vertical);

// The border width in pixels: 0 without a non-zero integer `border.style`,
// else `border.width` when it is a number, else 1.
[[nodiscard]] double border_width(const json::Value* values);

// The element's rectangle inside a container, from `values.path` with its
// unit codes (0 px, 1 fraction of the container, 2 automatic) and pin
// corner. Fails with "Both dimensions are automatic".
[[nodiscard]] Result<PixelRect> element_pixel_size(const json::Value* values,
                                                   double container_width, double container_height);

// The pixel size in a layout of the element with that id below the node
// (each container on the way resolving its own box); nothing when no
// element below the node has that id.
[[nodiscard]] Result<std::optional<PixelSize>>
find_element_pixel_size(const json::Value& node, std::int64_t id, double container_width,
                        double container_height, std::int64_t horizontal, std::int64_t vertical);

// The id of the breakpoint of `layoutBreakpoints` list "h" or "v" that a size
// selects: the last entry whose value is at most the size; 0 when none.
[[nodiscard]] std::int64_t breakpoint_for_size(const json::Value& layout_breakpoints,
                                               std::string_view axis, double size);

struct LayoutIds {
    std::int64_t horizontal = 0;
    std::int64_t vertical = 0;

    friend bool operator==(const LayoutIds&, const LayoutIds&) = default;
};

// (`hCurrentId`, `vCurrentId`) when `responsiveMode` is true (an id that is
// not an integer counts as 0), else the base layout (0, 0).
[[nodiscard]] LayoutIds document_current_layout(const json::Value& layout_breakpoints);

} // namespace kesmo::project
