// Backups and saves over an open project, each beside a baseline timed in
// the same run:
// - an auto-backup pass (recovery copies of the changed symbols, the
//   backup's text with its record, the comparisons with the saved text and
//   the recorded backup) of a project with ten symbol documents of 2 MB
//   with unsaved changes, as a ratio ("vs_manifest") to write_manifest_text
//   of the same project;
// - replace_project_files of a loose project of 200 files totalling 200 MB,
//   every file and folder synced, as a ratio ("vs_cp_sync") to `cp -r` of
//   the same tree followed by `sync -f` of the copy (the median of three).
// The tree lives under $KESMO_BENCH_DIR, else the system's temporary folder.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/files/project_replace.hpp>
#include <kesmo/project/related/recovery_record.hpp>

namespace {

namespace fs = std::filesystem;
using namespace kesmo::project;

void fail_run(const std::string& what) {
    std::fprintf(stderr, "bench_recovery: %s\n", what.c_str());
    std::exit(1);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The project of ten symbols, each document edited in memory.
struct EditedSymbols {
    Project project;
    std::string saved_text;

    EditedSymbols() {
        std::string resources;
        for (int i = 0; i < 10; ++i)
            resources += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i + 1) +
                         ",\"type\":3,\"name\":\"Symbol" + std::to_string(i) +
                         "\",\"fileName\":\"Symbol" + std::to_string(i) + ".kesmosym\"}";
        saved_text = "{\"appName\":\"Kesmo Studio\",\"document\":{\"docVersion\":4,"
                     "\"resources\":[" +
                     resources + "],\"scenes\":[]}}";
        auto parsed = parse_manifest(saved_text);
        if (!parsed)
            fail_run(parsed.error().message);
        project = std::move(*parsed);
        std::mt19937_64 generator(7);
        for (int i = 0; i < 10; ++i) {
            std::string notes(2'000'000, 'a');
            for (char& c : notes)
                c = static_cast<char>('a' + generator() % 26);
            const std::string saved = "{\"scenes\":[],\"notes\":\"" + notes + "\"}";
            std::string edited = saved;
            edited[edited.size() / 2] = '_';
            project.file_set["Symbol" + std::to_string(i) + ".kesmosym"] = {edited, saved};
        }
    }
};

EditedSymbols& edited_symbols() {
    static EditedSymbols data;
    return data;
}

// What a pass of the auto-backup computes before it decides to write.
void BM_AutoBackupPass(benchmark::State& state) {
    EditedSymbols& data = edited_symbols();
    std::optional<std::string> recorded;
    double baseline = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto text = write_manifest_text(data.project);
        const double manifest_seconds = seconds_since(start);
        if (!text) {
            state.SkipWithError(text.error().message.c_str());
            return;
        }
        start = std::chrono::steady_clock::now();
        auto copies = related_resource_files(data.project);
        if (!copies) {
            state.SkipWithError(copies.error().message.c_str());
            return;
        }
        auto backup = write_related_recovery(*copies ? **copies : data.project);
        if (!backup) {
            state.SkipWithError(backup.error().message.c_str());
            return;
        }
        const bool unsaved = *backup != data.saved_text && recorded != *backup;
        const double seconds = seconds_since(start);
        benchmark::DoNotOptimize(unsaved);
        recorded = std::move(*backup);
        state.SetIterationTime(seconds);
        state.counters["vs_manifest"] += seconds / manifest_seconds;
        baseline += manifest_seconds;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["vs_manifest"] /= runs;
    state.counters["manifest_ms"] = 1000 * baseline / runs;
}
BENCHMARK(BM_AutoBackupPass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

constexpr int file_count = 200;
constexpr std::size_t file_size = 1'000'000;

struct LooseTree {
    fs::path root;
    fs::path project_file;
    double cp_sync_seconds = 0;

    LooseTree() {
        const char* base = std::getenv("KESMO_BENCH_DIR");
        root = fs::path(base ? base : fs::temp_directory_path().string()) / "kesmo-bench-replace";
        fs::remove_all(root);
        fs::create_directories(root / "tree" / "Show_res");
        std::mt19937_64 generator(42);
        std::string resources;
        for (int i = 0; i < file_count; ++i) {
            const std::string name = "file" + std::to_string(i) + ".bin";
            std::string bytes(file_size, '\0');
            for (std::size_t at = 0; at + 8 <= file_size; at += 8) {
                const std::uint64_t word = generator();
                std::copy_n(reinterpret_cast<const char*>(&word), 8, bytes.data() + at);
            }
            std::ofstream(root / "tree" / "Show_res" / name, std::ios::binary) << bytes;
            resources += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i + 1) +
                         ",\"type\":9,\"fileName\":\"" + name + "\"}";
        }
        project_file = root / "tree" / "Show.kesmo";
        std::ofstream(project_file, std::ios::binary)
            << "{\"appName\":\"Kesmo Studio\",\"document\":{\"docVersion\":4,\"resources\":[" +
                   resources + "],\"scenes\":[]}}";

        const std::string in_root = "cd '" + root.string() + "' && ";
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i) {
            if (std::system((in_root + "rm -rf copy").c_str()) != 0)
                fail_run("cannot remove the copy");
            auto start = std::chrono::steady_clock::now();
            if (std::system((in_root + "cp -r tree copy && sync -f copy").c_str()) != 0)
                fail_run("cp -r then sync -f failed");
            runs.push_back(seconds_since(start));
        }
        std::sort(runs.begin(), runs.end());
        cp_sync_seconds = runs[1];
        fs::remove_all(root / "copy");
    }
    ~LooseTree() { fs::remove_all(root); }
};

// The open project saved over its own files: every file copied into the
// journal's staging folder, synced, swapped in with the folders synced.
void BM_ReplaceProjectFiles(benchmark::State& state) {
    static LooseTree tree;
    auto opened = lock_loose_project(tree.project_file);
    if (!opened) {
        state.SkipWithError(opened.error().message.c_str());
        return;
    }
    auto project = parse_manifest(opened->saved);
    if (!project) {
        state.SkipWithError(project.error().message.c_str());
        return;
    }
    project->file_path = opened->project_path;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto replaced = replace_project_files(*opened, *project, opened->project_path);
        const double seconds = seconds_since(start);
        if (!replaced) {
            state.SkipWithError(replaced.error().message.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["vs_cp_sync"] += seconds / tree.cp_sync_seconds;
    }
    state.counters["vs_cp_sync"] /= static_cast<double>(state.iterations());
    state.counters["cp_sync_s"] = tree.cp_sync_seconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * file_count *
                            static_cast<std::int64_t>(file_size));
}
BENCHMARK(BM_ReplaceProjectFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
