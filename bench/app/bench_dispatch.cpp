// Routing and decoding a page's `edit` call that carries every optional
// argument, beside parsing the same argument text with the JSON module.
// BM_RouteAndDecodeEdit reports "vs_json_parse": its time divided by the
// time of one json::parse of the text, measured in the same run.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/app/pages/dispatch.hpp>
#include <kesmo/app/platform/headless.hpp>
#include <kesmo/app/startup/assembly.hpp>

namespace {

using namespace kesmo;
using namespace kesmo::app;

const std::string arguments =
    R"({"document":"7","page":"tok-1f2e","action":"key","history":["Move","Resize"],)"
    R"("elements":[[12,0],[7,1],[40,0]],"scene":3,"name":"Title","element":12,"time":1500,)"
    R"("opacity":0.75,"organize":{"mode":"front"},"changes":{"x":10,"y":20,"fill":"#ff0000"},)"
    R"("keyEdit":{"action":"update","property":"opacity","time":1500,"value":0.5,"minus":0.25,)"
    R"("new_time":1750,"easing":12,"transition":true},"autoKey":true,"position":{"x":12.5,"y":-3},)"
    R"("pastePoint":[100,200],"pasteViewport":[0,0,1280,720],"canvasWrite":false,"merge":"drag-12"})";

// One parse of the arguments, in seconds: the baseline timed beside each
// routed call.
double parse_seconds() {
    const auto start = std::chrono::steady_clock::now();
    auto value = json::parse(arguments);
    benchmark::DoNotOptimize(value);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Fixture {
    HeadlessPlatform platform;
    Runtime runtime{1, 1};
    App app{platform, runtime};
    Fixture() { register_state_objects(app, true); }
};

void BM_JsonParseOfTheArguments(benchmark::State& state) {
    for (auto _ : state) {
        auto value = json::parse(arguments);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_JsonParseOfTheArguments);

void BM_RouteAndDecodeEdit(benchmark::State& state) {
    static Fixture fixture;
    double baseline = 0, seconds = 0;
    auto responder = std::make_shared<Responder>([](bool, const json::Value&) {});
    const Invocation invocation{"edit", "editor-7", arguments, responder};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const CommandSpec* spec = find_command(invocation.command);
        auto call = decode_command(fixture.app, *spec, invocation);
        if (!call) {
            state.SkipWithError(call.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(call);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        baseline += parse_seconds();
    }
    state.counters["vs_json_parse"] = baseline > 0 ? seconds / baseline : 0;
}
BENCHMARK(BM_RouteAndDecodeEdit);

} // namespace

BENCHMARK_MAIN();
