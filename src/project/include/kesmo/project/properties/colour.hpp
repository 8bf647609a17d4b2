#pragma once

// Colours of element properties. The document stores a colour as a signed
// 32-bit integer holding 0xAARRGGBB (opaque white is -1); the pages and the
// assistant tools see it as "#rrggbb" when it is opaque, else "#aarrggbb".

#include <cstdint>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The message of a colour text that is not "#RRGGBB" or "#AARRGGBB".
inline constexpr std::string_view colour_text_message = "Expected #RRGGBB or #AARRGGBB";

// "#" and six lower-case hexadecimal digits (red, green, blue) when the alpha
// byte is 0xff, else "#" and eight (alpha, red, green, blue).
[[nodiscard]] std::string colour_text(std::uint32_t argb);

// The text of a stored colour: an integer gives the colour of its low 32
// bits; any other value (a text, a fraction, null) gives "#00000000".
[[nodiscard]] std::string colour_text(const json::Value& stored);

// The stored colour of "#RRGGBB" (opaque) or "#AARRGGBB", digits of either
// case, as the signed integer the document holds ("#ffffff" is -1). Fails
// with colour_text_message.
[[nodiscard]] Result<std::int32_t> colour_from_text(std::string_view text);

} // namespace kesmo::project
