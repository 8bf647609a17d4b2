#pragma once

// The pixels of web view snapshots: cairo's premultiplied words made the
// straight RGBA rows a snapshot answers, with the sRGB profile.

#include <cstdint>
#include <span>
#include <string>

#include <kesmo/app/platform/platform.hpp>
#include <kesmo/error.hpp>

namespace kesmo::app {

// Straight colour from premultiplied R, G, B, A pixels, in place: a pixel
// whose alpha is neither 0 nor 255 has each colour divided by it, rounded.
void unpremultiply_rgba(std::span<std::uint8_t> pixels);

// The ICC profile of sRGB, made once.
[[nodiscard]] const std::string& srgb_icc_profile();

// A snapshot from width x height premultiplied 32-bit ARGB words (cairo's
// image layout: `stride` bytes per row, native byte order): straight R, G, B,
// A rows without padding and the sRGB profile. "Unexpected snapshot bitmap
// layout" when the rows cannot hold the pixels.
[[nodiscard]] Result<SnapshotBitmap> snapshot_from_argb32(std::span<const std::uint8_t> data,
                                                          std::size_t stride, std::uint32_t width,
                                                          std::uint32_t height);

} // namespace kesmo::app
