// Applying a motion-path effect to an element with five layouts through the
// edit driver on the generated 10 MB manifest, and a preview of that effect.
// BM_AddMotionPathEffect and BM_PreviewEffect report "vs_full_parse": their
// time divided by that of parse_manifest of the same text in the same run.

#include <chrono>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/commit.hpp>
#include <kesmo/project/effects/preset_operations.hpp>
#include <kesmo/project/effects/preset_preview.hpp>

#include "full_parse.hpp"
#include "manifest_generator.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::project;

const std::string& manifest() {
    return bench::default_manifest();
}

double full_parse_seconds() {
    return bench::full_parse_seconds(manifest());
}

void BM_ManifestParse(benchmark::State& state) {
    bench::run_manifest_parse(state, manifest());
}
BENCHMARK(BM_ManifestParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// The project with the first unlocked top-level element of the first scene
// given five layouts, and the arguments that apply "Arc Down" to it.
Result<std::pair<Project, json::Value>> prepared() {
    Project project = KESMO_TRY(parse_manifest(manifest()));
    json::Value arguments;
    auto outcome =
        KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
            json::Value& scene = document.find("scenes")->as_array().front();
            for (json::Value& element : scene.find("children")->as_array()) {
                const json::Value* locked = element.find("isLocked");
                json::Value* layouts = element.find("respProps");
                if ((locked && locked->is_true()) || !layouts || !layouts->is_array() ||
                    element.find("type")->as_integer() == 6)
                    continue;
                json::Value base = layouts->as_array().front();
                json::Array list{base};
                for (int h = 1; h < 5; ++h) {
                    json::Value layout = base;
                    layout.as_object().set("hLayoutId", json::Value::integer(h));
                    list.push_back(std::move(layout));
                }
                *layouts = json::Value(std::move(list));
                arguments =
                    json::Object{{"effect_id", "Motion Paths/Arc Down"},
                                 {"element_id", *element.find("id")},
                                 {"scene_id", *scene.find("id")},
                                 {"timeline_id", *scene.at_pointer("/timelines/timelines/0/id")}};
                return {};
            }
            return fail("No element to animate");
        }));
    commit_without_history(project, outcome);
    return std::pair{std::move(project), std::move(arguments)};
}

template <class Run>
void time_against_parse(benchmark::State& state, Run&& run) {
    auto ready = prepared();
    if (!ready) {
        state.SkipWithError(ready.error().message.c_str());
        return;
    }
    const auto& [project, arguments] = *ready;
    std::chrono::duration<double> spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = run(project, arguments);
        spent += std::chrono::steady_clock::now() - start;
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["vs_full_parse"] = (spent.count() / state.iterations()) / full_parse_seconds();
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
