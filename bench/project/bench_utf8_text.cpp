// The JSON reader on text that is mostly outside ASCII, where every
// character goes through the UTF-8 check, beside the text module's own check
// of the same bytes. "vs_rapidjson" is each speed over RapidJSON's DOM parse
// of the same text (above 1 is faster); RapidJSON does not check UTF-8 by
// default, so it bounds what the check may cost.

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/json/json.hpp>
#include <kesmo/text/utf8.hpp>

#include "rapidjson_baseline.hpp"

namespace {

// About 10 MB: an array of names in Latin, Greek, Cyrillic, CJK and emoji.
const std::string& text() {
    static const std::string value = [] {
        const char* words[] = {"\xc3\xa9l\xc3\xa9ment",
                               "\xce\xba\xce\xb9\xce\xbd\xce\xb7\xcf\x83\xce\xb7",
                               "\xd1\x81\xd1\x86\xd0\xb5\xd0\xbd\xd0\xb0",
                               "\xe5\x8b\x95\xe7\x94\xbb\xe3\x81\xae\xe5\xa0\xb4\xe9\x9d\xa2",
                               "\xf0\x9f\x8e\xac\xf0\x9f\x8e\xa8"};
        std::string out = "[";
        for (int i = 0; out.size() < 10'000'000; ++i) {
            if (i > 0)
                out += ',';
            out += '"';
            for (int k = 0; k < 6; ++k) {
                out += words[(i + k) % 5];
                out += ' ';
            }
            out += '"';
        }
        out += ']';
        return out;
    }();
    return value;
}

template <class F>
void measure(benchmark::State& state, F&& body) {
    const std::string& bytes = text();
    auto baseline = kesmo::bench::rapidjson_baseline(bytes);
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        auto start = std::chrono::steady_clock::now();
        bool ok = body(bytes);
        spent += std::chrono::steady_clock::now() - start;
        if (!ok) {
            state.SkipWithError("the text did not read");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
    state.counters["vs_rapidjson"] =
        baseline.mean_seconds() * static_cast<double>(state.iterations()) / spent.count();
}

void BM_NonAsciiJsonValidate(benchmark::State& state) {
    measure(state,
            [](const std::string& bytes) { return kesmo::json::validate(bytes).has_value(); });
}
BENCHMARK(BM_NonAsciiJsonValidate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NonAsciiJsonParse(benchmark::State& state) {
    measure(state, [](const std::string& bytes) {
        auto value = kesmo::json::parse(bytes);
        benchmark::DoNotOptimize(value);
        return value.has_value();
    });
}
BENCHMARK(BM_NonAsciiJsonParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NonAsciiUtf8Check(benchmark::State& state) {
    measure(state, [](const std::string& bytes) { return kesmo::text::is_valid_utf8(bytes); });
}
BENCHMARK(BM_NonAsciiUtf8Check)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
