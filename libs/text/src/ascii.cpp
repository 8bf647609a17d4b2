/*
 * Byte-wise tests, trims and decoders for text, none of which keeps state between calls. The
 * percent decoders are layered: percent_decoded turns escapes into raw bytes, percent_decoded_utf8
 * refuses a result that is not UTF-8, and percent_decoded_path then looks for control characters.
 * Both checks run on the decoded bytes, so an escaped NUL is caught like a plain one.
 */
#include <algorithm>

#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::text {

bool is_ascii(std::string_view bytes) {
    return std::none_of(bytes.begin(), bytes.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), to_ascii_lower);
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal, given three iterators, reads as many bytes of
    // b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return to_ascii_lower(x) == to_ascii_lower(y);
           });
}

std::string_view trim_ascii_white_space(std::string_view text) noexcept {
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool is_ascii_digits(std::string_view text) noexcept {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_ascii_digit);
}

std::string url_parser_input(std::string_view text) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // be trimmed as if it were a control.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    return out;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The second digit sits at i + 2 and must lie inside the text: "%41" is decoded, while a
        // final "%4" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_digit_value(text[i + 1]);
            const int low = hex_digit_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                // Steps over both digits, so decoded output is not scanned again: "%2541" gives
                // "%41", not "A".
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<std::string> percent_decoded_utf8(std::string_view text) {
    std::string out = percent_decoded(text);
    if (!is_valid_utf8(out))
        return std::nullopt;
    return out;
}

std::optional<std::string> percent_decoded_path(std::string_view text) {
    auto out = percent_decoded_utf8(text);
    if (out && std::any_of(out->begin(), out->end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        }))
        return std::nullopt;
    return out;
}

} // namespace kesmo::text
