// One element property update ({"opacity": 0.5}) and one rectangle
// insertion, each through the edit driver on the generated 10 MB manifest,
// beside a full parse of the same manifest into a Project. Both report
// "vs_full_parse": their time divided by the parse time measured in the
// same run.

#include <chrono>
#include <functional>
#include <optional>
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

// The project the edit runs on: as read (argument 0), or as one edit of the
// same kind left it (1), whose tree the next edit starts from.
template <class Edit>
const Project* edited_project(benchmark::State& state, const Project& read, Edit&& edit,
                              std::optional<Project>& kept) {
    if (state.range(0) == 0)
        return &read;
    auto outcome = edit(read);
    if (!outcome || !outcome->is_changed()) {
        state.SkipWithError("the first edit failed");
        return nullptr;
    }
    kept = std::move(*outcome->changed);
    return &*kept;
}

void BM_UpdateOpacity(benchmark::State& state) {
    auto parsed = parse_manifest(manifest());
    if (!parsed || parsed->scenes->empty() || parsed->scenes->front().pane_entries.empty()) {
        state.SkipWithError("the generated manifest has no element to change");
        return;
    }
    const SceneEntry& scene = parsed->scenes->front();
    auto update = [&](const Project& project, double opacity) {
        return update_element_properties(
            project,
            ElementUpdate{scene.id, false, scene.pane_entries.front().id, scene.current_timeline, 0,
                          json::Object{{"opacity", json::Value::from_double(opacity)}}});
    };
    std::optional<Project> kept;
    const Project* project = edited_project(
        state, *parsed, [&](const Project& read) { return update(read, 0.25); }, kept);
    if (project)
        time_edit(state, [&] { return update(*project, 0.5); });
}
BENCHMARK(BM_UpdateOpacity)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);

void BM_InsertRectangle(benchmark::State& state) {
    auto parsed = parse_manifest(manifest());
    if (!parsed || parsed->scenes->empty()) {
        state.SkipWithError("the generated manifest has no scene");
        return;
    }
    const std::int64_t scene_id = parsed->scenes->front().id;
    auto insert = [&](const Project& project) {
        return scene_operation(project, scene_id, scene_edit::InsertRectangle{});
    };
    std::optional<Project> kept;
    const Project* project = edited_project(state, *parsed, insert, kept);
    if (project)
        time_edit(state, [&] { return insert(*project); });
}
BENCHMARK(BM_InsertRectangle)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
