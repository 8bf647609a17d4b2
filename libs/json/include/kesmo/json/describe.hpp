#pragma once

// A value as the readers' type errors name it: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence" or "map";
// and the accepted names of an "unknown variant" error.

#include <span>
#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>

namespace kesmo::json {

[[nodiscard]] std::string describe(const Value& value);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
[[nodiscard]] std::string expected_names(std::span<const std::string_view> names);

} // namespace kesmo::json
