#pragma once

// ASCII tests, case folding and hexadecimal digits of byte texts: file extensions, archive names
// and reserved folder names are compared without regard to ASCII case, and
// bytes outside ASCII are left as they are.

#include <optional>
#include <string>
#include <string_view>

namespace kesmo::text {

// Whether every byte is ASCII (below 0x80).
[[nodiscard]] bool is_ascii(std::string_view bytes);

// The text with A to Z turned into a to z.
[[nodiscard]] std::string ascii_lowercase(std::string_view text);

// Whether two texts are equal once A to Z are taken as a to z.
[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The text without the ASCII spaces, tabs, line breaks, vertical tabs and
// form feeds at either end.
[[nodiscard]] std::string_view trim_ascii_white_space(std::string_view text) noexcept;

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other byte.
// Inline, for the JSON reader's escapes.
[[nodiscard]] constexpr int hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

[[nodiscard]] constexpr bool is_ascii_alpha(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

[[nodiscard]] constexpr bool is_ascii_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// A to Z as a to z; every other byte as it is.
[[nodiscard]] constexpr char to_ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the text is one or more of 0 to 9 and nothing else.
[[nodiscard]] bool is_ascii_digits(std::string_view text) noexcept;

// An address as the URL parser reads it: without C0 controls and spaces at
// both ends and without tabs and line breaks anywhere.
[[nodiscard]] std::string url_parser_input(std::string_view text);

// "%XX" becomes its byte; any other "%" stays as it is.
[[nodiscard]] std::string percent_decoded(std::string_view text);

// The same, or none when the bytes it gives are not UTF-8.
[[nodiscard]] std::optional<std::string> percent_decoded_utf8(std::string_view text);

// A request path decoded the same way, or none when its bytes are not UTF-8
// or hold a control character (U+0000 to U+001F, U+007F): such a path names
// no file, and a NUL would cut the name short where the system reads it.
[[nodiscard]] std::optional<std::string> percent_decoded_path(std::string_view text);

} // namespace kesmo::text
