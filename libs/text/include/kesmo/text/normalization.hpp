#pragma once

// Whole-text Unicode forms of names that must compare alike however they
// were typed: stored file names are kept in canonical composition, and
// compared in full lower case (where "ẞ" and "ß" meet "ss" they do not;
// "İ" becomes "i̇", two code points).

#include <string>
#include <string_view>

namespace kesmo::text {

// The text in Unicode Normalization Form C. Bytes that are not valid UTF-8
// stay as they are, and the valid runs between them are normalised apart.
[[nodiscard]] std::string to_nfc(std::string_view utf8);

// The text in full Unicode lower case (the root locale's mapping, which may
// change a text's length). Invalid bytes stay as they are.
[[nodiscard]] std::string unicode_lowercase(std::string_view utf8);

} // namespace kesmo::text
