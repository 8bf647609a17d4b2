// One element property write through the edit driver on the generated
// 10 MB manifest, beside a full parse of the same manifest into a Project.
// BM_PropertyWrite reports "vs_full_parse": its time divided by the time of
// BM_ManifestParse measured in the same run (below 1 is cheaper than a parse).
// BM_DriverSteps times the steps of the same write one by one.

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/project/document/diff.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/model/elements/property_writing.hpp>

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

// The first element of the middle scene that has layout entries.
json::Value* middle_element(json::Value& document) {
    json::Array& scenes = document.find("scenes")->as_array();
    json::Value& scene = scenes[scenes.size() / 2];
    for (json::Value& child : scene.find("children")->as_array())
        if (child.find("respProps") != nullptr)
            return &child;
    return nullptr;
}

void BM_ManifestParse(benchmark::State& state) {
    bench::run_manifest_parse(state, manifest());
}
BENCHMARK(BM_ManifestParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PropertyWrite(benchmark::State& state) {
    auto parsed = parse_manifest(manifest());
    if (!parsed) {
        state.SkipWithError(parsed.error().message.c_str());
        return;
    }
    const Project project = std::move(*parsed);
    const ContainerSizes stage{{{0, 0}, {1280, 800}}};
    auto baseline = full_parse_baseline();
    int round = 0;
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        // A different opacity each time, so that every write changes the text.
        const json::Value change =
            json::Object{{"opacity", json::Value::from_double(0.25 + (round++ % 2) * 0.25)}};
        const auto start = std::chrono::steady_clock::now();
        auto outcome = apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
            json::Value* element = middle_element(document);
            if (element == nullptr)
                return fail("No element with layouts");
            return create_element_properties(*element, change, {}, {}, stage);
        });
        spent += std::chrono::steady_clock::now() - start;
        if (!outcome || !outcome->is_changed()) {
            state.SkipWithError(outcome ? "the write changed nothing"
                                        : outcome.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
}
BENCHMARK(BM_PropertyWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The driver's steps for the same write, each timed on its own (in ms): the
// document read as a tree with a copy for the edit, the diff, the new text,
// its parse, and freeing the two trees.
void BM_DriverSteps(benchmark::State& state) {
    auto parsed = parse_manifest(manifest());
    if (!parsed) {
        state.SkipWithError(parsed.error().message.c_str());
        return;
    }
    const Project project = std::move(*parsed);
    const ContainerSizes stage{{{0, 0}, {1280, 800}}};
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double, std::milli> read{}, diff{}, splice{}, parse{}, free{};
    int round = 0;
    for (auto _ : state) {
        const json::Value change =
            json::Object{{"opacity", json::Value::from_double(0.25 + (round++ % 2) * 0.25)}};
        auto start = Clock::now();
        auto document = project::detail::begin_manifest_edit(project, CounterScope::all());
        auto read_end = Clock::now();
        json::Value* element = document ? middle_element(document->new_tree) : nullptr;
        if (!element || !create_element_properties(*element, change, {}, {}, stage)) {
            state.SkipWithError("the write failed");
            return;
        }
        auto diff_start = Clock::now();
        std::vector<TextSplice> splices;
        auto diffed =
            diff_json_values(document->document_span, document->old_tree, document->new_tree,
                             document->text, splices, json::TextCheck::Done, &document->known);
        auto diff_end = Clock::now();
        std::string text = apply_text_splices(document->text, std::move(splices));
        auto splice_end = Clock::now();
        auto fresh = parse_manifest(std::move(text));
        auto parse_end = Clock::now();
        document = {};
        auto free_end = Clock::now();
        if (!diffed || !fresh) {
            state.SkipWithError("the diff or the parse failed");
            return;
        }
        read += read_end - start;
        diff += diff_end - diff_start;
        splice += splice_end - diff_end;
        parse += parse_end - splice_end;
        free += free_end - parse_end;
    }
    double runs = static_cast<double>(state.iterations());
    state.counters["read_tree_ms"] = read.count() / runs;
    state.counters["diff_ms"] = diff.count() / runs;
    state.counters["splice_ms"] = splice.count() / runs;
    state.counters["parse_ms"] = parse.count() / runs;
    state.counters["free_trees_ms"] = free.count() / runs;
}
BENCHMARK(BM_DriverSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

// The named edit alone, on a document tree: what the write adds to the
// driver's own text, diff and parse work.
void BM_PropertyWriteOnTree(benchmark::State& state) {
    auto document = json::parse(manifest());
    if (!document) {
        state.SkipWithError(document.error().message.c_str());
        return;
    }
    json::Value* element = middle_element(*document->find("document"));
    const ContainerSizes stage{{{0, 0}, {1280, 800}}};
    int round = 0;
    for (auto _ : state) {
        const json::Value change =
            json::Object{{"opacity", json::Value::from_double(0.25 + (round++ % 2) * 0.25)}};
        auto written = create_element_properties(*element, change, {}, {}, stage);
        if (!written) {
            state.SkipWithError(written.error().message.c_str());
            return;
        }
    }
}
BENCHMARK(BM_PropertyWriteOnTree)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
