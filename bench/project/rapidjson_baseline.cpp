/*
 * Runs RapidJSON's DOM parse and wraps it as a timed baseline.
 */
#include "rapidjson_baseline.hpp"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

namespace kesmo::bench {

bool rapidjson_dom_parse(std::string_view text) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseDefaultFlags>(text.data(), text.size());
    return !document.HasParseError();
}

AlternatingBaseline rapidjson_baseline(std::string_view text) {
    // Captures the view, not the bytes, so the text must outlive the baseline.
    return AlternatingBaseline([text] { benchmark::DoNotOptimize(rapidjson_dom_parse(text)); });
}

} // namespace kesmo::bench
