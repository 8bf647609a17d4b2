#pragma once

// The nesting limit told by brackets alone, for a reader that reports a text
// nested too deep before any other fault it has.

#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::json {

// Fails with "recursion limit exceeded" (no position) when an array or an
// object opens deeper than max_depth, for a text that lies inside
// `open_around` containers of a larger one. Brackets inside strings do not
// count; nothing else of the text is checked.
[[nodiscard]] Result<void> check_nesting(std::string_view text, int open_around = 0);

} // namespace kesmo::json
