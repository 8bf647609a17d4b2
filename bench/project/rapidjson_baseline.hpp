#pragma once

// The baseline of the JSON benchmarks: RapidJSON's DOM parse of a text with
// its default flags, timed in the same run as the measured code.

#include <string_view>

namespace kesmo::bench {

// Seconds for one DOM parse of the text (the median of a few runs, measured
// once per text and kept).
[[nodiscard]] double rapidjson_dom_parse_seconds(std::string_view text);

// True when RapidJSON reads the text without an error.
[[nodiscard]] bool rapidjson_accepts(std::string_view text);

} // namespace kesmo::bench
