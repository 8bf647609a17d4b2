// Behaviour operations on the generated 10 MB manifest, and the function
// check on a large body.
//
// BM_AddEventListener adds a click listener to a scene through the edit
// driver; it reports "vs_full_parse": its time divided by the time of
// BM_ManifestParse (parse_manifest of the same text) measured in the same
// run. BM_FunctionCheck checks one function whose body is 1 MB of ordinary
// statements.

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/project/behaviours/event_listeners.hpp>
#include <kesmo/project/behaviours/script_syntax.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>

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

// The manifest is parsed once, before the loop. Every iteration then edits the same const project
// and drops its outcome, so listeners do not pile up from one iteration to the next.
void BM_AddEventListener(benchmark::State& state) {
    auto parsed = parse_manifest(manifest());
    if (!parsed) {
        state.SkipWithError(parsed.error().message.c_str());
        return;
    }
    const Project& project = *parsed;
    // A click on scene 10 that jumps to scene 2, built once so that its cost stays out of the
    // loop.
    const json::Value arguments = json::Object{
        {"target", json::Object{{"kind", "scene"}, {"scene_id", json::Value::integer(10)}}},
        {"event", "click"},
        {"action", "jump_to_scene"},
        {"action_params", json::Object{{"scene_id", json::Value::integer(2)}}},
    };
    auto baseline = full_parse_baseline();
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        // A clock of its own, because the ratio needs the edit alone: the check of the outcome and
        // its destruction fall after the second reading, though the benchmark's own time includes
        // them.
        const auto start = std::chrono::steady_clock::now();
        auto outcome = apply_manifest_edit(project, [&](json::Value& document) {
            return event_listener_operation(document, "add_event_listener", arguments,
                                            DocumentRole::Project);
        });
        spent += std::chrono::steady_clock::now() - start;
        // An edit that changed nothing would time the wrong work, so it ends the run just as an
        // error does. The error is read only when there is no outcome.
        if (!outcome || !outcome->is_changed()) {
            state.SkipWithError(outcome ? "the addition changed nothing"
                                        : outcome.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome);
    }
    // Mean edit time over mean parse time: 0.5 s spent in 10 iterations beside a mean parse of 0.1
    // s gives 0.5.
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
}
BENCHMARK(BM_AddEventListener)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string& large_function() {
    static const std::string text = [] {
        std::string body;
        // The size is tested before each round, so the body ends at or slightly above 1000000
        // bytes.
        for (int i = 0; body.size() < 1000000; ++i) {
            // The counter gives each round its own variable; the first round declares v0 as a + b
            // * (c - 0).
            std::string name = "v" + std::to_string(i);
            body += "    var " + name + " = a + b * (c - " + std::to_string(i) + ");\n";
            // Adds a condition, a call, a string and a template literal to each round, so the
            // checker meets more than plain arithmetic.
            body += "    if (" + name + " > 2) { " + name + " = f(" + name + ", 'text', `t${" +
                    name + "}`); }\n";
        }
        // The parameters are the four outside names that the body uses.
        return "\tfunction large(a,b,c,f) {\n" + body + "\n}";
    }();
    return text;
}

void BM_FunctionCheck(benchmark::State& state) {
    const std::string& text = large_function();
    for (auto _ : state) {
        auto checked = check_function_syntax(text);
        if (!checked) {
            state.SkipWithError(checked.error().message.c_str());
            return;
        }
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    // Total bytes over all iterations, from which the library derives a throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FunctionCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
