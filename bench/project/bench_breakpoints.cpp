// Adding a breakpoint through the edit driver on the generated 10 MB
// manifest, beside a full parse of the same manifest into a Project.
// BM_AddBreakpoint reports "vs_full_parse": its time divided by the time of
// BM_ManifestParse measured in the same run (BM_AddSecondBreakpoint
// likewise). An addition gives every scene, element and timeline entries for
// the new layout pairs, so most of the document changes.
// BM_AddBreakpointOnTree times the operation alone on a document tree.

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/layouts/breakpoint_operations.hpp>
#include <kesmo/project/layouts/layout_operation.hpp>

#include "full_parse.hpp"
#include "manifest_generator.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::project;

const std::string& manifest() {
    return bench::default_manifest();
}

const json::Value& addition() {
    static const json::Value arguments =
        json::Object{{"direction", "horizontal"}, {"value", json::Value::integer(768)}};
    return arguments;
}

bench::AlternatingBaseline full_parse_baseline() {
    return bench::full_parse_baseline(manifest());
}

void BM_ManifestParse(benchmark::State& state) {
    bench::run_manifest_parse(state, manifest());
}
BENCHMARK(BM_ManifestParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times additions to a project, as a ratio to the full parse.
void time_additions(benchmark::State& state, const Project& project, const json::Value& arguments) {
    auto baseline = full_parse_baseline();
    std::chrono::duration<double> spent{};
    std::size_t changed_bytes = 0;
    for (auto _ : baseline.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        auto outcome = apply_manifest_edit(project, [&](json::Value& document) {
            return apply_layout_operation("add_breakpoint", arguments, project, document);
        });
        spent += std::chrono::steady_clock::now() - start;
        if (!outcome || !outcome->is_changed()) {
            state.SkipWithError(outcome ? "the addition changed nothing"
                                        : outcome.error().message.c_str());
            return;
        }
        changed_bytes = outcome->changed->text.size();
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
    state.counters["MB_after"] = static_cast<double>(changed_bytes) / 1e6;
}

// The generated manifest's elements hold entries for layouts (1 to 3, 0)
// that its empty breakpoint lists do not make, so the first addition drops
// them and gives every owner the new pairs: nearly every element changes.
void BM_AddBreakpoint(benchmark::State& state) {
    auto parsed = parse_manifest(manifest());
    if (!parsed) {
        state.SkipWithError(parsed.error().message.c_str());
        return;
    }
    time_additions(state, *parsed, addition());
}
BENCHMARK(BM_AddBreakpoint)->Unit(benchmark::kMillisecond)->UseRealTime();

// A second addition, to the project the first one made: every owner gains
// one entry, a copy of the selected layout's.
void BM_AddSecondBreakpoint(benchmark::State& state) {
    auto parsed = parse_manifest(manifest());
    if (!parsed) {
        state.SkipWithError(parsed.error().message.c_str());
        return;
    }
    const Project& generated = *parsed;
    auto first = apply_manifest_edit(generated, [&](json::Value& document) {
        return apply_layout_operation("add_breakpoint", addition(), generated, document);
    });
    if (!first || !first->is_changed()) {
        state.SkipWithError("the first addition failed");
        return;
    }
    const json::Value second =
        json::Object{{"direction", "horizontal"}, {"value", json::Value::integer(1200)}};
    time_additions(state, *first->changed, second);
}
BENCHMARK(BM_AddSecondBreakpoint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AddBreakpointOnTree(benchmark::State& state) {
    auto manifest_tree = json::parse(manifest());
    if (!manifest_tree) {
        state.SkipWithError(manifest_tree.error().message.c_str());
        return;
    }
    const json::Value document = *manifest_tree->find("document");
    auto breakpoints = read_breakpoint_state(document);
    if (!breakpoints) {
        state.SkipWithError(breakpoints.error().message.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        json::Value copy = document;
        state.ResumeTiming();
        auto added = add_breakpoint(copy, *breakpoints, addition());
        if (!added) {
            state.SkipWithError(added.error().message.c_str());
            return;
        }
        state.PauseTiming();
        copy = json::Value();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddBreakpointOnTree)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
