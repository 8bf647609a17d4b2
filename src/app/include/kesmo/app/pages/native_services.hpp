#pragma once

// The pages' commands that reach the desktop rather than the document: the
// text pasteboard, and the colour and pixel conversions of the screen
// colour sampler and the web view snapshots.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <kesmo/app/pages/dispatch.hpp>
#include <kesmo/app/platform/platform.hpp>

namespace kesmo::app {

// read_text_clipboard: "available", "paste" or "plain".
[[nodiscard]] Result<json::Value> read_text_clipboard_body(CommandCall& call);

// read_canvas_clipboard: what another program put on the pasteboard for
// the stage of the document window's scene: null (nothing, or the editor's
// own copy), the text to paste, or {"files": true}. "Editor closed", the
// route's error, "The displayed scene changed" or the reader's.
[[nodiscard]] Result<json::Value> read_canvas_clipboard_body(CommandCall& call);

// "#rrggbb" of sRGB components: each clamped to [0, 1], times 255, rounded
// half away from zero.
[[nodiscard]] std::string srgb_color_text(double red, double green, double blue);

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
