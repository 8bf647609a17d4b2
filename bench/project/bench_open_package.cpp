// Opening a package of 200 resource files totalling 200 MB, beside copying
// the same bytes with cp, extracting the same package with unzip and packing
// the same tree with zip -6, all measured in the same run. A current package opens from its
// manifest alone; a version 1 package loads every resource file into memory while it opens (its
// files are stored under digest-derived names), so it is the case to hold against cp and unzip.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <kesmo/media/media_prober.hpp>
#include <kesmo/project/files/migrations/open_migrations.hpp>
#include <kesmo/project/files/open_project.hpp>

namespace {

namespace fs = std::filesystem;
using kesmo::project::legacy_stored_name;
using kesmo::project::open_project_file;

// With 200 files of 1,000,000 bytes the resources total 200 MB. The same count drives the manifest
// entries, the files on disk and the reported byte rates, so these stay in step when it changes.
constexpr int file_count = 200;
// A multiple of 8, so the fill loop below covers each file completely with 125,000 random words
// and leaves no run of zero bytes at the end.
constexpr std::size_t file_size = 1'000'000;

// Both the manifest and the files on disk take their names from here, which keeps them matching.
// The number is padded to three digits, so 7 gives clip_007.bin, well inside the 32-byte buffer.
std::string file_name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "clip_%03d.bin", i);
    return name;
}

// The version goes into docVersion, which is the only difference between the manifests of the two
// kinds of package. Resource ids start at 1, so clip_000.bin has id 1 and clip_199.bin has id 200.
std::string manifest(int version) {
    std::string text = R"({"appName":"Kesmo Studio","document":{"docVersion":)" +
                       std::to_string(version) + R"(,"scenes":[],"resources":[)";
    for (int i = 0; i < file_count; ++i) {
        if (i)
            text += ",";
        text += R"({"id":)" + std::to_string(i + 1) + R"(,"type":9,"fileName":")" + file_name(i) +
                R"("})";
    }
    return text + "]}}";
}

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A command that returns a nonzero status ends the whole process with status 1, so no timing is
// printed for a step that failed.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// The generated projects, made once: a loose current project, and packages
// of the current version and of version 1, all with the same file bytes.
struct Projects {
    // The process id in the folder name keeps two runs at the same time from writing into, or
    // removing, each other's files.
    fs::path root;
    fs::path loose;
    fs::path package;
    fs::path legacy_package;

    Projects() {
        root = fs::temp_directory_path() / ("kesmo-bench-open-" + std::to_string(::getpid()));
        loose = root / "loose" / "Show.kesmo";
        package = root / "Show.kesmopack";
        legacy_package = root / "Legacy.kesmopack";
        // The fixed seed makes each run of the program generate the same bytes, so the packages
        // hold the same content from run to run.
        std::mt19937_64 random(42);
        write(loose, manifest(4));
        write(root / "legacy" / "kesmo-studio.kesmo", manifest(1));
        write(root / "current" / "kesmo-studio.kesmo", manifest(4));
        std::string bytes(file_size, '\0');
        for (int i = 0; i < file_count; ++i) {
            for (std::size_t k = 0; k + 8 <= bytes.size(); k += 8) {
                std::uint64_t word = random();
                std::memcpy(bytes.data() + k, &word, 8);
            }
            // The buffer is written to all three trees before the next round refills it, so the
            // loose project and both packages carry identical content.
            write(root / "loose" / "Show_res" / file_name(i), bytes);
            write(root / "current" / "kesmo-studio_res" / file_name(i), bytes);
            // Only the name on disk differs here. The version 1 manifest still lists the plain
            // name from file_name, so opening has to match the two.
            write(root / "legacy" / "kesmo-studio_res" / legacy_stored_name(file_name(i), false),
                  bytes);
        }
        // Changing directory first makes the entry names relative, with the manifest at the root
        // of the package. The cd happens in the command's own shell and leaves this process's
        // working directory alone.
        run("cd '" + (root / "current").string() + "' && zip -q -r -6 '" + package.string() +
            "' kesmo-studio.kesmo kesmo-studio_res");
        run("cd '" + (root / "legacy").string() + "' && zip -q -r -6 '" + legacy_package.string() +
            "' kesmo-studio.kesmo kesmo-studio_res");
    }
    ~Projects() { fs::remove_all(root); }
};

// The first call generates everything and later calls return the same object. Being static, it is
// destroyed at normal process exit, which removes the whole folder.
Projects& projects() {
    static Projects made;
    return made;
}

// Runs a shell command per iteration; `target` is removed after each, out
// of the timing.
void command_benchmark(benchmark::State& state, const std::string& command,
                       const fs::path& target) {
    for (auto _ : state) {
        run(command);
        state.PauseTiming();
        // The target must be gone before the next round: cp -r into an existing folder would nest
        // the copy inside it, and zip would update the existing archive instead of creating one.
        fs::remove_all(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * file_count * static_cast<std::int64_t>(file_size));
}

void BM_CopyWithCp(benchmark::State& state) {
    fs::path target = projects().root / "copy";
    command_benchmark(
        state, "cp -r '" + (projects().root / "loose").string() + "' '" + target.string() + "'",
        target);
}

// The -o flag makes unzip overwrite without asking, so the command cannot stop at a prompt.
void BM_ExtractWithUnzip(benchmark::State& state) {
    fs::path target = projects().root / "extracted";
    command_benchmark(
        state, "unzip -q -o '" + projects().package.string() + "' -d '" + target.string() + "'",
        target);
}

// Packs the tree that the current package was made from, with the same flags, so the work equals
// that of producing the package.
void BM_PackWithZip6(benchmark::State& state) {
    fs::path target = projects().root / "packed.zip";
    command_benchmark(state,
                      "cd '" + (projects().root / "current").string() + "' && zip -q -r -6 '" +
                          target.string() + "' kesmo-studio.kesmo kesmo-studio_res",
                      target);
}

void open_benchmark(benchmark::State& state, const fs::path& path) {
    for (auto _ : state) {
        // The opened project is destroyed at the end of each round while the clock runs, so the
        // time covers releasing it as well as opening it.
        auto project = open_project_file(path, kesmo::media::shared_media_prober());
        if (!project) {
            state.SkipWithError(project.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(project->renamed_files.size());
    }
    // Uses the same byte total as the shell commands so that the rates can be compared. For a
    // package that opens from its manifest alone, the rate is nominal and does not mean that many
    // bytes were read.
    state.SetBytesProcessed(state.iterations() * file_count * static_cast<std::int64_t>(file_size));
}

void BM_OpenLegacyPackage(benchmark::State& state) {
    open_benchmark(state, projects().legacy_package);
}

void BM_OpenPackage(benchmark::State& state) {
    open_benchmark(state, projects().package);
}

// Real time is needed because the shell commands work in child processes, whose CPU time this
// process's own clock does not count. The fixed iteration counts become part of the benchmark
// names, and RatioReporter::Finalize looks results up by those full names, so a count changed here
// must be changed there too.
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ExtractWithUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PackWithZip6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenLegacyPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OpenPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Prints the runs as usual, then the open times as ratios to cp, unzip and
// zip -6.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // The adjusted time is in the unit each benchmark was registered with. All five use
        // milliseconds, which is what lets Finalize divide them directly and print them as ms.
        for (const Run& run : runs)
            m_ms[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double cp = m_ms["BM_CopyWithCp/iterations:5/real_time"];
        double unzip = m_ms["BM_ExtractWithUnzip/iterations:5/real_time"];
        double zip = m_ms["BM_PackWithZip6/iterations:3/real_time"];
        for (const char* name : {"BM_OpenLegacyPackage/iterations:5/real_time",
                                 "BM_OpenPackage/iterations:20/real_time"}) {
            double open = m_ms[name];
            // A ratio below 1 means opening was faster than the command: an open of 50 ms beside a
            // cp of 200 ms prints 0.250 x cp.
            std::printf("%s: %.1f ms, %.3f x cp (%.1f ms), %.3f x unzip (%.1f ms), "
                        "%.3f x zip -6 (%.1f ms)\n",
                        name, open, open / cp, cp, open / unzip, unzip, open / zip, zip);
        }
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the projects before any benchmark starts, so that generating and zipping them does
    // not fall into the first one's time.
    projects();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
