#include "rapidjson_baseline.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

namespace kesmo::bench {

bool rapidjson_dom_parse(std::string_view text) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseDefaultFlags>(text.data(), text.size());
    return !document.HasParseError();
}

double rapidjson_dom_parse_seconds(std::string_view text) {
    static std::map<const char*, double> measured;
    if (auto it = measured.find(text.data()); it != measured.end())
        return it->second;
    std::vector<double> runs;
    for (int warm_up = 0; warm_up < 2; ++warm_up)
        benchmark::DoNotOptimize(rapidjson_dom_parse(text));
    for (int run = 0; run < 9; ++run) {
        auto start = std::chrono::steady_clock::now();
        bool ok = rapidjson_dom_parse(text);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(ok);
        runs.push_back(took.count());
    }
    std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
    double median = runs[runs.size() / 2];
    measured[text.data()] = median;
    return median;
}

} // namespace kesmo::bench
