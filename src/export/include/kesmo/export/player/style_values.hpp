#pragma once

// The short forms in which the player document writes lengths and colours:
// numbers as texts with a unit letter ("50%", "150a") and colours as four
// numbers. Element styles and keyframe values share them, so the runtime
// reads one form for both.

#include <string>

#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// The number with at most six significant digits (decimals: 5 minus the
// floor of its decimal logarithm, 0 to 15, rounded from its exact value,
// ties to even), trailing zeros and point dropped, then the suffix. Zero,
// and whatever rounds to zero, is "0" with the suffix, never "-0" or "0.0".
[[nodiscard]] std::string format_style_number(char suffix, double number);

// A stored fraction (0.5 is half) as the percent text of its hundredfold
// ("50%"); a member that is no finite number counts as 0.
[[nodiscard]] json::Value percent_text(const json::Value* fraction);

// A stored width-to-height ratio as its auto text (1.5 gives "150a").
[[nodiscard]] json::Value auto_text(const json::Value* ratio);

// The colour of a member holding 0xAARRGGBB as an integer: [red, green,
// blue, alpha], each 0 to 255; four zeros when the member is missing or no
// integer (a text, a fraction).
[[nodiscard]] json::Array color_components(const json::Value* colour);

// The same four integers appended one by one.
void append_color_components(json::Array& out, const json::Value* colour);

} // namespace kesmo::html_export
