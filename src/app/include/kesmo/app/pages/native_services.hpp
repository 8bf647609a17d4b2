#pragma once

// The pages' commands that reach the desktop rather than the document: the
// text pasteboard, and the colour and pixel conversions of the screen
// colour sampler and the web view snapshots.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <kesmo/app/pages/dispatch.hpp>

namespace kesmo::app {

// read_text_clipboard: "available", "paste" or "plain".
[[nodiscard]] Result<json::Value> read_text_clipboard_body(CommandCall& call);

// "#rrggbb" of sRGB components: each clamped to [0, 1], times 255, rounded
// half away from zero.
[[nodiscard]] std::string srgb_color_text(double red, double green, double blue);

// Straight colour from premultiplied R, G, B, A pixels, in place: a pixel
// whose alpha is neither 0 nor 255 has each colour divided by it, rounded.
void unpremultiply_rgba(std::span<std::uint8_t> pixels);

} // namespace kesmo::app
