#pragma once

#include <optional>

#include <kesmo/export/records.hpp>

#include "bitmap.hpp"

namespace kesmo::html_export::images {

// The bitmap resampled to the size with a three-lobe Lanczos filter, colour
// weighted by alpha; same channels and depth. None when the scaler refuses.
[[nodiscard]] std::optional<Bitmap> resize_bitmap(const Bitmap& source, ImageSize size);

} // namespace kesmo::html_export::images
