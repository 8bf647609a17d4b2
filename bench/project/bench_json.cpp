// Throughput of the JSON reader on a generated manifest, beside RapidJSON's
// DOM parse of the same text. Each benchmark reports "vs_rapidjson": its
// speed divided by RapidJSON's (above 1 is faster).

#include <chrono>
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <kesmo/json/json.hpp>

#include "manifest_generator.hpp"
#include "rapidjson_baseline.hpp"

namespace {

const std::string& manifest() {
    static const std::string text = kesmo::bench::generate_manifest();
    return text;
}

// Runs `body` once per iteration and reports bytes/s, and its speed over
// RapidJSON's DOM parse of the same text, timed beside it in every iteration
// (outside the benchmark's own time).
template <class F>
void measure(benchmark::State& state, F&& body) {
    const std::string& text = manifest();
    std::chrono::duration<double> spent{};
    std::chrono::duration<double> baseline{};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bool ok = body(text);
        spent += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        auto baseline_start = std::chrono::steady_clock::now();
        bool baseline_ok = kesmo::bench::rapidjson_dom_parse(text);
        baseline += std::chrono::steady_clock::now() - baseline_start;
        state.ResumeTiming();
        if (!ok || !baseline_ok) {
            state.SkipWithError("the text did not read");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["vs_rapidjson"] = baseline.count() / spent.count();
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_JsonParse(benchmark::State& state) {
    measure(state, [](const std::string& text) {
        auto value = kesmo::json::parse(text);
        benchmark::DoNotOptimize(value);
        return value.has_value();
    });
}
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JsonValidate(benchmark::State& state) {
    measure(state, [](const std::string& text) {
        auto checked = kesmo::json::validate(text);
        return checked.has_value();
    });
}
BENCHMARK(BM_JsonValidate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JsonRawTopLevel(benchmark::State& state) {
    measure(state, [](const std::string& text) {
        auto object = kesmo::json::read_raw_object(text);
        benchmark::DoNotOptimize(object);
        return object.has_value();
    });
}
BENCHMARK(BM_JsonRawTopLevel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RapidJsonDomParse(benchmark::State& state) {
    measure(state, [](const std::string& text) {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseDefaultFlags>(text.data(), text.size());
        benchmark::DoNotOptimize(document);
        return !document.HasParseError();
    });
}
BENCHMARK(BM_RapidJsonDomParse)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
