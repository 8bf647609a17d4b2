/*
 * Writes stored numbers as short text with a one-character suffix, and splits a colour held in one
 * integer into its four bytes.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <kesmo/export/player/style_values.hpp>

#include "stored_values.hpp"

namespace kesmo::html_export {

std::string format_style_number(char suffix, double number) {
    std::string text = "0";
    if (number != 0 && std::isfinite(number)) {
        const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(number))));
        // This keeps six significant digits: 12.5 has magnitude 1, so it prints as 12.5000 and is
        // trimmed to 12.5. Large numbers get no decimals, tiny ones at most 15.
        const int decimals = std::clamp(5 - magnitude, 0, 15);
        // printf rounds from the exact binary value, ties to even.
        const int length = std::snprintf(nullptr, 0, "%.*f", decimals, number);
        // snprintf also writes a closing null, so the text is one longer until pop_back.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::snprintf(text.data(), text.size(), "%.*f", decimals, number);
        text.pop_back();
        // Without this test 1000000 would be trimmed to 1.
        if (text.find('.') != std::string::npos) {
            while (text.back() == '0')
                text.pop_back();
            if (text.back() == '.')
                text.pop_back();
        }
        // A tiny negative number rounds to this.
        if (text == "-0")
            text = "0";
    }
    text.push_back(suffix);
    return text;
}

json::Value percent_text(const json::Value* fraction) {
    return json::Value(format_style_number('%', percent_or(fraction, 0)));
}

json::Value auto_text(const json::Value* ratio) {
    return json::Value(format_style_number('a', percent_or(ratio, 0)));
}

void append_color_components(json::Array& out, const json::Value* colour) {
    const std::int64_t stored =
        colour != nullptr ? colour->as_integer().value_or(0) : std::int64_t{0};
    // Unsigned bits make the shifts plain: 0x80FF0010 gives 255, 0, 16, 128.
    const auto bits = static_cast<std::uint64_t>(stored);
    for (int shift : {16, 8, 0, 24})
        out.push_back(json::Value::integer(static_cast<std::int64_t>((bits >> shift) & 0xFF)));
}

json::Array color_components(const json::Value* colour) {
    json::Array components;
    append_color_components(components, colour);
    return components;
}

} // namespace kesmo::html_export
