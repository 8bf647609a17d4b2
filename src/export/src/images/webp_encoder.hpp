#pragma once

#include <cstdint>
#include <vector>

#include <kesmo/error.hpp>

#include "bitmap.hpp"

namespace kesmo::html_export::images {

enum class WebpCompression { lossless, lossy };

// A simple WebP (one VP8 or VP8L chunk) of an 8-bit bitmap, starting from
// libwebp's default preset at quality 75: lossless with 75 as effort, or
// lossy at `quality` (1 to 100) with sharp RGB to YUV conversion. Fails for
// other than 8-bit bitmaps of 1 to 16383 pixels a side, and with "Cannot
// encode the WebP: " and libwebp's reason.
[[nodiscard]] Result<std::vector<std::uint8_t>>
encode_webp(const Bitmap& bitmap, WebpCompression compression, int quality);

} // namespace kesmo::html_export::images
