// A stage resize (one width) of an element with 10 layouts through the edit
// driver on the generated 10 MB manifest. BM_CanvasResize reports
// "vs_full_parse": its time divided by that of parse_manifest of the same
// text in the same run.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/properties/canvas_actions.hpp>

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

// An element given ten layouts.
Result<std::pair<Project, std::int64_t>> prepared() {
    bench::ElementInLayouts ready = KESMO_TRY(bench::element_in_layouts(manifest(), 10));
    // Read without a check, so element_in_layouts has to hand back an integer id.
    const std::int64_t id = *ready.element_id.as_integer();
    return std::pair{std::move(ready.project), id};
}

// Times one width change per iteration, always against the same prepared project, since each
// outcome is dropped.
void BM_CanvasResize(benchmark::State& state) {
    auto ready = prepared();
    if (!ready) {
        state.SkipWithError(ready.error().message.c_str());
        return;
    }
    // These names refer into ready, which therefore has to outlive the loop.
    const auto& [project, id] = *ready;
    const std::vector<std::pair<std::int64_t, std::int64_t>> selection = {{id, 0}};
    // Needs a manifest with at least one scene, as front() on an empty list is undefined.
    const std::int64_t scene_id = (*project.scenes).front().id;
    int width = 100;
    auto baseline = full_parse_baseline();
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        // The parameters go by position: the first names the element by the same id and 0 as the
        // selection, three empty objects hold the next places, the fifth carries 4 and the sixth
        // the width. The width is raised before use, so ten iterations ask for 101 to 110 and no
        // two request the same edit.
        const json::Value actions = json::Array{json::Object{
            {"cmd", json::Value::integer(1000)},
            {"params", json::Array{json::Object{{"value", json::Array{json::Value::integer(id),
                                                                      json::Value::integer(0)}}},
                                   json::Object{}, json::Object{}, json::Object{},
                                   json::Object{{"value", json::Array{json::Value::integer(4)}}},
                                   json::Object{{"value", json::Value::integer(++width)}}}}}};
        // Started after the actions are built, so the ratio covers only the geometry action.
        const auto start = std::chrono::steady_clock::now();
        auto outcome = canvas_geometry_action(project, {scene_id, 1, 0, selection}, actions, "");
        spent += std::chrono::steady_clock::now() - start;
        // An unchanged outcome ends the run, since its time would not be that of a resize.
        if (!outcome || !outcome->is_changed()) {
            state.SkipWithError(outcome ? "unchanged" : outcome.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
}
// The count is fixed at ten, which also means ten baseline parses, one after each resize and
// outside the reported time.
BENCHMARK(BM_CanvasResize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
