// Round trips of a page's calls on the headless platform, as its page
// stand-ins make them: editor_info and symbol_stack of an open document,
// each call posted to the main loop, admitted, dispatched and answered.
// They are the baseline of bench/app/page_round_trips.mjs, which times the
// same calls from the real document page on GTK. WebKit's clock in a page
// counts whole milliseconds, so both sides time the 2,000 calls in runs of
// 20 and report p50 and p95 of the runs' mean call time.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "open_document.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::app;

const std::string fixture = KESMO_FIXTURES "/app/documents/Two.kesmo";

// One call from the document window; the time until its answer.
std::chrono::duration<double> round_trip(bench::OpenDocument& document, const std::string& route,
                                         const std::string& command) {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    const auto start = std::chrono::steady_clock::now();
    document.platform.invoke(document.label, command, route, [&](bool, const json::Value&) {
        std::lock_guard lock(mutex);
        done = true;
        answered.notify_one();
    });
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return done; });
    return std::chrono::steady_clock::now() - start;
}

void round_trips(benchmark::State& state, const std::string& command) {
    // Two.kesmo open in editor-1, its page loaded, the loop on its own thread.
    static bench::OpenDocument document(fixture);
    static const std::string route = json::write_compact(json::Value(document.route));
    constexpr std::size_t run = 20;
    std::vector<double> times;
    double in_run = 0;
    std::size_t calls = 0;
    for (auto _ : state) {
        const auto elapsed = round_trip(document, route, command);
        state.SetIterationTime(elapsed.count());
        in_run += elapsed.count() * 1e6;
        if (++calls % run == 0) {
            times.push_back(in_run / run);
            in_run = 0;
        }
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double share) {
        return times[std::min(times.size() - 1, static_cast<std::size_t>(share * times.size()))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p95_us"] = at(0.95);
}

void BM_EditorInfoRoundTrip(benchmark::State& state) {
    round_trips(state, "editor_info");
}
BENCHMARK(BM_EditorInfoRoundTrip)->Iterations(2000)->UseManualTime();

void BM_SymbolStackRoundTrip(benchmark::State& state) {
    round_trips(state, "symbol_stack");
}
BENCHMARK(BM_SymbolStackRoundTrip)->Iterations(2000)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
