// Converting 200 top-level elements of a scene into a symbol resource on the
// generated manifest (four scenes of 1,250 elements, about 10 MB), beside a full parse of the
// same text. Reports "vs_full_parse": the conversion's time divided by the
// parse time measured in the same run.

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/organisation/symbol_conversion.hpp>

#include "full_parse.hpp"
#include "manifest_generator.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::project;

// The generated text, as written (about 10 MB), with an empty resource
// table spliced in after the document's opening brace.
const std::string& manifest() {
    static const std::string text = [] {
        bench::ManifestShape shape;
        shape.scenes = 4;
        std::string generated = bench::generate_manifest(shape);
        const std::size_t document = generated.find('{', generated.find("\"document\""));
        if (document != std::string::npos)
            generated.insert(document + 1, "\"resources\":[],");
        return generated;
    }();
    return text;
}

// The first 200 unlocked top-level elements of the first scene.
json::Value arguments() {
    json::Array ids;
    auto document = json::parse(manifest());
    if (document)
        for (const json::Value& child :
             document->at_pointer("/document/scenes/0/children")->as_array())
            if (!child.find("isLocked")->is_true() && ids.size() < 200)
                ids.push_back(*child.find("id"));
    return json::Object{
        {"element_ids", std::move(ids)}, {"name", "Symbol"}, {"scene_id", json::Value::integer(1)}};
}

void BM_ManifestParse(benchmark::State& state) {
    bench::run_manifest_parse(state, manifest());
}
BENCHMARK(BM_ManifestParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertToSymbolResource(benchmark::State& state) {
    auto parsed = parse_manifest(manifest());
    if (!parsed) {
        state.SkipWithError(parsed.error().message.c_str());
        return;
    }
    const json::Value request = arguments();
    auto baseline = bench::full_parse_baseline(manifest());
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        auto outcome = convert_to_symbol_resource(*parsed, {}, request);
        spent += std::chrono::steady_clock::now() - start;
        if (!outcome || !outcome->is_changed()) {
            state.SkipWithError(outcome ? "nothing converted" : outcome.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["elements"] =
        static_cast<double>(request.find("element_ids")->as_array().size());
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
}
BENCHMARK(BM_ConvertToSymbolResource)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
