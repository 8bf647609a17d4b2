#pragma once

// ASCII tests and case folding of byte texts: file extensions, archive names
// and reserved folder names are compared without regard to ASCII case, and
// bytes outside ASCII are left as they are.

#include <string>
#include <string_view>

namespace kesmo::project {

// Whether every byte is ASCII (below 0x80).
[[nodiscard]] bool is_ascii(std::string_view bytes);

// The text with A to Z turned into a to z.
[[nodiscard]] std::string ascii_lowercase(std::string_view text);

// Whether two texts are equal once A to Z are taken as a to z.
[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

} // namespace kesmo::project
