// Moving selected keyframes by +100 ms through the edit driver, in a
// timeline of 200 elements x 10 channels x 50 keys (keys 200 ms apart, so
// a move lands between two keys). BM_MoveKeys/1000 and BM_MoveKeys/100 move
// 1,000 and 100 keys spread over the elements and channels; each reports
// "vs_full_parse", its time divided by one parse_manifest of the same
// manifest measured in the same run, and BM_MoveKeys/1000 also
// "vs_100_keys", its time divided by the 100-key move's: near 10 or below
// means the cost per key does not grow with the selection.
// BM_MoveKeysOnTree times the edit alone on a document tree.

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/timelines/bulk_key_edit.hpp>

#include "full_parse.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::project;

constexpr int element_count = 200;
constexpr int keys_per_track = 50;
constexpr int key_spacing_ms = 200;

struct ChannelRow {
    int code;
    const char* name;
    const char* unit;
};
constexpr ChannelRow channels[] = {
    {0, "left", "px"},       {2, "top", "px"},     {4, "width", "px"},   {5, "height", "px"},
    {7, "scale_x", "%"},     {8, "scale_y", "%"},  {9, "skew_x", "deg"}, {10, "skew_y", "deg"},
    {11, "rotation", "deg"}, {14, "opacity", "%"},
};

std::string generate_timeline_manifest() {
    std::string elements;
    std::string animations;
    for (int e = 0; e < element_count; ++e) {
        const std::string id = std::to_string(100 + e);
        if (e > 0) {
            elements += ",";
            animations += ",";
        }
        elements +=
            R"({"id":)" + id + R"(,"type":5,"name":"E)" + id +
            R"(","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":100,"h":50,"unitX":0,"unitY":0,"unitW":0,"unitH":0},"background":{"fillStyle":1}}}]})";
        animations += R"({"element_id":)" + id + R"(,"inherit":[],"keyframes":[)";
        bool first_track = true;
        for (const ChannelRow& channel : channels) {
            animations += first_track ? "" : ",";
            first_track = false;
            animations += R"({"type":)" + std::to_string(channel.code) + R"(,"unit":")" +
                          channel.unit + R"(","keyValues":[)";
            std::string segments;
            for (int k = 0; k < keys_per_track; ++k) {
                animations += (k ? "," : "") + std::string(R"({"time":)") +
                              std::to_string(k * key_spacing_ms) + R"(,"type":6,"value":{"val":)" +
                              std::to_string(k % 7) + "}}";
                if (k + 1 < keys_per_track)
                    segments +=
                        std::string(k ? "," : "") + R"({"easingCurve":0,"hasTransition":true})";
            }
            animations += R"(],"keyframeSegments":[)" + segments + "]}";
        }
        animations += "]}";
    }
    const std::string duration = std::to_string((keys_per_track - 1) * key_spacing_ms);
    return R"({"document":{"docVersion":4,"width":800,"height":600,
 "layoutBreakpoints":{"responsiveMode":false,"h":[],"v":[]},
 "scenes":[{"id":1,"name":"S","type":8,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}}],
  "nextChildId":1000,"children":[)" +
           elements + R"(],
  "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":)" +
           duration + R"(,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[)" + animations +
           "]}]}]}}]}}";
}

const std::string& manifest() {
    static const std::string text = generate_timeline_manifest();
    return text;
}

// A move of `count` keys spread over elements and channels: key n lies on
// element n mod 200, channel (n / 200) mod 10, at a key index that differs
// between neighbours.
json::Value move_arguments(int count) {
    json::Array keys;
    for (int n = 0; n < count; ++n) {
        const int element = n % element_count;
        const ChannelRow& channel = channels[(n / element_count) % 10];
        const int index = (element * 7 + n / element_count) % keys_per_track;
        keys.push_back(json::Object{{"element_id", json::Value::integer(100 + element)},
                                    {"layer", "main"},
                                    {"property", channel.name},
                                    {"time_ms", json::Value::integer(index * key_spacing_ms)}});
    }
    return json::Object{{"command", "move"},
                        {"delta_ms", json::Value::integer(100)},
                        {"keys", std::move(keys)},
                        {"scene_id", json::Value::integer(1)},
                        {"timeline_id", json::Value::integer(1)}};
}

void BM_ManifestParse(benchmark::State& state) {
    bench::run_manifest_parse(state, manifest());
}
BENCHMARK(BM_ManifestParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MoveKeys(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto parsed = parse_manifest(manifest());
    if (!parsed) {
        state.SkipWithError(parsed.error().message.c_str());
        return;
    }
    const json::Value arguments = move_arguments(count);
    auto baseline = bench::full_parse_baseline(manifest());
    // A move of 100 keys, timed beside each larger move.
    const json::Value small_arguments = move_arguments(100);
    bench::AlternatingBaseline small([&] {
        auto outcome = apply_manifest_edit(*parsed, [&](json::Value& document) {
            return bulk_key_edit(document, small_arguments);
        });
        benchmark::DoNotOptimize(outcome);
    });
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        auto outcome = apply_manifest_edit(
            *parsed, [&](json::Value& document) { return bulk_key_edit(document, arguments); });
        spent += std::chrono::steady_clock::now() - start;
        if (!outcome || !outcome->is_changed()) {
            state.SkipWithError(outcome ? "the move changed nothing"
                                        : outcome.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome);
        if (count != 100)
            small.run(state);
    }
    const double per_move = spent.count() / static_cast<double>(state.iterations());
    state.counters["vs_full_parse"] = per_move / baseline.mean_seconds();
    if (count != 100)
        state.counters["vs_100_keys"] = per_move / small.mean_seconds();
}
BENCHMARK(BM_MoveKeys)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The edit alone on a copy of the document tree, without the driver.
void BM_MoveKeysOnTree(benchmark::State& state) {
    auto tree = json::parse(manifest());
    if (!tree) {
        state.SkipWithError(tree.error().message.c_str());
        return;
    }
    const json::Value document = *tree->find("document");
    const json::Value arguments = move_arguments(static_cast<int>(state.range(0)));
    json::Value copy;
    for (auto _ : state) {
        // the old copy goes while the clock is stopped too
        state.PauseTiming();
        copy = document;
        state.ResumeTiming();
        auto result = bulk_key_edit(copy, arguments);
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_MoveKeysOnTree)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
