#pragma once

// The lossless PNG encoder behind the export's PNG optimiser: the smallest
// pixel format (png_reduction), a choice of row filters, and libdeflate for
// the image data.

#include <cstdint>
#include <span>
#include <vector>

#include <kesmo/error.hpp>

#include "bitmap.hpp"
#include "png_reduction.hpp"

namespace kesmo::html_export::images {

enum class PngEffort {
    // Adaptive filters at libdeflate's fastest level: pictures made often,
    // such as the welcome thumbnails.
    fast,
    // The better of no filters and adaptive filters, at a middle level.
    quick,
    // The best of three filter strategies at libdeflate's strongest level.
    thorough,
};

// A chunk copied into the new PNG as it stands (its CRC already checked).
struct CarriedChunk {
    std::span<const std::uint8_t> whole;
    bool after_image_data = false;
};

// The whole iCCP chunk (length, type, data, CRC) of an ICC profile, for
// `carried`. Fails for an empty profile.
[[nodiscard]] Result<std::vector<std::uint8_t>> iccp_chunk(std::span<const std::uint8_t> profile);

// Fails for an empty bitmap or one wider or higher than 2^31 - 1 pixels, or
// when compression or memory fails.
[[nodiscard]] Result<std::vector<std::uint8_t>> encode_png(const Bitmap& bitmap,
                                                           std::span<const CarriedChunk> carried,
                                                           ColourClass colour_class,
                                                           PngEffort effort);

} // namespace kesmo::html_export::images
