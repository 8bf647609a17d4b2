#pragma once

// Colour texts for the pages and tools, stored colours for the file. Stored:
// the bits 0xAARRGGBB in an int32 (opaque white is -1). Shown: "#rrggbb"
// when opaque, else "#aarrggbb".

#include <cstdint>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The message of a colour text that is not "#RRGGBB" or "#AARRGGBB".
inline constexpr std::string_view colour_text_message = "Expected #RRGGBB or #AARRGGBB";

// Lower-case hex: "#rrggbb" for alpha 0xff, else "#aarrggbb".
[[nodiscard]] std::string colour_text(std::uint32_t argb);

// The text of a stored colour: an integer gives the colour of its low 32
// bits; any other value (a text, a fraction, null) gives "#00000000".
[[nodiscard]] std::string colour_text(const json::Value& stored);

// The stored colour of "#RRGGBB" (opaque) or "#AARRGGBB", digits of either
// case, as the signed integer the document holds ("#ffffff" is -1). Fails
// with colour_text_message.
[[nodiscard]] Result<std::int32_t> colour_from_text(std::string_view text);

} // namespace kesmo::project
