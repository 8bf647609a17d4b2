// has_unsaved_changes on the generated 10 MB manifest: for a document whose
// text is the saved one (the same text, and an equal copy of it), and for one
// that differs from it only by a timeline's playhead (so the texts differ and
// both are compared as JSON). The "AfterAnEdit" forms edit the document
// through the driver before each check (untimed): a rename, which is a
// change, or a playhead, which is none. Each reports "vs_full_parse": its time over one
// parse_manifest of the same text, timed in turn with every iteration.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>

#include "full_parse.hpp"
#include "manifest_generator.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::app;

project::Project parsed(const std::string& text) {
    auto project = project::parse_manifest(text);
    if (!project) {
        std::fprintf(stderr, "the manifest did not parse: %s\n", project.error().message.c_str());
        std::abort();
    }
    return std::move(*project);
}

// The generated manifest with the first timeline's playhead at 750 ms.
std::string moved_playhead(std::string text) {
    const auto timelines = text.find("\"current_timeline\"");
    const auto name = text.find("\"name\"", timelines);
    if (timelines == std::string::npos || name == std::string::npos) {
        std::fprintf(stderr, "the generated manifest has no timeline\n");
        std::abort();
    }
    text.insert(name, "\"current_time\": 750, ");
    return text;
}

// `before` runs untimed before each check.
void time_check(benchmark::State& state, Session& session, bool expected,
                const std::function<void(int round)>& before = {}) {
    auto baseline = bench::full_parse_baseline(bench::default_manifest());
    std::chrono::duration<double> spent{};
    int round = 0;
    for (auto _ : baseline.around(state)) {
        if (before)
            before(++round);
        const auto start = std::chrono::steady_clock::now();
        const bool changed = has_unsaved_changes(session);
        spent += std::chrono::steady_clock::now() - start;
        if (changed != expected) {
            state.SkipWithError(changed ? "the document counts as changed"
                                        : "the document counts as unchanged");
            return;
        }
    }
    state.counters["vs_full_parse"] =
        (spent.count() / static_cast<double>(state.iterations())) / baseline.mean_seconds();
    state.counters["parse_ms"] = baseline.mean_seconds() * 1000;
}

void BM_UnchangedDocument(benchmark::State& state) {
    Session session(steady_clock(), parsed(bench::default_manifest()), nullptr);
    // As an open or a save leaves it: the saved text is the project's own.
    session.keep_saved_text(*project::write_manifest_text(session.project()));
    time_check(state, session, false);
}
BENCHMARK(BM_UnchangedDocument)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_UnchangedCopy(benchmark::State& state) {
    Session session(steady_clock(), parsed(bench::default_manifest()), nullptr);
    // Equal bytes held apart, as after edits undone back to the saved text.
    session.saved_text = *project::write_manifest_text(session.project());
    time_check(state, session, false);
}
BENCHMARK(BM_UnchangedCopy)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PlayheadOnlyChange(benchmark::State& state) {
    Session session(steady_clock(), parsed(moved_playhead(bench::default_manifest())), nullptr);
    session.saved_text = *project::write_manifest_text(parsed(bench::default_manifest()));
    if (session.saved_text == *project::write_manifest_text(session.project())) {
        state.SkipWithError("the playhead did not reach the text");
        return;
    }
    time_check(state, session, false);
}
BENCHMARK(BM_PlayheadOnlyChange)->Unit(benchmark::kMillisecond)->Iterations(20);

// Sets a member of scene 10's first element, or of its first timeline.
void edit_scene_ten(Session& session, bool element, int round) {
    auto outcome =
        project::apply_manifest_edit(session.project(), [&](json::Value& document) -> Result<void> {
            json::Value* target = document.at_pointer(element ? "/scenes/10/children/0"
                                                              : "/scenes/10/timelines/timelines/0");
            if (!target || !target->is_object())
                return fail("scene 10 has no such record");
            if (element)
                target->as_object().set("name", round % 2 ? "Renamed" : "Renamed again");
            else
                target->as_object().set("current_time", json::Value::integer(round % 2 ? 50 : 60));
            return {};
        });
    if (!outcome || !outcome->is_changed()) {
        std::fprintf(stderr, "the edit did not apply\n");
        std::abort();
    }
    session.project() = std::move(*outcome->changed);
}

void time_after_edits(benchmark::State& state, bool rename) {
    Session session(steady_clock(), parsed(bench::default_manifest()), nullptr);
    session.keep_saved_text(session.project().text.str());
    time_check(state, session, rename, [&](int round) { edit_scene_ten(session, rename, round); });
}

void BM_RenameAfterAnEdit(benchmark::State& state) {
    time_after_edits(state, true);
}
BENCHMARK(BM_RenameAfterAnEdit)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PlayheadAfterAnEdit(benchmark::State& state) {
    time_after_edits(state, false);
}
BENCHMARK(BM_PlayheadAfterAnEdit)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
