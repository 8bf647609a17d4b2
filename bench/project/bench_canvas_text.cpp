// A stage text command (a new html text) on a text element of the generated
// 10 MB manifest. BM_CanvasText reports "vs_full_parse": its time divided by
// that of parse_manifest of the same text in the same run. Only the edited
// scene is parsed alone; the changed text is parsed once, and with nothing
// keyed the edit driver does not run.

#include <chrono>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include <kesmo/json/json.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>
#include <kesmo/project/properties/canvas_text.hpp>

#include "full_parse.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::project;

// The first unlocked text at the top of the first scene.
Result<std::pair<Project, std::int64_t>> prepared() {
    // Parsing and finding the element happen once, before the benchmark loop, so neither counts
    // towards the command's time.
    Project project = KESMO_TRY(parse_manifest(bench::default_manifest()));
    const json::Value document = KESMO_TRY(read_manifest_document(project));
    for (const json::Value& element :
         json::array_at_key(document.at_pointer("/scenes/0"), "children")) {
        // A missing isLocked counts as unlocked; only a value that is present and true rules the
        // element out.
        const json::Value* locked = element.find("isLocked");
        if (json::integer_at(element, "type") == 4 && !(locked && locked->is_true()))
            return std::pair{std::move(project), *json::integer_at(element, "id")};
    }
    return fail("No text to edit");
}

// Builds one command parameter: typed(1, 24) gives {"type":1,"value":24}. The value goes through
// the JSON writer, so quotes inside an html string are escaped and the text stays valid JSON.
std::string typed(int type, const json::Value& value) {
    return R"({"type":)" + std::to_string(type) + R"(,"value":)" + json::write_compact(value) + "}";
}

// Writes the command as JSON text and parses it. Action 1008 takes 18 parameters: the id pair, the
// html, four flags, 24, the font and ten components. Parameters carry no names, so their order
// must be kept.
json::Value text_command(std::int64_t scene_id, std::int64_t id, const std::string& html) {
    // Counted from the same html that action 1008 carries, so the word and letter counts in action
    // 118 agree with it.
    const TextUnits units = count_text_units(html);
    std::string params = typed(8, json::Array{json::Value::integer(id), json::Value::integer(0)}) +
                         "," + typed(5, html);
    for (int flag = 0; flag < 4; ++flag)
        params += "," + typed(4, false);
    params += "," + typed(1, json::Value::integer(24)) + "," + typed(5, "Georgia");
    for (int component : {0, 0, 0, 255, 0, 0, 0, 0, 0, 0})
        params += "," + typed(1, json::Value::integer(component));
    // This object travels as a string, not as nested JSON: typed(5, ...) quotes and escapes it, so
    // id 7 arrives as "{\"id\":7,\"sceneLayer\":0}".
    const std::string described = R"({"id":)" + std::to_string(id) + R"(,"sceneLayer":0})";
    const std::string units_params =
        typed(5, described) + "," +
        typed(1, json::Value::integer(static_cast<std::int64_t>(units.words))) + "," +
        typed(1, json::Value::integer(static_cast<std::int64_t>(units.letters)));
    return *json::parse(R"({"actions":[{"cmd":1008,"params":[)" + params +
                        R"(]},{"cmd":118,"params":[)" + units_params + R"(]}],"sceneId":)" +
                        std::to_string(scene_id) +
                        R"(,"symbolResourceId":-1,"responsive":true,"hLayoutId":0,"vLayoutId":0})");
}

void BM_CanvasText(benchmark::State& state) {
    auto ready = prepared();
    if (!ready) {
        state.SkipWithError(ready.error().message.c_str());
        return;
    }
    const auto& [project, id] = *ready;
    const std::int64_t scene_id = (*project.scenes).front().id;
    int edit = 0;
    auto baseline = bench::full_parse_baseline(bench::default_manifest());
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        // The counter makes the html differ in every iteration. The command is built before the
        // clock starts, so building it stays out of the ratio.
        const json::Value command =
            text_command(scene_id, id, "<p>Edited text number " + std::to_string(++edit) + "</p>");
        const auto start = std::chrono::steady_clock::now();
        auto outcome = run_canvas_text_command(project, scene_id, command);
        spent += std::chrono::steady_clock::now() - start;
        // A command that succeeds but changes nothing also stops the run, since its time would not
        // be that of an edit.
        if (!outcome || !outcome->is_changed()) {
            state.SkipWithError(outcome ? "unchanged" : outcome.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome);
    }
    // Mean seconds per command over mean seconds per parse: 0.25 would mean a quarter of a full
    // parse.
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
}
BENCHMARK(BM_CanvasText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
