// Related documents on the generated manifest (about 10 MB), each against a
// full parse of the same text measured in the same run ("vs_full_parse":
// the operation's time divided by the parse time):
//   - merging back a symbol whose stored document is the generated
//     document, after one scene was renamed in its editor;
//   - bringing a history of 200 steps in line after a save that wrote the
//     custom preloader and a script.

#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/related/keep_in_step.hpp>
#include <kesmo/project/related/merge_back.hpp>
#include <kesmo/project/related/working_copy.hpp>

#include "full_parse.hpp"
#include "manifest_generator.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::project;

// The generated document's text, as written.
std::string generated_document() {
    // The value found under "document" gives its text only together with the string it was read
    // from, so the same `manifest` must be used for the read and for `of`.
    const std::string& manifest = bench::default_manifest();
    auto top = json::read_raw_object(manifest);
    return top ? std::string(top->find("document")->of(manifest)) : std::string();
}

// A small parent whose one symbol's stored document is the generated one,
// opened in its editor (in memory) and changed there.
struct OpenSymbol {
    Project parent;
    RelatedLink link;
    Project working;
    // Empty when the constructor reached its end; otherwise the message of the step that stopped
    // it. A caller has to look here first, since `link` and `working` may be only partly filled.
    std::string error;

    OpenSymbol() {
        // The symbol's id, name and file name appear again in `link.key`, and the file name once
        // more in the check after the merge. They must stay equal, or the link no longer points at
        // this resource.
        auto parsed = parse_manifest(
            R"({"appName":"Kesmo Studio","document":{"docVersion":4,"scenes":[],"resources":[)"
            R"({"id":5,"type":3,"name":"Big","fileName":"Big.kesmosym",)"
            R"("uuid":"{00000000-0000-4000-8000-000000000005}"}]}})");
        if (!parsed) {
            error = parsed.error().message;
            return;
        }
        parent = std::move(*parsed);
        link.key = RelatedEntry{RelatedKind::Symbol, 5, "Big", "Big.kesmosym"};
        link.stored_text = generated_document();
        auto built = build_working_symbol_document(parent, link.stored_text);
        if (!built) {
            error = built.error().message;
            return;
        }
        // The baseline is copied from the built text before that text is moved into the parser.
        // With the order reversed, the baseline would be taken from a moved-from string.
        link.baseline_text = built->text;
        link.shared_snapshot = std::move(built->shared_snapshot);
        auto opened = parse_manifest(std::move(built->text));
        if (!opened) {
            error = opened.error().message;
            return;
        }
        // The rename makes the working copy differ from its baseline, which gives the merge
        // something to bring back.
        auto renamed = apply_manifest_edit(*opened, [](json::Value& document) -> Result<void> {
            document.at_pointer("/scenes/0")->as_object().set("name", "Renamed");
            return {};
        });
        // An edit can succeed and still change nothing, so both cases are ruled out before
        // `changed` is dereferenced.
        if (!renamed || !renamed->is_changed()) {
            error = renamed ? "nothing renamed" : renamed.error().message;
            return;
        }
        working = std::move(*renamed->changed);
    }
};

void BM_ManifestParse(benchmark::State& state) {
    bench::run_manifest_parse(state, bench::default_manifest());
}
BENCHMARK(BM_ManifestParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeRelatedDocument(benchmark::State& state) {
    const OpenSymbol open;
    if (!open.error.empty()) {
        state.SkipWithError(open.error.c_str());
        return;
    }
    // The parse that the merge is compared with reads the renamed working document, so both sides
    // of the ratio deal with the same content.
    const std::string working_text = *write_manifest_text(open.working);
    auto baseline = bench::full_parse_baseline(working_text);
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        // The merge writes into the parent, so each pass needs a fresh clone; otherwise the second
        // pass would merge into an already merged project. Cloning happens before the clock is
        // read and stays out of `spent`.
        Project parent = clone_project(open.parent);
        const auto start = std::chrono::steady_clock::now();
        auto merged = merge_related_document(parent, open.link, open.working);
        spent += std::chrono::steady_clock::now() - start;
        if (!merged || !parent.file_set.contains("Big.kesmosym")) {
            state.SkipWithError(merged ? "nothing merged" : merged.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(parent);
    }
    state.counters["MB"] = static_cast<double>(working_text.size()) / 1e6;
    // Mean merge time over mean parse time: 5 passes taking 0.5 s in all, against a parse of 0.05
    // s, give 0.1 / 0.05 = 2.
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
}
BENCHMARK(BM_MergeRelatedDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The generated manifest with a custom preloader and a script resource,
// and 200 steps of history: scene renames through the edit driver and in
// place, alternately.
struct SavedHistory {
    Project project;
    // The manifest after the splice but before the 200 renames; the baseline parses this text.
    std::string text;
    std::string error;

    SavedHistory() {
        text = bench::default_manifest();
        // Finds the first brace after the "document" key, which opens its object. The inserted
        // members end in a comma because the object's own members follow them directly.
        const std::size_t document = text.find('{', text.find("\"document\""));
        text.insert(document + 1, R"("hasCustomLoader":true,"resources":[)"
                                  R"({"id":1,"type":5,"name":"app","fileName":"app.js"}],)");
        auto parsed = parse_manifest(text);
        if (!parsed) {
            error = parsed.error().message;
            return;
        }
        project = std::move(*parsed);
        // Even steps rename the second scene and odd steps the first, 100 each. The step number is
        // part of the name, so no step repeats the name its scene already has.
        for (int step = 0; step < 200; ++step) {
            const std::string name = "Step " + std::to_string(step);
            if (step % 2 == 0) {
                auto outcome = apply_manifest_edit(project, [&](json::Value& doc) -> Result<void> {
                    doc.at_pointer("/scenes/1")->as_object().set("name", name);
                    return {};
                });
                if (!outcome) {
                    error = outcome.error().message;
                    return;
                }
                commit_undoable(project, *outcome, undo_record(HistoryTarget{}, "Rename Scene"));
            } else {
                commit_undoable(project, undo_record(HistoryTarget{}, "Rename Scene"),
                                [&](ProjectState& state) { state.scenes.change()[0].name = name; });
            }
        }
        // These two entries are written straight into the project after the last step, so they add
        // no history of their own and the undo list stays at 200.
        project.file_set["preloader/preloader.kesmo"] =
            FileSetEntry{"{\"saved\":2}", std::string("{\"saved\":1}"), false};
        project.file_set["app.js"] = FileSetEntry{"app 2", std::string("app 1"), false};
    }
};

void BM_RebaseHistoryAfterSave(benchmark::State& state) {
    const SavedHistory history;
    if (!history.error.empty()) {
        state.SkipWithError(history.error.c_str());
        return;
    }
    auto baseline = bench::full_parse_baseline(history.text);
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        Project current = clone_project(history.project);
        // The saved state is taken from the clone while both files are still in its `file_set`. It
        // is made anew in each pass because the rebase consumes it, and before the clock starts so
        // that only the rebase is timed.
        Project saved = history_snapshot(current);
        const auto start = std::chrono::steady_clock::now();
        rebase_history_after_save(current, std::move(saved));
        spent += std::chrono::steady_clock::now() - start;
        // The save must keep all 200 steps, empty the current `file_set` and leave app.js in the
        // oldest step's snapshot. The size is compared first, so `front()` is never called on an
        // empty list.
        if (current.undo_list.size() != 200 || !current.file_set.empty() ||
            !current.undo_list.front().snapshot->file_set.contains("app.js")) {
            state.SkipWithError("the history did not follow the save");
            return;
        }
        benchmark::DoNotOptimize(current);
    }
    // Equal to the number of steps made in SavedHistory and to the size checked above; the three
    // change together.
    state.counters["entries"] = 200;
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
}
BENCHMARK(BM_RebaseHistoryAfterSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
