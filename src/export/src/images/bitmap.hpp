#pragma once

// Decoded pixels as the image reduction passes them between its codecs.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kesmo::html_export::images {

struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
    std::uint8_t channels = 0;
    // Bits per sample, 8 or 16; 16-bit samples are stored big-endian.
    std::uint8_t depth = 8;
    std::vector<std::uint8_t> samples;

    [[nodiscard]] std::size_t bytes_per_pixel() const {
        return std::size_t(channels) * (depth / 8);
    }
    [[nodiscard]] std::size_t row_bytes() const { return std::size_t(width) * bytes_per_pixel(); }
    [[nodiscard]] bool has_alpha() const { return channels == 2 || channels == 4; }
    [[nodiscard]] bool is_grey() const { return channels <= 2; }
};

// Images at or above this many pixels are never decoded.
inline constexpr std::uint64_t pixel_limit = 50'000'001;

} // namespace kesmo::html_export::images
