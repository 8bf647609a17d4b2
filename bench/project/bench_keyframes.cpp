// Adding a keyframe through the edit driver on the generated 10 MB manifest,
// beside a full parse of the same manifest into a Project: BM_AddKeyframe
// reports "vs_full_parse", its time divided by BM_ManifestParse's measured
// in the same run. The key goes to the opacity channel of the first element
// of the first scene, in every layout that follows the base layout.
//
// BM_AddKeyframeOnTree times the operation alone on a document tree.
//
// BM_SampleTwentyAnchors samples the location channel of a 20-anchor path
// spanning 2,000 px at spread-out times; BM_SampleChordCap a single cubic
// long enough that its arc length takes the largest number of chords, 65,536.

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/keyframes/keyframe_operation.hpp>
#include <kesmo/project/model/animation/motion_path.hpp>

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

// {scene_id, timeline_id, element_id, property, time_ms, value} of a key the
// generated document does not hold yet.
json::Value key_arguments() {
    auto tree = json::parse(manifest());
    const json::Value* scene = tree ? tree->at_pointer("/document/scenes/0") : nullptr;
    const json::Value* timeline = scene ? scene->at_pointer("/timelines/timelines/0") : nullptr;
    const json::Value* element = scene ? scene->at_pointer("/children/0") : nullptr;
    if (!timeline || !element)
        return json::Value();
    return json::Object{
        {"element_id", *element->find("id")},   {"property", "opacity"},
        {"scene_id", *scene->find("id")},       {"time_ms", json::Value::integer(123457)},
        {"timeline_id", *timeline->find("id")}, {"value", json::Value::from_double(0.5)}};
}

void BM_AddKeyframe(benchmark::State& state) {
    auto parsed = parse_manifest(manifest());
    const json::Value arguments = key_arguments();
    if (!parsed || arguments.is_null()) {
        state.SkipWithError("the generated manifest has no element to key");
        return;
    }
    auto baseline = full_parse_baseline();
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        auto outcome = apply_manifest_edit(*parsed, [&](json::Value& document) {
            return keyframe_operation(document, "add_keyframe", arguments, 0);
        });
        spent += std::chrono::steady_clock::now() - start;
        if (!outcome || !outcome->is_changed()) {
            state.SkipWithError(outcome ? "the key changed nothing"
                                        : outcome.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
}
BENCHMARK(BM_AddKeyframe)->Unit(benchmark::kMillisecond)->UseRealTime();

// The operation alone on a copy of the document tree.
void BM_AddKeyframeOnTree(benchmark::State& state) {
    auto tree = json::parse(manifest());
    const json::Value arguments = key_arguments();
    if (!tree || arguments.is_null()) {
        state.SkipWithError("the generated manifest has no element to key");
        return;
    }
    const json::Value document = *tree->find("document");
    for (auto _ : state) {
        state.PauseTiming();
        json::Value copy = document;
        state.ResumeTiming();
        auto result = keyframe_operation(copy, "add_keyframe", arguments, 0);
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_AddKeyframeOnTree)->Unit(benchmark::kMicrosecond);

json::Value motion_channel(int anchors, double span) {
    json::Array keys;
    json::Array segments;
    json::Array points;
    const double step = span / (anchors - 1);
    for (int i = 0; i < anchors; ++i) {
        const double x = step * i;
        const double y = (i % 2 == 0 ? 1 : -1) * step / 3;
        keys.push_back(json::Object{{"time", json::Value::integer(i * 1000)},
                                    {"type", json::Value::integer(26)}});
        if (i + 1 < anchors)
            segments.push_back(json::Object{{"easingCurve", json::Value::integer(i % 41)},
                                            {"hasTransition", true}});
        points.push_back(json::Object{{"time", json::Value::integer(i * 1000)},
                                      {"x", json::Value::from_double(x)},
                                      {"x1", json::Value::from_double(x - step / 3)},
                                      {"x2", json::Value::from_double(x + step / 3)},
                                      {"y", json::Value::from_double(y)},
                                      {"y1", json::Value::from_double(y)},
                                      {"y2", json::Value::from_double(y)}});
    }
    return json::Object{{"keyValues", std::move(keys)},
                        {"keyframeSegments", std::move(segments)},
                        {"motionPath", json::Object{{"points", std::move(points)}}},
                        {"type", json::Value::integer(6)}};
}

void sample_over(benchmark::State& state, const json::Value& channel, std::int64_t end) {
    std::int64_t t = 0;
    for (auto _ : state) {
        t = (t + 7919) % end;
        auto sample = sample_track_at(channel, t);
        if (!sample) {
            state.SkipWithError("the path did not sample");
            return;
        }
        benchmark::DoNotOptimize(sample);
    }
}

void BM_SampleTwentyAnchors(benchmark::State& state) {
    sample_over(state, motion_channel(20, 2000), 19000);
}
BENCHMARK(BM_SampleTwentyAnchors)->Unit(benchmark::kMicrosecond);

// One cubic of 300,000 px: its control polygon asks for more chords than
// the cap allows.
void BM_SampleChordCap(benchmark::State& state) {
    sample_over(state, motion_channel(2, 300000), 1000);
}
BENCHMARK(BM_SampleChordCap)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
