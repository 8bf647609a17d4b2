// Saving a generated project of 200 resource files totalling 200 MB, beside
// `cp -r` of the same resource folder and `zip -6 -r` of the same tree, both
// timed in the same run. "vs_cp" and "vs_zip" are the save's time divided by
// the baseline's (below 1 is faster than the baseline).
//
// Half the files are random bytes (as compressed media are), half are text
// that deflates to about a third. The save syncs what it writes, the
// baselines do not. The tree lives under $KESMO_BENCH_DIR, else the system's
// temporary folder.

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
#include <kesmo/project/files/loose_writer.hpp>
#include <kesmo/project/files/package_writer.hpp>

namespace {

namespace fs = std::filesystem;
namespace project = kesmo::project;

constexpr int file_count = 200;
constexpr std::size_t file_size = 1'000'000;

std::string random_bytes(std::mt19937_64& generator, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint64_t word = generator();
        std::copy_n(reinterpret_cast<const char*>(&word), 8, bytes.data() + i);
    }
    return bytes;
}

std::string text_bytes(std::mt19937_64& generator, std::size_t size) {
    static const std::vector<std::string> words{
        "scene", "element", "timeline", "keyframe", "opacity", "layout", "symbol", "easing",
        "0.25",  "1024",    "{",        "}",        "\"x\":",  "\n",     "  ",     "true"};
    std::string bytes;
    bytes.reserve(size + 16);
    while (bytes.size() < size) {
        bytes += words[generator() % words.size()];
        bytes += ' ';
    }
    bytes.resize(size);
    return bytes;
}

void fail_run(const std::string& what) {
    std::fprintf(stderr, "bench_package_save: %s\n", what.c_str());
    std::exit(1);
}

double seconds_of(const std::string& command) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        fail_run("failed: " + command);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of three runs of a shell command, each after `reset`.
double median_seconds(const std::string& command, const std::string& reset) {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        if (std::system(reset.c_str()) != 0)
            fail_run("failed: " + reset);
        runs.push_back(seconds_of(command));
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

struct Fixture {
    fs::path root;
    fs::path loose;   // Show.kesmo with Show_res
    fs::path package; // Show.kesmopack saved from it
    project::Project project;
    double cp_seconds = 0;
    double zip_seconds = 0;

    Fixture() {
        const char* base = std::getenv("KESMO_BENCH_DIR");
        root = fs::path(base ? base : fs::temp_directory_path().string()) / "kesmo-bench-save";
        fs::remove_all(root);
        fs::create_directories(root / "Show_res");
        std::mt19937_64 generator(42);
        std::string resources = "[";
        for (int i = 0; i < file_count; ++i) {
            std::string name = "file" + std::to_string(i) + (i % 2 ? ".txt" : ".bin");
            std::ofstream(root / "Show_res" / name, std::ios::binary)
                << (i % 2 ? text_bytes(generator, file_size) : random_bytes(generator, file_size));
            resources += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i + 1) +
                         ",\"type\":9,\"fileName\":\"" + name + "\"}";
        }
        std::string text = "{\"appName\":\"Kesmo Studio\",\"document\":{\"docVersion\":4,"
                           "\"resources\":" +
                           resources + "],\"scenes\":[]}}";
        loose = root / "Show.kesmo";
        std::ofstream(loose, std::ios::binary) << text;
        auto parsed = project::parse_manifest(text);
        if (!parsed)
            fail_run(parsed.error().message);
        project = std::move(*parsed);
        package = root / "Show.kesmopack";
        if (auto saved = project::save_package(project, loose, package, project::Replace::Allow);
            !saved)
            fail_run(saved.error().message);

        std::string in_root = "cd '" + root.string() + "' && ";
        cp_seconds =
            median_seconds(in_root + "cp -r Show_res copy_res", in_root + "rm -rf copy_res");
        zip_seconds = median_seconds(in_root + "zip -6 -q -r tree.zip Show.kesmo Show_res",
                                     in_root + "rm -f tree.zip");
    }
    ~Fixture() { fs::remove_all(root); }
};

Fixture& fixture() {
    static Fixture data;
    return data;
}

template <class Save>
void measure(benchmark::State& state, Save&& save, const fs::path& output) {
    Fixture& data = fixture();
    for (auto _ : state) {
        fs::remove_all(output);
        fs::remove_all(output.parent_path() / (output.stem().string() + "_res"));
        auto start = std::chrono::steady_clock::now();
        auto saved = save();
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!saved) {
            state.SkipWithError(saved.error().message.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["vs_cp"] += seconds / data.cp_seconds;
        state.counters["vs_zip"] += seconds / data.zip_seconds;
    }
    state.counters["vs_cp"] /= static_cast<double>(state.iterations());
    state.counters["vs_zip"] /= static_cast<double>(state.iterations());
    state.counters["cp_s"] = data.cp_seconds;
    state.counters["zip_s"] = data.zip_seconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * file_count *
                            static_cast<std::int64_t>(file_size));
}

// The package opened again and saved as a new package: every file streams
// from the old package's entries.
void BM_SavePackageFromPackage(benchmark::State& state) {
    Fixture& data = fixture();
    fs::path output = data.root / "Out.kesmopack";
    measure(
        state,
        [&] {
            return project::save_package(data.project, data.package, output,
                                         project::Replace::Refuse);
        },
        output);
}
BENCHMARK(BM_SavePackageFromPackage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The loose project saved as a package.
void BM_SavePackageFromFolder(benchmark::State& state) {
    Fixture& data = fixture();
    fs::path output = data.root / "Out.kesmopack";
    measure(
        state,
        [&] {
            return project::save_package(data.project, data.loose, output,
                                         project::Replace::Refuse);
        },
        output);
}
BENCHMARK(BM_SavePackageFromFolder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The package saved as a loose project.
void BM_WriteLooseProjectFromPackage(benchmark::State& state) {
    Fixture& data = fixture();
    fs::path output = data.root / "Out.kesmo";
    measure(
        state, [&] { return project::write_loose_project(data.project, data.package, output); },
        output);
}
BENCHMARK(BM_WriteLooseProjectFromPackage)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
