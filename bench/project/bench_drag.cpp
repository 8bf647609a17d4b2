// A drag on the stage: successive position changes of one element of the
// generated 10 MB manifest (20 scenes, 5,000 elements), each recorded as a
// history step and merged into the drag's first step, as the editor does.
// With the base layout current the 1,000 steps are in-place edits; with a
// breakpoint layout current each step goes through the edit driver, so that
// drag is 20 steps. Reports the time per step and the memory the merged
// history holds; BM_UndoableMoves keeps 100 in-place moves as 100 steps of
// their own, each with its snapshot. The stage rebuild after each step belongs to the editor and
// is not timed here; RapidJSON's DOM parse of the same text is timed beside
// every drag as the baseline ("vs_rapidjson": baseline time over step time).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/scenes/scene_edits.hpp>

#include "manifest_generator.hpp"
#include "rapidjson_baseline.hpp"

namespace {

namespace project = kesmo::project;
namespace json = kesmo::json;

const std::string& manifest() {
    static const std::string text = kesmo::bench::generate_manifest();
    return text;
}

// The same manifest with breakpoint 1 current.
const std::string& breakpoint_manifest() {
    static const std::string text = [] {
        std::string changed = manifest();
        std::string_view base = "\"hCurrentId\": 0";
        changed.replace(changed.find(base), base.size(), "\"hCurrentId\": 1");
        return changed;
    }();
    return text;
}

project::Project parsed_manifest(const std::string& text) {
    auto result = project::parse_manifest(text);
    if (!result) {
        std::fprintf(stderr, "the generated manifest did not parse: %s\n",
                     result.error().message.c_str());
        std::abort();
    }
    return std::move(*result);
}

// A session whose stage takes every rebuild at no cost.
class BenchSession final : public project::EditorSession {
public:
    explicit BenchSession(project::Project project) : m_project(std::move(project)) {}
    project::Project& project() override { return m_project; }
    const project::ExpansionRecord& expansion_record() const override { return m_expansions; }
    kesmo::Result<void> refresh_canvas_after_edit() override { return {}; }
    std::uint32_t current_playhead_ms() const override { return 0; }
    void stop_playback(std::uint32_t) override {}
    void sync_session_after_edit(const project::HistoryTarget&) override {}
    void set_selected_scenes(std::vector<std::int64_t>) override {}
    bool has_timeline_lanes() const override { return false; }
    kesmo::Result<void> apply_timeline_lanes(json::Value&) const override { return {}; }

private:
    project::Project m_project;
    project::ExpansionRecord m_expansions;
};

std::size_t heap_in_use() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

enum class Merge : bool { No, Yes };

void drag(benchmark::State& state, const std::string& text, int drag_steps, Merge merge) {
    std::chrono::duration<double> dragging{};
    std::chrono::duration<double> baseline{};
    std::size_t project_bytes = 0;
    // Signed: the drag may leave the project itself a little smaller.
    double history_bytes = 0;
    std::size_t tree_bytes = 0;
    for (auto _ : state) {
        std::size_t before = heap_in_use();
        BenchSession session(parsed_manifest(text));
        project::Project& open = session.project();
        project_bytes = heap_in_use() - before;
        // An element in the middle of the document, as the user grabs it.
        const project::PositionRecord& grabbed = open.positions[open.positions.size() / 2];
        std::int64_t scene_id = grabbed.scene_id;
        std::int64_t element_id = grabbed.element_id;
        double x = grabbed.x;
        double y = grabbed.y;

        auto start = std::chrono::steady_clock::now();
        for (int step = 1; step <= drag_steps; ++step) {
            auto moved = project::change_position_edit(session, scene_id, element_id,
                                                       x + step * 0.5, y - step * 0.25);
            if (!moved) {
                state.SkipWithError(moved.error().message.c_str());
                return;
            }
            if (merge == Merge::Yes)
                project::merge_last_history_entry(open, "drag");
        }
        auto time = std::chrono::steady_clock::now() - start;
        dragging += time;
        state.SetIterationTime(std::chrono::duration<double>(time).count());
        std::size_t steps = merge == Merge::Yes ? 1 : static_cast<std::size_t>(drag_steps);
        if (open.undo_list.size() != steps) {
            state.SkipWithError("the drag did not leave the steps it should");
            return;
        }
        // The tree the last edit through the driver left belongs to the
        // project, not to its history: counted apart.
        std::size_t with_tree = heap_in_use();
        open.edit_base.reset();
        std::size_t after = heap_in_use();
        tree_bytes = with_tree - after;
        history_bytes = static_cast<double>(after) - static_cast<double>(before) -
                        static_cast<double>(project_bytes);

        auto baseline_start = std::chrono::steady_clock::now();
        bool baseline_ok = kesmo::bench::rapidjson_dom_parse(manifest());
        baseline += std::chrono::steady_clock::now() - baseline_start;
        if (!baseline_ok) {
            state.SkipWithError("the baseline failed");
            return;
        }
    }
    double step_seconds = dragging.count() / static_cast<double>(state.iterations()) / drag_steps;
    double baseline_seconds = baseline.count() / static_cast<double>(state.iterations());
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["step_us"] = step_seconds * 1e6;
    state.counters["vs_rapidjson"] = baseline_seconds / step_seconds;
    state.counters["project_MB"] = static_cast<double>(project_bytes) / 1e6;
    state.counters[merge == Merge::Yes ? "merged_history_MB" : "history_MB"] = history_bytes / 1e6;
    state.counters["edit_tree_MB"] = static_cast<double>(tree_bytes) / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1e3;
}
void BM_DragPositionChanges(benchmark::State& state) {
    drag(state, manifest(), 1000, Merge::Yes);
}
BENCHMARK(BM_DragPositionChanges)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_DragInBreakpointLayout(benchmark::State& state) {
    drag(state, breakpoint_manifest(), 20, Merge::Yes);
}
BENCHMARK(BM_DragInBreakpointLayout)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_UndoableMoves(benchmark::State& state) {
    drag(state, manifest(), 100, Merge::No);
}
BENCHMARK(BM_UndoableMoves)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
BENCHMARK_MAIN();
