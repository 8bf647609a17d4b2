#pragma once

// The easing curves a key segment can carry, by code (0 linear, then four
// kinds of each of ten families: 1 in_quad ... 40 out_in_bounce), with their
// names for the pages and tools.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

inline constexpr std::int64_t highest_easing_code = 40;

// The eased progress of a code at a progress. The progress is clamped to
// [0, 1] first (a NaN counts as 0); 0 and 1 are returned unchanged for every
// code; a negative code gives 0, and code 0 and codes above 40 give the
// progress itself. Back and elastic curves leave [0, 1] between the ends.
[[nodiscard]] double evaluate_easing(std::int64_t code, double progress);

// The name of a code 0 to 40 ("linear", "in_quad", ... "out_in_bounce");
// nothing for any other code.
[[nodiscard]] std::optional<std::string> easing_name(std::int64_t code);

// The code whose name is exactly the text; fails with "Unknown easing".
[[nodiscard]] Result<std::int64_t> easing_code(std::string_view name);

// The code of an optional argument: nothing when the value is missing or no
// text (no easing given), else easing_code of the text.
[[nodiscard]] Result<std::optional<std::int64_t>> easing_argument(const json::Value* value);

} // namespace kesmo::project
