// The assistant's read-only tools on the generated manifests (10.7 MB: 20
// scenes, 5,000 elements; 0.9 MB: 20 scenes, 500 elements), each against
// one parse_manifest of the same text timed beside every iteration
// ("vs_full_parse": the tool's time over the parse's). The "Whole" forms
// take the road through the whole manifest, which the tools took before.
// The "AfterEdit" forms rename an element of the scene read before each
// read (untimed): the first read of each new text, from the tree the edit
// left. The plain forms read one text again and again. update_element,
// which reads the element it writes, is timed the same way.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/app/assistant/tools/domain.hpp>
#include <kesmo/app/assistant/tools/project_tools.hpp>
#include <kesmo/media/media_prober.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>

#include "full_parse.hpp"
#include "manifest_generator.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::app;

const std::string& manifest(int elements) {
    static const std::string large = bench::generate_manifest();
    static const std::string small = [] {
        bench::ManifestShape shape;
        shape.elements = 500;
        return bench::generate_manifest(shape);
    }();
    return elements == 500 ? small : large;
}

class FreeStage final : public Stage {
public:
    Result<void> rebuild(const project::Project&) override { return {}; }
    std::uint64_t revision() const override { return 1; }
    void set_project_path(std::filesystem::path) override {}
};

Session open_session(const std::string& text, bool whole) {
    auto parsed = project::parse_manifest(text);
    if (!parsed) {
        std::fprintf(stderr, "the generated manifest did not parse: %s\n",
                     parsed.error().message.c_str());
        std::abort();
    }
    // The same text with a blank after it, which the parse did not make: no
    // spans are kept for it, so the tools read the whole manifest.
    if (whole)
        parsed->text = std::string(parsed->text.view()) + " ";
    // The application loads the media libraries as it starts; loading them
    // here keeps that out of the first get_element timed.
    benchmark::DoNotOptimize(media::shared_media_prober());
    Session session(steady_clock(), std::move(*parsed), std::make_unique<FreeStage>());
    // As opened: nothing unsaved.
    session.keep_saved_text(session.project().text.str());
    session.current_scene = session.project().scenes.front().id;
    return session;
}

Result<json::Value> run_read(Session& session, const std::string& tool,
                             const json::Value& arguments) {
    if (tool == "get_project_info")
        return describe_project(session);
    return run_domain_tool(session, tool, arguments);
}

// Renames the scene's first element, as the assistant's update would.
void rename_first_element(Session& session, std::size_t scene_index, int round) {
    auto outcome =
        project::apply_manifest_edit(session.project(), [&](json::Value& document) -> Result<void> {
            json::Value* element =
                document.at_pointer("/scenes/" + std::to_string(scene_index) + "/children/0");
            if (!element)
                return fail("the scene has no elements");
            element->as_object().set("name", round % 2 ? "Renamed" : "Renamed again");
            return {};
        });
    if (!outcome ||
        !commit_session_edit(
            session, driver_edit(std::move(*outcome), session.project().scenes[scene_index].id, {}),
            "Rename", false, 0)) {
        std::fprintf(stderr, "the rename did not commit\n");
        std::abort();
    }
}

// The mean time of a call, also as a share of the parse timed beside it.
void report(benchmark::State& state, std::chrono::duration<double> spent,
            bench::AlternatingBaseline& parse, const std::string& text) {
    const double each = spent.count() / static_cast<double>(state.iterations());
    state.counters["vs_full_parse"] = each / parse.mean_seconds();
    state.counters["tool_ms"] = each * 1000;
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

enum class Road : std::uint8_t { Indexed, Whole, AfterEdit };

void run_tool(benchmark::State& state, const std::string& tool, Road road) {
    const bool whole = road == Road::Whole;
    const std::string& text = manifest(static_cast<int>(state.range(0)));
    Session session = open_session(text, whole);
    const std::int64_t scene = session.project().scenes[10].id;
    json::Value arguments = json::Object{{"scene_id", json::Value::integer(scene)}};
    if (tool == "get_element") {
        auto rows = run_domain_tool(session, "list_elements", arguments);
        if (!rows || rows->as_array().empty()) {
            state.SkipWithError("the scene has no elements");
            return;
        }
        arguments.as_object().set("element_id", *rows->as_array()[3].find("element_id"));
    }
    auto parse = bench::full_parse_baseline(text);
    std::chrono::duration<double> spent{};
    int round = 0;
    for (auto _ : parse.around(state)) {
        if (road == Road::AfterEdit)
            rename_first_element(session, 10, ++round);
        const auto start = std::chrono::steady_clock::now();
        auto answer = run_read(session, tool, arguments);
        spent += std::chrono::steady_clock::now() - start;
        if (!answer) {
            state.SkipWithError(answer.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(answer);
    }
    report(state, spent, parse, text);
}

#define READ_TOOL(name, tool)                                                                      \
    void BM_##name(benchmark::State& state) {                                                      \
        run_tool(state, tool, Road::Indexed);                                                      \
    }                                                                                              \
    void BM_##name##Whole(benchmark::State& state) {                                               \
        run_tool(state, tool, Road::Whole);                                                        \
    }                                                                                              \
    void BM_##name##AfterEdit(benchmark::State& state) {                                           \
        run_tool(state, tool, Road::AfterEdit);                                                    \
    }                                                                                              \
    BENCHMARK(BM_##name)->Arg(5000)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();       \
    BENCHMARK(BM_##name##Whole)                                                                    \
        ->Arg(5000)                                                                                \
        ->Arg(500)                                                                                 \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime();                                                                           \
    BENCHMARK(BM_##name##AfterEdit)                                                                \
        ->Arg(5000)                                                                                \
        ->Arg(500)                                                                                 \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()

// update_element of the fourth element of scene 10: get_element's answer
// handed back whole ("PassBack", no change, no step), and a name that
// alternates between two ("Rename", a step each time), each against the
// same parse beside every call.
void run_update(benchmark::State& state, bool pass_back) {
    const std::string& text = manifest(static_cast<int>(state.range(0)));
    Session session = open_session(text, false);
    const std::int64_t scene = session.project().scenes[10].id;
    json::Value arguments = json::Object{{"scene_id", json::Value::integer(scene)}};
    auto rows = run_domain_tool(session, "list_elements", arguments);
    if (!rows || rows->as_array().size() < 4) {
        state.SkipWithError("the scene has no fourth element");
        return;
    }
    arguments.as_object().set("element_id", *rows->as_array()[3].find("element_id"));
    auto read = run_domain_tool(session, "get_element", arguments);
    if (!read) {
        state.SkipWithError(read.error().message.c_str());
        return;
    }
    auto parse = bench::full_parse_baseline(text);
    std::chrono::duration<double> spent{};
    int round = 0;
    for (auto _ : parse.around(state)) {
        json::Value call = arguments;
        call.as_object().set("changes",
                             pass_back ? *read
                                       : json::Value(json::Object{
                                             {"name", ++round % 2 ? "Renamed" : "Renamed again"}}));
        const auto start = std::chrono::steady_clock::now();
        auto answer = run_domain_tool(session, "update_element", call);
        spent += std::chrono::steady_clock::now() - start;
        if (!answer) {
            state.SkipWithError(answer.error().message.c_str());
            return;
        }
        if (answer->find("changed")->is_true() == pass_back) {
            state.SkipWithError(pass_back ? "the answer handed back changed the element"
                                          : "the rename changed nothing");
            return;
        }
        benchmark::DoNotOptimize(answer);
    }
    report(state, spent, parse, text);
}

void BM_UpdateElementPassBack(benchmark::State& state) {
    run_update(state, true);
}
void BM_UpdateElementRename(benchmark::State& state) {
    run_update(state, false);
}
BENCHMARK(BM_UpdateElementPassBack)
    ->Arg(5000)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UpdateElementRename)
    ->Arg(5000)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

READ_TOOL(ListScenes, "list_scenes");
READ_TOOL(ListElements, "list_elements");
READ_TOOL(GetElement, "get_element");
READ_TOOL(GetProjectInfo, "get_project_info");

} // namespace

BENCHMARK_MAIN();
