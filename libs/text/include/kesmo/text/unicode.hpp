#pragma once

// Unicode classes of single characters and the white-space trim that
// arguments from outside are read with. The character classes come from
// ICU, the one Unicode library of the project.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kesmo::text {

// Whether the character has the Unicode White_Space property (U+0009 to
// U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000).
[[nodiscard]] bool is_white_space(char32_t c) noexcept;

// Whether Unicode classes the character as alphabetic (the Alphabetic
// property) or numeric (general category Nd, Nl or No).
[[nodiscard]] bool is_alphanumeric(char32_t c) noexcept;

// The length in bytes of the white-space character (is_white_space) that
// starts the text, or 0: also for an empty text and for bytes that are not
// valid UTF-8.
[[nodiscard]] std::size_t white_space_length(std::string_view text) noexcept;

// The words of a text joined by single spaces: each run of white space
// becomes one space, and none is left at either end.
[[nodiscard]] std::string collapse_white_space(std::string_view text);

// The text without the white space at both of its ends. Bytes that are not
// valid UTF-8 count as text, never as white space.
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;

// The ASCII form of a host name as URLs take it (UTS #46 processing, not
// transitional; joiner and bidirectional rules checked; neither the STD3
// character rules nor hyphens nor DNS lengths checked), or nothing when the
// name cannot be mapped. `domain` is UTF-8.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain);

} // namespace kesmo::text
