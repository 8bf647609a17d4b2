#pragma once

// Code points of a UTF-8 text with the bytes that spell them; an invalid
// sequence comes as U+FFFD with its bytes.

#include <string_view>

#include <kesmo/text/utf8.hpp>

namespace kesmo::html_export::fonts {

template <class F>
void for_each_code_point(std::string_view text, F&& visit) {
    while (!text.empty()) {
        const int length = text::utf8_sequence_length(text);
        const auto taken = static_cast<std::size_t>(length < 0 ? -length : length);
        char32_t c = 0xFFFD;
        if (length > 0) {
            const auto lead = static_cast<unsigned char>(text[0]);
            c = length == 1 ? lead : lead & (0x7Fu >> length);
            for (std::size_t k = 1; k < taken; ++k)
                c = (c << 6) | (static_cast<unsigned char>(text[k]) & 0x3Fu);
        }
        visit(c, text.substr(0, taken));
        text.remove_prefix(taken);
    }
}

} // namespace kesmo::html_export::fonts
