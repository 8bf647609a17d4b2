#pragma once

// Element boxes in pixels. Every layout of an element keeps its box in the
// `path` member of the layout's `values`: `l`, `t`, `w`, `h` with the unit
// codes `unitX`, `unitY`, `unitW`, `unitH` (0 pixels, 1 percent stored as a
// fraction of the parent's extent, 2 automatic: the stored number is the
// aspect ratio width / height and the side follows from the other one; any
// other code counts as pixels). No rounding anywhere.

#include <array>
#include <cstdint>
#include <map>

#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

struct PixelSize {
    double width = 0;
    double height = 0;
    friend constexpr bool operator==(const PixelSize&, const PixelSize&) = default;
};

// A point in stage pixels.
struct StagePoint {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const StagePoint&, const StagePoint&) = default;
};

struct PixelRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The size of an element's container (the stage or its group) per layout.
using ContainerSizes = std::map<LayoutPair, PixelSize>;

// The container size of a layout: its own entry, else that of the base
// layout (0, 0), else 0 x 0.
[[nodiscard]] PixelSize container_size_in(const ContainerSizes& sizes, LayoutPair layout);

// Unit codes of a box.
namespace unit_code {
inline constexpr std::int64_t pixels = 0;
inline constexpr std::int64_t percent = 1;
inline constexpr std::int64_t automatic = 2;
} // namespace unit_code

// The unit codes `unitX`, `unitY`, `unitW`, `unitH` of a path, in that
// order; each 0 when missing or not an integer text (1.0 reads as 0).
[[nodiscard]] std::array<std::int64_t, 4> element_rect_units(const json::Value& path);

// The box of a path in pixels within a parent of the given size. Lengths
// that are missing, not numbers or not finite read as 0; a percent length is
// multiplied by the parent's width (`l`, `w`) or height (`t`, `h`); an
// automatic width is the stored factor times the height, then an automatic
// height is the width divided by the stored factor (0 when that is 0).
[[nodiscard]] PixelRect element_rect_pixels(const json::Value& path, PixelSize parent);

// Drops a stored minimum text height: removes `minHeight` from the values'
// `text` object when `text` is an object.
void take_text_min_height(json::Value& values);

} // namespace kesmo::project
