#pragma once

#include <span>

#include <kesmo/error.hpp>

#include "bitmap.hpp"

namespace kesmo::html_export::images {

// The pixels of a PNG: palettes and low bit depths expanded, transparency as
// an alpha channel, 8 or 16 bits per sample exactly as stored (no gamma or
// colour handling). Fails for damaged or truncated data with "Cannot decode
// the PNG: " and libpng's reason, with "The image has 50,000,001 pixels or
// more", or when memory runs out.
[[nodiscard]] Result<Bitmap> decode_png(std::span<const std::uint8_t> png);

} // namespace kesmo::html_export::images
