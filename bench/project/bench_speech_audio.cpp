// Inserting a speech audio element into the middle scene of the generated
// 10 MB manifest (with an empty resource table added), beside a full parse
// of the same text and the same insertion through the edit driver, all
// timed in this run. BM_SpeechInsertion reports "vs_full_parse" and
// "vs_edit_driver": its time divided by theirs (below 1 is cheaper).

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/resources/speech_audio.hpp>

#include "full_parse.hpp"
#include "manifest_generator.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::project;

// The generated project with a resource table.
const Project& project() {
    static const Project prepared = [] {
        Project parsed = *parse_manifest(bench::default_manifest());
        auto outcome = apply_manifest_edit(parsed, [](json::Value& document) -> Result<void> {
            document.as_object().set("resources", json::Array{});
            return {};
        });
        return std::move(*outcome->changed);
    }();
    return prepared;
}

SpeechAudioRequest insertion() {
    SpeechAudioRequest request;
    request.scene_id = 11;
    request.start_ms = 4000;
    request.info = SpeechInfo{"azure", "en-US-AvaNeural", "Ava", "", "", 1, "Hello there"};
    request.mp3 = std::string(4096, 'x');
    request.duration_ms = 2500;
    request.timeline_id = 1;
    return request;
}

// The edit driver writing what the insertion wrote: the new scene and table.
bench::AlternatingBaseline driver_baseline() {
    auto inserted = apply_speech_audio(project(), insertion());
    const json::Value after = *read_manifest_document(inserted->project);
    return bench::AlternatingBaseline([scene = *after.at_pointer("/scenes/10"),
                                       resources = *after.find("resources")] {
        auto outcome = apply_manifest_edit(project(), [&](json::Value& document) -> Result<void> {
            *document.at_pointer("/scenes/10") = scene;
            document.as_object().set("resources", resources);
            return {};
        });
        benchmark::DoNotOptimize(outcome);
    });
}

void BM_ManifestParse(benchmark::State& state) {
    bench::run_manifest_parse(state, bench::default_manifest());
}
BENCHMARK(BM_ManifestParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpeechInsertion(benchmark::State& state) {
    const Project& base = project();
    const SpeechAudioRequest request = insertion();
    auto parse = bench::full_parse_baseline(bench::default_manifest());
    auto driver = driver_baseline();
    std::chrono::duration<double> spent{};
    for (auto _ : parse.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        auto result = apply_speech_audio(base, request);
        spent += std::chrono::steady_clock::now() - start;
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
        driver.run(state);
    }
    const double each = spent.count() / static_cast<double>(state.iterations());
    state.counters["vs_full_parse"] = each / parse.mean_seconds();
    state.counters["vs_edit_driver"] = each / driver.mean_seconds();
}
BENCHMARK(BM_SpeechInsertion)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
