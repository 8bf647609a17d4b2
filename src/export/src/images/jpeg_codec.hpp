#pragma once

// JPEG decoding and encoding with libjpeg-turbo.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bitmap.hpp"

namespace kesmo::html_export::images {

struct DecodedJpeg {
    // Grey or RGB, 8 bits, as stored (the EXIF orientation not applied).
    Bitmap bitmap;
    std::vector<std::uint8_t> icc_profile;
};

// None for damaged or truncated data (any corrupt-data warning counts), for
// images with other than 1 or 3 components, and for too large images.
[[nodiscard]] std::optional<DecodedJpeg> decode_jpeg(std::span<const std::uint8_t> jpeg);

// A baseline JPEG with optimised Huffman tables, carrying the profile when
// one is given. The bitmap must be 8-bit grey or RGB.
[[nodiscard]] std::optional<std::vector<std::uint8_t>>
encode_jpeg(const Bitmap& bitmap, int quality, std::span<const std::uint8_t> icc_profile);

// The pixels as shown: an EXIF orientation (1 to 8) applied.
[[nodiscard]] Bitmap apply_orientation(const Bitmap& stored, int orientation);

} // namespace kesmo::html_export::images
