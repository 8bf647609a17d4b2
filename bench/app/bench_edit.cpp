// The editing road on the generated 10 MB manifest (20 scenes, 5,000
// elements): one "rename" through the edit dispatcher up to the answered
// snapshot text, and the snapshot build alone (its text included). Each is
// reported beside one parse_manifest of the same text, timed in the same
// run ("vs_parse": parse time over the measured time). The stage takes
// every rebuild at no cost; its own work belongs to the stage page.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include <kesmo/app/edits/edit_table.hpp>
#include <kesmo/app/edits/editor_operations.hpp>
#include <kesmo/app/pages/snapshot.hpp>
#include <kesmo/app/platform/headless.hpp>
#include <kesmo/app/state/element_properties.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/keyframes/keyframe_operation.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/properties/element_update.hpp>

#include "full_parse.hpp"
#include "manifest_generator.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::app;

const std::string& manifest() {
    static const std::string text = kesmo::bench::generate_manifest();
    return text;
}

class FreeStage final : public Stage {
public:
    Result<void> rebuild(const project::Project&) override {
        ++m_revision;
        return {};
    }
    std::uint64_t revision() const override { return m_revision; }
    void set_project_path(std::filesystem::path) override {}

private:
    std::uint64_t m_revision = 1;
};

double parse_seconds() {
    const auto start = std::chrono::steady_clock::now();
    auto parsed = project::parse_manifest(manifest());
    benchmark::DoNotOptimize(parsed);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same manifest with the keys' segments written out, which key edits
// need.
const std::string& keyed_manifest() {
    static const std::string text = [] {
        kesmo::bench::ManifestShape shape;
        shape.exportable = true;
        return kesmo::bench::generate_manifest(shape);
    }();
    return text;
}

Session open_session(const std::string& text = manifest()) {
    auto parsed = project::parse_manifest(text);
    if (!parsed) {
        std::fprintf(stderr, "the generated manifest did not parse: %s\n",
                     parsed.error().message.c_str());
        std::abort();
    }
    Session session(steady_clock(), std::move(*parsed), std::make_unique<FreeStage>());
    session.document_id = "1";
    session.current_scene = session.project().scenes.front().id;
    return session;
}

void report(benchmark::State& state, double measured, double baseline, std::size_t runs) {
    state.counters["vs_parse"] = runs ? (baseline / runs) / (measured / runs) : 0;
    state.counters["parse_ms"] = runs ? baseline / runs * 1000 : 0;
}

void BM_RenameToSnapshot(benchmark::State& state) {
    HeadlessPlatform platform;
    Session session = open_session();
    const std::int64_t scene = *session.current_scene;
    double measured = 0, baseline = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        EditRequest request;
        request.action = "rename";
        request.scene = scene;
        request.name = runs % 2 ? "Scene A" : "Scene B";
        const auto start = std::chrono::steady_clock::now();
        auto done = dispatch_edit(session, request, std::nullopt);
        auto snapshot = build_editor_snapshot(session, "editor-1", platform);
        std::string text = snapshot_text(*snapshot);
        benchmark::DoNotOptimize(text);
        measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!done || !snapshot)
            state.SkipWithError("the rename failed");
        state.PauseTiming();
        baseline += parse_seconds();
        ++runs;
        state.ResumeTiming();
    }
    report(state, measured, baseline, runs);
}
BENCHMARK(BM_RenameToSnapshot)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SnapshotAlone(benchmark::State& state) {
    HeadlessPlatform platform;
    Session session = open_session();
    double measured = 0, baseline = 0;
    std::size_t runs = 0;
    (void)build_editor_snapshot(session, "editor-1", platform); // the document view is cached
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto snapshot = build_editor_snapshot(session, "editor-1", platform);
        std::string text = snapshot_text(*snapshot);
        benchmark::DoNotOptimize(text);
        measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        baseline += parse_seconds();
        ++runs;
        state.ResumeTiming();
    }
    report(state, measured, baseline, runs);
}
BENCHMARK(BM_SnapshotAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

// The Properties pane's opacity change of one element: the "element-properties"
// edit (the selection's record, the check of its editable keys, the update
// and its one undo step) against the same update and commit called
// directly, alternating, each call setting a new value; between them the
// document view is read as the answered editor state reads it. "vs_direct" is the
// edit's time over the direct one's, "vs_parse" as above.
void BM_PaneEditAgainstDirectUpdate(benchmark::State& state) {
    Session session = open_session();
    const std::int64_t scene = *session.current_scene;
    const auto& entries = session.project().scenes.front().pane_entries;
    // The first element whose opacity the pane may change.
    std::int64_t element = -1;
    for (const auto& entry : entries) {
        session.selection = {{entry.id, 0}};
        const auto keys = read_element_properties(session).editable;
        if (std::find(keys.begin(), keys.end(), "opacity") != keys.end()) {
            element = entry.id;
            break;
        }
    }
    if (element < 0) {
        std::fprintf(stderr, "no element of the first scene takes an opacity\n");
        std::abort();
    }
    const std::int64_t timeline = *session_scene(session, scene);
    double edit = 0, direct = 0, baseline = 0;
    std::size_t runs = 0;
    auto by_pane = [&](double opacity, bool timed) {
        // Every edit answers with the editor state, which reads the changed
        // document once; the pane edit finds that view ready.
        (void)session.document_view();
        const json::Value changes =
            json::Object{{"opacity", json::Value::number(json::number_text(opacity))}};
        EditRequest request;
        request.action = "element-properties";
        request.scene = scene;
        request.element = element;
        request.time = session.current_playhead_ms();
        request.changes = *json::parse(json::write_compact(changes));
        auto start = std::chrono::steady_clock::now();
        auto done = dispatch_edit(session, request, std::nullopt);
        if (timed)
            edit += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!done) {
            std::fprintf(stderr, "the pane edit failed: %s\n", done.error().message.c_str());
            std::abort();
        }
    };
    auto by_update = [&](double opacity) {
        project::ElementUpdate update;
        update.scene_id = scene;
        update.element_id = element;
        update.timeline_id = timeline;
        update.time_ms = session.playhead_ms;
        update.changes = *json::parse(json::write_compact(json::Value(
            json::Object{{"opacity", json::Value::number(json::number_text(opacity))}})));
        update.full_update = true;
        auto start = std::chrono::steady_clock::now();
        auto outcome = project::update_element_properties(session.project(), update);
        if (outcome && outcome->changed)
            (void)commit_session_edit(session, driver_edit(std::move(*outcome), scene, {element}),
                                      "Change Opacity", true, 0);
        direct += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!outcome) {
            std::fprintf(stderr, "the update failed: %s\n", outcome.error().message.c_str());
            std::abort();
        }
    };
    // The first edit of a project as read reads its document from the text;
    // after it, both roads start from the tree the edit before them left.
    by_pane(0.95, false);
    for (auto _ : state) {
        const double opacity = 0.1 + 0.8 * double(runs % 7) / 7;
        // Whichever runs first follows the baseline's parse, with colder
        // caches: the order alternates.
        if (runs % 2 == 0) {
            by_pane(opacity, true);
            by_update(opacity / 2);
        } else {
            by_update(opacity / 2);
            by_pane(opacity, true);
        }
        state.PauseTiming();
        baseline += parse_seconds();
        ++runs;
        state.ResumeTiming();
    }
    state.counters["edit_ms"] = runs ? edit / runs * 1000 : 0;
    state.counters["direct_ms"] = runs ? direct / runs * 1000 : 0;
    state.counters["vs_direct"] = direct > 0 ? edit / direct : 0;
    state.counters["edit_parses"] = baseline > 0 ? edit / baseline : 0;
    state.counters["direct_parses"] = baseline > 0 ? direct / baseline : 0;
}
BENCHMARK(BM_PaneEditAgainstDirectUpdate)->Unit(benchmark::kMillisecond)->Iterations(20);

// One key's value of an element of the first scene (of the manifest with
// its key segments), changed by the
// assistant's "update_keyframe" through the editor operation executor,
// against the same change through the edit driver (keyframe_operation
// inside apply_manifest_edit, then commit_undoable), alternating, each call
// a new value. "vs_driver" is the executor's time over the driver's;
// "executor_parses" and "driver_parses" are each in full parses.
void BM_ExecutorKeyUpdateAgainstDriver(benchmark::State& state) {
    Session session = open_session(keyed_manifest());
    const std::int64_t scene = *session.current_scene;
    const std::int64_t timeline = *session_scene(session, scene);
    // The first opacity key (channel 14) of the first scene's first timeline.
    const json::Value document = *project::read_manifest_document(session.project());
    const json::Value* animations =
        document.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0/animations");
    std::int64_t element = -1, time = -1;
    for (const json::Value& animation : animations ? animations->as_array() : json::Array{}) {
        for (const json::Value& track : json::array_at_key(&animation, "keyframes"))
            if (json::integer_at(track, "type") == 14 &&
                !json::array_at_key(&track, "keyValues").empty()) {
                element = *json::integer_at(animation, "element_id");
                time = *json::integer_at(json::array_at_key(&track, "keyValues").front(), "time");
                break;
            }
        if (element >= 0)
            break;
    }
    if (element < 0) {
        std::fprintf(stderr, "no opacity key in the first scene\n");
        std::abort();
    }
    auto arguments = [&](double value) {
        return json::Value(
            json::Object{{"changes", json::Object{{"value", json::Value::from_double(value)}}},
                         {"element_id", json::Value::integer(element)},
                         {"layer", "main"},
                         {"property", "opacity"},
                         {"scene_id", json::Value::integer(scene)},
                         {"time_ms", json::Value::integer(time)},
                         {"timeline_id", json::Value::integer(timeline)}});
    };
    // The first edit of a project as read reads its document from the text;
    // after it, both roads start from the tree the edit before them left.
    if (auto first =
            run_editor_operation(session, EditorRequest{"update_keyframe", arguments(0.9), true});
        !first) {
        std::fprintf(stderr, "the first update failed: %s\n", first.error().message.c_str());
        std::abort();
    }
    auto parse = kesmo::bench::full_parse_baseline(keyed_manifest());
    double executor = 0, driver = 0;
    std::size_t runs = 0;
    auto by_executor = [&] {
        const json::Value by_tool = arguments(0.1 + 0.8 * double(runs % 7) / 7);
        auto start = std::chrono::steady_clock::now();
        auto done = run_editor_operation(session, EditorRequest{"update_keyframe", by_tool, true});
        executor += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!done) {
            std::fprintf(stderr, "the tool's update failed: %s\n", done.error().message.c_str());
            std::abort();
        }
    };
    auto by_driver = [&] {
        const json::Value direct = arguments(0.05 + 0.8 * double(runs % 5) / 5);
        auto start = std::chrono::steady_clock::now();
        auto outcome = project::apply_manifest_edit(session.project(), [&](json::Value& copy) {
            return project::keyframe_operation(
                copy, "update_keyframe", direct,
                project::easing_choice(session.project().timeline_easings, scene, timeline));
        });
        if (outcome && outcome->changed)
            (void)project::commit_undoable(
                session.project(), *outcome,
                project::undo_record(session_target(session), "Update Keyframe"));
        driver += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!outcome) {
            std::fprintf(stderr, "the driver's update failed: %s\n",
                         outcome.error().message.c_str());
            std::abort();
        }
    };
    for (auto _ : parse.around(state)) {
        // Whichever runs first follows the baseline's parse, with colder
        // caches: the order alternates.
        if (runs % 2 == 0) {
            by_executor();
            by_driver();
        } else {
            by_driver();
            by_executor();
        }
        ++runs;
    }
    state.counters["executor_ms"] = runs ? executor / runs * 1000 : 0;
    state.counters["driver_ms"] = runs ? driver / runs * 1000 : 0;
    state.counters["vs_driver"] = driver > 0 ? executor / driver : 0;
    state.counters["executor_parses"] =
        runs && parse.mean_seconds() > 0 ? executor / runs / parse.mean_seconds() : 0;
    state.counters["driver_parses"] =
        runs && parse.mean_seconds() > 0 ? driver / runs / parse.mean_seconds() : 0;
}
BENCHMARK(BM_ExecutorKeyUpdateAgainstDriver)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
