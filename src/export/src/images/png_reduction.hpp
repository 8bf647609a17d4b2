#pragma once

// The smallest lossless PNG pixel format for a bitmap: 16 bits down to 8 when
// no sample needs more, alpha dropped when opaque or replaced by a colour key,
// grey for colourless images, palettes of up to 256 colours, and bit depths
// below 8 where the values allow. Every pixel decodes back to exactly what it
// was, transparent pixels' colours included.

#include <cstdint>
#include <vector>

#include "bitmap.hpp"

namespace kesmo::html_export::images {

// PNG colour types.
enum class PngColour : std::uint8_t { grey = 0, rgb = 2, palette = 3, grey_alpha = 4, rgba = 6 };

// A colour profile stays valid only for its own class of image; `exact`
// keeps the bitmap's own channels and depth.
enum class ColourClass { any, grey, colour, exact };

struct PngImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bit_depth = 8;
    PngColour colour = PngColour::rgb;
    // RGB triples.
    std::vector<std::uint8_t> palette;
    // The tRNS payload: palette alphas or the colour key.
    std::vector<std::uint8_t> transparency;
    // Packed rows without filter bytes.
    std::vector<std::uint8_t> rows;
    std::size_t row_bytes = 0;
    // The byte distance the filters compare (at least 1).
    std::size_t filter_distance = 1;
};

[[nodiscard]] PngImage reduce_colours(const Bitmap& bitmap, ColourClass colour_class);

} // namespace kesmo::html_export::images
