#pragma once

// Units of text as readers see them: user-perceived characters (extended
// grapheme clusters: a family emoji, a letter with its accents) and the
// simple lower case of code points.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kesmo::text {

// The number of extended grapheme clusters of a UTF-8 text; each invalid
// byte sequence counts as one U+FFFD.
[[nodiscard]] std::size_t grapheme_cluster_count(std::string_view utf8);

// The non-empty pieces of a UTF-8 text between runs of Unicode white space
// (is_white_space); invalid bytes belong to the pieces.
[[nodiscard]] std::vector<std::string_view> white_space_words(std::string_view utf8);

// Each code point mapped to its simple (one to one) lower case; bytes that
// are not valid UTF-8 stay as they are.
[[nodiscard]] std::string simple_lowercase(std::string_view utf8);

} // namespace kesmo::text
