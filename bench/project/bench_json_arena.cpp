// What the heap costs json::parse: the same parse with every allocation
// served from one bump arena, its tree released as today (each node's
// destructor runs, frees cost nothing), and with the tree never released
// (the arena dropped whole, as an arena of nodes without destructors would
// be). Each reports "vs_rapidjson" against RapidJSON's DOM parse of the
// same text, timed beside every iteration.
//
// The arena replaces the global allocator of this program while a parse
// runs; it measures a representation, it is not one.

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/json/json.hpp>

#include "manifest_generator.hpp"
#include "rapidjson_baseline.hpp"

namespace {

constexpr std::size_t arena_size = std::size_t{512} << 20;

char* g_arena = nullptr;
std::size_t g_used = 0;
bool g_serving = false;
bool g_overflowed = false;

bool in_arena(const void* p) {
    return g_arena && p >= g_arena && p < g_arena + arena_size;
}

void* heap_allocate(std::size_t size) {
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The replaced new below takes its blocks from malloc, so free is their match.
[[gnu::noinline]] void heap_release(void* p) {
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) {
    if (g_serving) {
        std::size_t at = (g_used + 15) & ~std::size_t{15};
        if (at + size <= arena_size) {
            g_used = at + size;
            return g_arena + at;
        }
        g_overflowed = true;
    }
    return heap_allocate(size);
}
void operator delete(void* p) noexcept {
    if (!in_arena(p))
        heap_release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

const std::string& manifest() {
    static const std::string text = kesmo::bench::generate_manifest();
    return text;
}

void prepare_arena() {
    if (g_arena)
        return;
    g_arena = static_cast<char*>(std::malloc(arena_size));
    // Touch every page once so that no parse pays for faulting them in.
    for (std::size_t i = 0; i < arena_size; i += 4096)
        g_arena[i] = 0;
}

enum class Heap { Glibc, ArenaReleased, ArenaDropped };

void run(benchmark::State& state, Heap heap) {
    const std::string& text = manifest();
    prepare_arena();
    auto baseline = kesmo::bench::rapidjson_baseline(text);
    std::chrono::duration<double> spent{};
    using Parsed = kesmo::Result<kesmo::json::Value>;
    alignas(Parsed) static unsigned char storage[sizeof(Parsed)];
    for (auto _ : baseline.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        g_used = 0;
        g_serving = heap != Heap::Glibc;
        Parsed* parsed = ::new (storage) Parsed(kesmo::json::parse(text));
        const bool ok = parsed->has_value();
        benchmark::DoNotOptimize(parsed);
        if (heap != Heap::ArenaDropped)
            std::destroy_at(parsed);
        g_serving = false;
        spent += std::chrono::steady_clock::now() - start;
        if (!ok || g_overflowed) {
            state.SkipWithError(ok ? "the arena was too small" : "the text did not read");
            return;
        }
    }
    const double each = spent.count() / static_cast<double>(state.iterations());
    state.counters["vs_rapidjson"] = baseline.mean_seconds() / each;
    // All the parse took from the arena: the tree and the parse's own stacks.
    if (heap != Heap::Glibc)
        state.counters["arena_MB"] = static_cast<double>(g_used) / 1e6;
}

void BM_JsonParseHeap(benchmark::State& state) {
    run(state, Heap::Glibc);
}
void BM_JsonParseArenaReleased(benchmark::State& state) {
    run(state, Heap::ArenaReleased);
}
void BM_JsonParseArenaDropped(benchmark::State& state) {
    run(state, Heap::ArenaDropped);
}
BENCHMARK(BM_JsonParseHeap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JsonParseArenaReleased)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JsonParseArenaDropped)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
