// Grouping 500 top-level elements of a scene (groups turned and scaled, five
// layouts) through the
// organisation router, and adding 50 elements to a group (each move a full
// edit of its own), on the generated manifest, beside a full parse of the
// same text. Both report "vs_full_parse": their time divided by the parse
// time measured in the same run.

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/organisation/group_membership.hpp>
#include <kesmo/project/organisation/organize_elements.hpp>
#include <kesmo/project/records/selection.hpp>

#include "full_parse.hpp"
#include "manifest_generator.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::project;

// Walks the tree depth first and gives each group, at any depth, the same turn and uneven scale.
// The node passed in is not changed itself, only its descendants, so a scene can serve as the
// starting point. A node without a children array ends the recursion.
void transform_groups(json::Value& node) {
    json::Value* children = node.find("children");
    if (children == nullptr || !children->is_array())
        return;
    for (json::Value& child : children->as_array()) {
        const json::Value* type = child.find("type");
        // Type 6 marks a group, the same test BM_AddFiftyToGroup uses. The transform goes into
        // every respProps entry that has a values object, not only the first.
        if (type != nullptr && type->as_integer() == 6)
            if (json::Value* entries = child.find("respProps"); entries && entries->is_array())
                for (json::Value& entry : entries->as_array())
                    if (json::Value* values = entry.find("values"); values && values->is_object())
                        values->as_object().set(
                            "transform", json::Object{{"rotate", json::Value::integer(15)},
                                                      {"scaleX", json::Value::number("1.25")},
                                                      {"scaleY", json::Value::number("0.8")}});
        transform_groups(child);
    }
}

// Four scenes of 1250 elements each (about 500 of them top-level), every
// group turned and scaled, and four horizontal breakpoints: five layouts.
const std::string& manifest() {
    // The initialiser runs once, on the first call. All benchmarks then share one text, so the
    // parse baseline and the edits work on the same manifest.
    static const std::string text = [] {
        bench::ManifestShape shape;
        shape.scenes = 4;
        auto parsed = json::parse(bench::generate_manifest(shape));
        if (!parsed)
            return std::string();
        // A reference into the parsed tree, so the changes below are part of what write_compact
        // turns into text at the end.
        json::Value& document = *parsed->find("document");
        for (json::Value& scene : document.find("scenes")->as_array())
            transform_groups(scene);
        json::Array breakpoints;
        // Produces the pairs [1,300], [2,600], [3,900] and [4,1200]. Together with the base layout
        // they make five layouts, as the vertical list stays empty.
        for (int id = 1; id <= 4; ++id)
            breakpoints.push_back(
                json::Array{json::Value::integer(id), json::Value::integer(300 * id)});
        json::Value& layouts = *document.find("layoutBreakpoints");
        layouts.as_object().set("h", std::move(breakpoints));
        layouts.as_object().set("v", json::Array{});
        // One past the highest breakpoint id used above, so the next id handed out does not
        // collide with 1 to 4.
        layouts.as_object().set("nextId", json::Value::integer(5));
        return json::write_compact(*parsed);
    }();
    return text;
}

bench::AlternatingBaseline full_parse_baseline() {
    return bench::full_parse_baseline(manifest());
}

// The unlocked top-level elements of the first scene.
std::vector<std::int64_t> top_level_ids() {
    std::vector<std::int64_t> ids;
    auto document = json::parse(manifest());
    if (!document)
        return ids;
    // Takes ids in document order and stops collecting at 500. The isLocked and id members are
    // read without a null check, so each top-level child in the generated manifest has to carry
    // both.
    for (const json::Value& child : document->at_pointer("/document/scenes/0/children")->as_array())
        if (!child.find("isLocked")->is_true() && ids.size() < 500)
            ids.push_back(*child.find("id")->as_integer());
    return ids;
}

void BM_ManifestParse(benchmark::State& state) {
    bench::run_manifest_parse(state, manifest());
}
BENCHMARK(BM_ManifestParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// The selection and the arguments are prepared once, before the loop, so the measured time holds
// only the edit itself.
void BM_GroupTopLevel(benchmark::State& state) {
    auto parsed = parse_manifest(manifest());
    if (!parsed) {
        state.SkipWithError(parsed.error().message.c_str());
        return;
    }
    const std::vector<std::int64_t> ids = top_level_ids();
    json::Array list;
    for (std::int64_t id : ids)
        list.push_back(json::Value::integer(id));
    // The ids were read from the scene at index 0, so scene_id 1 has to be that scene's id.
    const json::Value arguments =
        json::Object{{"scene_id", json::Value::integer(1)}, {"element_ids", std::move(list)}};
    auto baseline = full_parse_baseline();
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        // A separate clock around the edit alone feeds the ratio, which keeps the result check and
        // the loop's other work out of it.
        const auto start = std::chrono::steady_clock::now();
        auto outcome = apply_manifest_edit(*parsed, [&](json::Value& document) {
            return organize_elements(document, "group_elements", arguments, 0, {});
        });
        spent += std::chrono::steady_clock::now() - start;
        // An edit that succeeds but changes nothing also counts as an error; otherwise a quick
        // no-op would show up as a very good time.
        if (!outcome || !outcome->is_changed()) {
            state.SkipWithError(outcome ? "nothing grouped" : outcome.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome);
    }
    // Reports how many elements were really grouped, which can be fewer than 500 if the scene has
    // fewer unlocked ones.
    state.counters["elements"] = static_cast<double>(ids.size());
    // Mean edit time over mean parse time. Three edits taking 0.6 s in total average 0.2 s, and
    // beside a 0.1 s parse that gives 2.0.
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
}
BENCHMARK(BM_GroupTopLevel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AddFiftyToGroup(benchmark::State& state) {
    auto parsed = parse_manifest(manifest());
    if (!parsed) {
        state.SkipWithError(parsed.error().message.c_str());
        return;
    }
    // A second, plain JSON parse used just to choose ids; the edit runs on the parsed project. The
    // children pointer refers into this tree, so the tree must outlive both loops below.
    auto document = json::parse(manifest());
    const json::Value* children = document->at_pointer("/document/scenes/0/children");
    std::vector<SelectedEntry> selection;
    // Finds the first unlocked group and stops there. It becomes the first entry of the selection,
    // ahead of the elements to be added to it.
    for (const json::Value& child : children->as_array()) {
        if (child.find("isLocked")->is_true())
            continue;
        const bool group = child.find("type")->as_integer() == 6;
        const std::int64_t id = *child.find("id")->as_integer();
        if (group) {
            selection.push_back({id, 0});
            break;
        }
    }
    // The loop below calls front(), which needs at least one entry.
    if (selection.empty()) {
        state.SkipWithError("no unlocked top-level group");
        return;
    }
    for (const json::Value& child : children->as_array()) {
        // The size includes the group, so filling stops at 51 entries: the group and 50 elements.
        if (selection.size() > 50)
            break;
        const std::int64_t id = *child.find("id")->as_integer();
        // Leaves out the target group, which is already the first entry. Other unlocked groups are
        // not filtered, so they may be among the elements added.
        if (!child.find("isLocked")->is_true() && id != selection.front().element_id)
            selection.push_back({id, 0});
    }
    auto baseline = full_parse_baseline();
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        auto outcome = change_group_membership(*parsed, 1, 0, selection, true);
        spent += std::chrono::steady_clock::now() - start;
        if (!outcome || !outcome->changed) {
            state.SkipWithError(outcome ? "nothing added" : outcome.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome);
    }
    // Subtracts the group itself, so a full selection of 51 entries reports 50.
    state.counters["elements"] = static_cast<double>(selection.size() - 1);
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
}
BENCHMARK(BM_AddFiftyToGroup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
