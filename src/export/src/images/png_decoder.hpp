#pragma once

#include <optional>
#include <span>

#include "bitmap.hpp"

namespace kesmo::html_export::images {

// The pixels of a PNG: palettes and low bit depths expanded, transparency as
// an alpha channel, 8 or 16 bits per sample exactly as stored (no gamma or
// colour handling). None for damaged, truncated or too large images.
[[nodiscard]] std::optional<Bitmap> decode_png(std::span<const std::uint8_t> png);

} // namespace kesmo::html_export::images
