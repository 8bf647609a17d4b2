#pragma once

// The baseline of the JSON benchmarks: RapidJSON's DOM parse of a text with
// its default flags, timed in the same run as the measured code.

#include <string_view>

#include "alternating_baseline.hpp"

namespace kesmo::bench {

// One DOM parse of the text; true when RapidJSON read it without an error.
// Benchmarks that time it beside their own work in every iteration get a
// ratio that holds while the machine's load changes.
[[nodiscard]] bool rapidjson_dom_parse(std::string_view text);

// One DOM parse of the text, timed beside each iteration of a benchmark.
[[nodiscard]] AlternatingBaseline rapidjson_baseline(std::string_view text);

} // namespace kesmo::bench
