// The effect catalogue beside a full parse of the generated 10 MB manifest:
// BM_CatalogLoad times what the first use of the catalogue does (the built-in
// stream decompressed and parsed), BM_EffectListBuild the effect list and its
// tool records once the catalogue is loaded, as "list_preset_effects"
// answers, BM_EffectListManyCategories the list of a large user library.
// Each reports "vs_full_parse", its time divided by BM_ManifestParse's
// measured in the same run; BM_CatalogLoad also reports "first_use_ms", the
// one real first load of this process.

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/json/embedded_json.hpp>
#include <kesmo/project/effects/effect_listings.hpp>
#include <kesmo/project/records/built_in_data.hpp>
#include <kesmo/project/records/preset_catalog.hpp>

#include "full_parse.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::project;

bench::AlternatingBaseline full_parse_baseline() {
    return bench::full_parse_baseline(bench::default_manifest());
}

void BM_ManifestParse(benchmark::State& state) {
    bench::run_manifest_parse(state, bench::default_manifest());
}
BENCHMARK(BM_ManifestParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs `body` once per iteration and reports its mean time against the parse.
template <class F>
void against_full_parse(benchmark::State& state, F&& body) {
    auto baseline = full_parse_baseline();
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        body();
        spent += std::chrono::steady_clock::now() - start;
    }
    state.counters["vs_full_parse"] =
        spent.count() / static_cast<double>(state.iterations()) / baseline.mean_seconds();
}

void BM_CatalogLoad(benchmark::State& state) {
    // The benchmark library calls this more than once; only its first call
    // meets the catalogue unloaded.
    static const double first_use = [] {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(shipped_presets().size());
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }();
    against_full_parse(state, [] {
        auto parsed = json::parse(json::read_embedded_json(embedded::preset_catalog_stream()));
        benchmark::DoNotOptimize(parsed);
    });
    state.counters["first_use_ms"] = first_use;
}
BENCHMARK(BM_CatalogLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EffectListBuild(benchmark::State& state) {
    (void)shipped_presets();
    const json::Array no_custom_effects;
    against_full_parse(state, [&] {
        const auto list = build_effect_list(no_custom_effects);
        auto records = effect_list_records(list, EffectIds::Labels);
        benchmark::DoNotOptimize(records);
    });
}
BENCHMARK(BM_EffectListBuild)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A user library of 40,000 categories of one effect each: every preset
// operation builds this list, so it must stay linear in the categories.
void BM_EffectListManyCategories(benchmark::State& state) {
    (void)shipped_presets();
    json::Array custom;
    for (int i = 0; i < 40000; ++i)
        custom.push_back(json::Object{{"category", "C" + std::to_string(i)},
                                      {"effects", json::Array{json::Object{{"name", "E"}}}}});
    against_full_parse(state, [&] { benchmark::DoNotOptimize(build_effect_list(custom)); });
}
BENCHMARK(BM_EffectListManyCategories)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
