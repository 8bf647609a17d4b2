// The player document of the generated manifest (about 10 MB, in its
// exportable shape), beside a full parse of the same text.
//
// BM_PlayerDocument converts the parsed document (export_player_document)
// and writes it (write_compact); "vs_full_parse" is its time over that of
// parse_manifest of the manifest text, measured in the same run (goal: at
// most 1), and "vs_full_parse_cpu" the same ratio of the thread's processor
// time. BM_PeakHeap reports the most heap the conversion and the writing
// hold at once beyond the parsed document ("peak_heap_MB"), counted by this
// program's operator new. BM_Sizes reports the player document's size against the
// manifest's, raw and after `gzip -9` (goal: smaller in both).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <kesmo/export/player/player_document.hpp>

#include "full_parse.hpp"
#include "manifest_generator.hpp"

namespace {

// Counting costs time, so only BM_PeakHeap counts.
std::atomic<bool> counting{false};
std::atomic<std::size_t> heap_live{0};
std::atomic<std::size_t> heap_peak{0};

// Out of line, so the compiler does not take the free as the release of a
// block the replaced operator new handed out.
[[gnu::noinline]] void* counted_allocation(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr || !counting.load(std::memory_order_relaxed))
        return block;
    const std::size_t live = heap_live += malloc_usable_size(block);
    std::size_t peak = heap_peak.load();
    while (live > peak && !heap_peak.compare_exchange_weak(peak, live)) {
    }
    return block;
}

[[gnu::noinline]] void counted_release(void* block) {
    if (block != nullptr && counting.load(std::memory_order_relaxed))
        heap_live -= malloc_usable_size(block);
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) {
    if (void* block = counted_allocation(size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    counted_release(block);
}

void operator delete(void* block, std::size_t) noexcept {
    counted_release(block);
}

namespace {

using namespace kesmo;
using namespace kesmo::html_export;

const std::string& manifest() {
    static const std::string text = [] {
        bench::ManifestShape shape;
        shape.exportable = true;
        return bench::generate_manifest(shape);
    }();
    return text;
}

const json::Value& document() {
    static const json::Value parsed = [] {
        auto value = json::parse(manifest());
        const json::Value* found = value ? value->find("document") : nullptr;
        return found != nullptr ? *found : json::Value();
    }();
    return parsed;
}

Result<std::string> player_text() {
    const json::Value* resources = document().find("resources");
    json::Value player = KESMO_TRY(
        export_player_document(document(), {}, resources != nullptr ? *resources : json::Value(),
                               IncludeActions::Yes, ReadLayouts::Yes));
    return json::write_compact(player);
}

double thread_seconds() {
    return bench::AlternatingBaseline::thread_seconds();
}

void BM_ManifestParse(benchmark::State& state) {
    bench::run_manifest_parse(state, manifest());
}
BENCHMARK(BM_ManifestParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlayerDocument(benchmark::State& state) {
    auto baseline = bench::full_parse_baseline(manifest());
    benchmark::DoNotOptimize(document());
    std::chrono::duration<double> spent{};
    double thread_spent = 0;
    std::size_t bytes = 0;
    for (auto _ : baseline.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        const double thread_start = thread_seconds();
        auto text = player_text();
        thread_spent += thread_seconds() - thread_start;
        spent += std::chrono::steady_clock::now() - start;
        if (!text) {
            state.SkipWithError(text.error().message.c_str());
            return;
        }
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
    state.counters["vs_full_parse_cpu"] =
        (thread_spent / state.iterations()) / baseline.mean_thread_seconds();
    state.counters["player_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_PlayerDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// The most heap the conversion and the writing hold at once, beyond the
// parsed document they read.
void BM_PeakHeap(benchmark::State& state) {
    benchmark::DoNotOptimize(document());
    counting = true;
    const std::size_t before = heap_live.load();
    heap_peak = before;
    for (auto _ : state) {
        auto text = player_text();
        benchmark::DoNotOptimize(text);
    }
    counting = false;
    state.counters["peak_heap_MB"] = static_cast<double>(heap_peak.load() - before) / 1e6;
}
BENCHMARK(BM_PeakHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

// The size of a text after `gzip -9`.
double gzip_size(const std::string& text) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kesmo-bench-" + std::to_string(::getpid()));
    std::ofstream(path, std::ios::binary) << text;
    const std::string command = "gzip -9 -c '" + path.string() + "' | wc -c";
    double size = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &size) != 1)
            size = -1;
        ::pclose(pipe);
    }
    std::filesystem::remove(path);
    return size;
}

void BM_Sizes(benchmark::State& state) {
    auto text = player_text();
    if (!text) {
        state.SkipWithError(text.error().message.c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(text);
    const double raw = static_cast<double>(text->size());
    const double source = static_cast<double>(manifest().size());
    const double packed = gzip_size(*text);
    const double source_packed = gzip_size(manifest());
    state.counters["player_MB"] = raw / 1e6;
    state.counters["manifest_MB"] = source / 1e6;
    state.counters["raw_ratio"] = raw / source;
    state.counters["player_gzip_MB"] = packed / 1e6;
    state.counters["manifest_gzip_MB"] = source_packed / 1e6;
    state.counters["gzip_ratio"] = packed / source_packed;
}
BENCHMARK(BM_Sizes)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
