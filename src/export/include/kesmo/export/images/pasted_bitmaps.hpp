#pragma once

// Bitmaps another program put on the pasteboard, decoded from PNG or TIFF
// and encoded again as an image file the project can hold.

#include <cstdint>
#include <span>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/export/images/png_images.hpp>

namespace kesmo::html_export {

struct PastedBitmap {
    RgbaImage image;
    // The source had an alpha channel (an alpha colour type or a
    // transparency chunk), whatever its pixels hold.
    bool alpha = false;
};

// Fails as the PNG decoder does; 16-bit samples keep their high byte.
[[nodiscard]] Result<PastedBitmap> decode_pasted_png(std::span<const std::uint8_t> png);

// Fails with "Cannot read the clipboard image" for data libtiff cannot read.
[[nodiscard]] Result<PastedBitmap> decode_pasted_tiff(std::span<const std::uint8_t> tiff);

struct EncodedBitmap {
    std::vector<std::uint8_t> bytes;
    bool png = false;
};

// PNG with an alpha channel, otherwise 8-bit RGB JPEG at quality 75.
[[nodiscard]] Result<EncodedBitmap> encode_pasted_bitmap(const PastedBitmap& bitmap);

} // namespace kesmo::html_export
