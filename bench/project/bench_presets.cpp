// Applying a motion-path effect to an element with five layouts through the
// edit driver on the generated 10 MB manifest, and a preview of that effect.
// BM_AddMotionPathEffect and BM_PreviewEffect report "vs_full_parse": their
// time divided by that of parse_manifest of the same text in the same run.

#include <chrono>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/effects/preset_operations.hpp>
#include <kesmo/project/effects/preset_preview.hpp>
#include <kesmo/project/history/commit.hpp>

#include "element_layouts.hpp"
#include "full_parse.hpp"
#include "manifest_generator.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::project;

const std::string& manifest() {
    return bench::default_manifest();
}

bench::AlternatingBaseline full_parse_baseline() {
    return bench::full_parse_baseline(manifest());
}

void BM_ManifestParse(benchmark::State& state) {
    bench::run_manifest_parse(state, manifest());
}
BENCHMARK(BM_ManifestParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// The project with an element given five layouts, and the arguments that
// apply "Arc Down" to it.
Result<std::pair<Project, json::Value>> prepared() {
    bench::ElementInLayouts ready = KESMO_TRY(bench::element_in_layouts(manifest(), 5));
    json::Value arguments = json::Object{{"effect_id", "Motion Paths/Arc Down"},
                                         {"element_id", ready.element_id},
                                         {"scene_id", ready.scene_id},
                                         {"timeline_id", ready.timeline_id}};
    return std::pair{std::move(ready.project), std::move(arguments)};
}

template <class Run>
void time_against_parse(benchmark::State& state, Run&& run) {
    auto ready = prepared();
    if (!ready) {
        state.SkipWithError(ready.error().message.c_str());
        return;
    }
    const auto& [project, arguments] = *ready;
    auto baseline = full_parse_baseline();
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        auto result = run(project, arguments);
        spent += std::chrono::steady_clock::now() - start;
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
}

void BM_AddMotionPathEffect(benchmark::State& state) {
    time_against_parse(state, [](const Project& project, const json::Value& arguments) {
        return custom_effect_edit(project, "add_timeline_preset_animation", arguments, {},
                                  PresetCaller::Tools);
    });
}
BENCHMARK(BM_AddMotionPathEffect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_PreviewEffect(benchmark::State& state) {
    time_against_parse(state, [](const Project& project, const json::Value& arguments) {
        return preview_preset(project, arguments, {});
    });
}
BENCHMARK(BM_PreviewEffect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
