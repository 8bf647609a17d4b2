#pragma once

// File dialog filters as the callers write them, "Name (*.a *.b)", read as
// the name the dialog shows and the patterns it matches, whatever the case of
// the file names.

#include <string>
#include <string_view>
#include <vector>

namespace kesmo::app {

struct DialogFilter {
    std::string name;                  // the text as given
    std::vector<std::string> patterns; // "*" when the text names none
};

[[nodiscard]] DialogFilter read_dialog_filter(std::string_view text);

// "*.Kesmo" as "*.[kK][eE][sS][mM][oO]"; a literal "[" as "[[]".
[[nodiscard]] std::string case_insensitive_pattern(std::string_view pattern);

} // namespace kesmo::app
