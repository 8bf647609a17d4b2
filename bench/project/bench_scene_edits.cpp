// One element property update ({"opacity": 0.5}) and one rectangle
// insertion, each through the edit driver on the generated 10 MB manifest,
// beside a full parse of the same manifest into a Project. Both report
// "vs_full_parse": their time divided by the parse time measured in the
// same run.

#include <chrono>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/properties/element_update.hpp>
#include <kesmo/project/scenes/scene_operation.hpp>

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

// Times an edit that must change the project, as a ratio to the full parse.
template <class Edit>
void time_edit(benchmark::State& state, Edit&& edit) {
    auto baseline = full_parse_baseline();
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        auto outcome = edit();
        spent += std::chrono::steady_clock::now() - start;
        if (!outcome || !outcome->is_changed()) {
            state.SkipWithError(outcome ? "the edit changed nothing"
                                        : outcome.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
}

void BM_UpdateOpacity(benchmark::State& state) {
    auto parsed = parse_manifest(manifest());
    if (!parsed || parsed->scenes->empty() || parsed->scenes->front().pane_entries.empty()) {
        state.SkipWithError("the generated manifest has no element to change");
        return;
    }
    const Project& project = *parsed;
    const SceneEntry& scene = project.scenes->front();
    ElementUpdate update{scene.id,
                         false,
                         scene.pane_entries.front().id,
                         scene.current_timeline,
                         0,
                         json::Object{{"opacity", json::Value::from_double(0.5)}}};
    time_edit(state, [&] { return update_element_properties(project, update); });
}
BENCHMARK(BM_UpdateOpacity)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InsertRectangle(benchmark::State& state) {
    auto parsed = parse_manifest(manifest());
    if (!parsed || parsed->scenes->empty()) {
        state.SkipWithError("the generated manifest has no scene");
        return;
    }
    const Project& project = *parsed;
    const std::int64_t scene_id = project.scenes->front().id;
    time_edit(state,
              [&] { return scene_operation(project, scene_id, scene_edit::InsertRectangle{}); });
}
BENCHMARK(BM_InsertRectangle)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
