#pragma once

// The pages' commands that reach the desktop rather than the document: the
// text pasteboard and the colour text of the screen colour sampler.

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

} // namespace kesmo::app
