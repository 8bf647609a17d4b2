// The project document core on a generated manifest of about 10 MB (20
// scenes, 5,000 elements with keyframes), beside RapidJSON's DOM parse of the
// same text. "vs_rapidjson" is RapidJSON's parse time divided by the
// measured time (above 1 is faster than one RapidJSON parse).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/history/history.hpp>

#include "full_parse.hpp"
#include "manifest_generator.hpp"
#include "rapidjson_baseline.hpp"

namespace {

namespace project = kesmo::project;
namespace json = kesmo::json;

const std::string& manifest() {
    static const std::string text = kesmo::bench::generate_manifest();
    return text;
}

const project::Project& parsed_manifest() {
    static const project::Project parsed = [] {
        auto result = project::parse_manifest(manifest());
        if (!result) {
            std::fprintf(stderr, "the generated manifest did not parse: %s\n",
                         result.error().message.c_str());
            std::abort();
        }
        return std::move(*result);
    }();
    return parsed;
}

// Times `body` alone (set-up excluded) and RapidJSON's DOM parse of the same
// text beside it in every iteration, so that the ratio holds while the
// machine's load changes.
template <class Setup, class Body>
void measure(benchmark::State& state, Setup&& setup, Body&& body) {
    const std::string& text = manifest();
    std::chrono::duration<double> spent{};
    std::chrono::duration<double> baseline{};
    for (auto _ : state) {
        auto&& input = setup();
        auto start = std::chrono::steady_clock::now();
        bool ok = body(input);
        auto time = std::chrono::steady_clock::now() - start;
        spent += time;
        state.SetIterationTime(std::chrono::duration<double>(time).count());
        auto baseline_start = std::chrono::steady_clock::now();
        bool baseline_ok = kesmo::bench::rapidjson_dom_parse(text);
        baseline += std::chrono::steady_clock::now() - baseline_start;
        if (!ok || !baseline_ok) {
            state.SkipWithError("the operation failed");
            return;
        }
    }
    state.counters["vs_rapidjson"] = baseline.count() / spent.count();
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_ParseManifest(benchmark::State& state) {
    measure(
        state, [] { return manifest(); },
        [](std::string& text) {
            auto parsed = project::parse_manifest(std::move(text));
            benchmark::DoNotOptimize(parsed);
            return parsed.has_value();
        });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(manifest().size()));
}
BENCHMARK(BM_ParseManifest)->Unit(benchmark::kMillisecond)->UseManualTime();

// A scene renamed in the index, written through write_manifest_text.
void BM_SceneRenameWrite(benchmark::State& state) {
    project::Project renamed = project::clone_project(parsed_manifest());
    renamed.scenes.change()[10].name = "Renamed \"scene\"";
    measure(
        state, [&]() -> const project::Project& { return renamed; },
        [](const project::Project& project) {
            auto text = project::write_manifest_text(project);
            benchmark::DoNotOptimize(text);
            return text.has_value();
        });
}
BENCHMARK(BM_SceneRenameWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// One element's rotation in one layout, changed through the edit driver.
kesmo::Result<void> rotate_one_element(json::Value& document, int turn) {
    json::Value* values = document.at_pointer("/scenes/10/children/3/respProps/0/values");
    if (!values)
        return kesmo::fail("no such element");
    values->as_object().set("rotation", json::Value::integer(turn));
    return {};
}

// Edit after edit, each committed with its undo step: every edit starts from
// the tree the one before it left.
void BM_PropertyEdit(benchmark::State& state) {
    project::Project session = project::clone_project(parsed_manifest());
    int turn = 0;
    auto edit = [&](project::Project& project) {
        auto outcome = project::apply_manifest_edit(
            project, [&](json::Value& document) { return rotate_one_element(document, ++turn); });
        return outcome && outcome->is_changed() &&
               project::commit_undoable(project, *outcome, project::undo_record({}, "Rotate"));
    };
    if (!edit(session)) {
        state.SkipWithError("the first edit failed");
        return;
    }
    measure(
        state, [&]() -> project::Project& { return session; }, edit);
}
BENCHMARK(BM_PropertyEdit)->Unit(benchmark::kMillisecond)->UseManualTime();

// The first edit of a project as read: the document is read from the text.
void BM_PropertyEditOfAReadProject(benchmark::State& state) {
    const project::Project& base = parsed_manifest();
    int turn = 0;
    measure(
        state, [&]() -> const project::Project& { return base; },
        [&](const project::Project& project) {
            auto outcome = project::apply_manifest_edit(project, [&](json::Value& document) {
                return rotate_one_element(document, ++turn);
            });
            benchmark::DoNotOptimize(outcome);
            return outcome.has_value() && outcome->is_changed();
        });
}
BENCHMARK(BM_PropertyEditOfAReadProject)->Unit(benchmark::kMillisecond)->UseManualTime();

// The reads of the project's settings (get_project_info): the document
// without its scenes, against the whole manifest read as a tree (the road
// they took before) and against parse_manifest, each timed beside it.
void BM_DocumentSettings(benchmark::State& state) {
    const project::Project& base = parsed_manifest();
    auto parse = kesmo::bench::full_parse_baseline(manifest());
    kesmo::bench::AlternatingBaseline whole([&] {
        auto document = project::read_manifest_document(base);
        benchmark::DoNotOptimize(document);
    });
    std::chrono::duration<double> spent{};
    for (auto _ : parse.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        auto settings = project::read_document_settings(base);
        spent += std::chrono::steady_clock::now() - start;
        if (!settings || !settings->is_object()) {
            state.SkipWithError("the settings did not read");
            return;
        }
        benchmark::DoNotOptimize(settings);
        whole.run(state);
    }
    const double each = spent.count() / static_cast<double>(state.iterations());
    state.counters["vs_full_parse"] = each / parse.mean_seconds();
    state.counters["vs_whole_tree"] = each / whole.mean_seconds();
}
BENCHMARK(BM_DocumentSettings)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t heap_in_use() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A copy of the project as an in-place step takes it before its change.
void BM_HistorySnapshot(benchmark::State& state) {
    const project::Project& base = parsed_manifest();
    for (auto _ : state) {
        project::Project snapshot = project::history_snapshot(base);
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_HistorySnapshot)->Unit(benchmark::kMicrosecond);

// 100 undoable edits, each committed and recorded through commit_undoable:
// the heap the project holds with its history, the tree the last edit left,
// and the process's peak. The
// project is parsed here (a copy would share the text and indexes of the
// one parsed before, and the heap it adds would not be the project's size).
// Then undo and redo of the newest step are timed beside a parse_manifest of
// the same text in the same run ("undo_vs_parse": undo time over parse time).
void BM_HistoryMemory(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        std::size_t before = heap_in_use();
        auto parsed = project::parse_manifest(manifest());
        if (!parsed) {
            state.SkipWithError(parsed.error().message.c_str());
            return;
        }
        project::Project session = std::move(*parsed);
        std::size_t one_project = heap_in_use() - before;
        for (int step = 0; step < 100; ++step) {
            auto outcome = project::apply_manifest_edit(
                session, [&](json::Value& document) { return rotate_one_element(document, step); });
            if (!outcome ||
                !project::commit_undoable(session, *outcome, project::undo_record({}, "Rotate"))) {
                state.SkipWithError("the edit failed");
                return;
            }
        }
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        // The trees the edits left (the last one's, and the first read's it
        // shares all else with) belong to the project, not to its history:
        // counted apart.
        std::size_t with_tree = heap_in_use() - before;
        session.edit_base.reset();
        session.edit_origin.reset();
        std::size_t with_history = heap_in_use() - before;

        std::chrono::duration<double> undo{}, redo{}, parse{};
        constexpr int rounds = 5;
        for (int round = 0; round < rounds; ++round) {
            auto start = Clock::now();
            project::undo_step(session);
            auto undone = Clock::now();
            project::redo_step(session);
            auto redone = Clock::now();
            auto reparsed = project::parse_manifest(manifest());
            auto parse_end = Clock::now();
            benchmark::DoNotOptimize(reparsed);
            undo += undone - start;
            redo += redone - undone;
            parse += parse_end - redone;
        }
        if (session.undo_list.size() != 100 || !session.redo_list.empty()) {
            state.SkipWithError("undo and redo did not keep the steps");
            return;
        }
        state.counters["project_MB"] = static_cast<double>(one_project) / 1e6;
        state.counters["with_100_steps_MB"] = static_cast<double>(with_history) / 1e6;
        state.counters["history_MB"] = static_cast<double>(with_history - one_project) / 1e6;
        state.counters["edit_tree_MB"] = static_cast<double>(with_tree - with_history) / 1e6;
        state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1e3;
        state.counters["undo_ms"] = undo.count() / rounds * 1e3;
        state.counters["redo_ms"] = redo.count() / rounds * 1e3;
        state.counters["parse_ms"] = parse.count() / rounds * 1e3;
        state.counters["undo_vs_parse"] = undo.count() / parse.count();
        state.counters["redo_vs_parse"] = redo.count() / parse.count();
        benchmark::DoNotOptimize(session);
    }
}
BENCHMARK(BM_HistoryMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
BENCHMARK_MAIN();
