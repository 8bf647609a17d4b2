// The resource model on a large project.
//
//   BM_UnsavedFileMemory/<kind>: a 64 MiB file added to a small project and
//     20 undoable edits after it; "growth_vs_file" is the growth of resident
//     memory over the file's size (1 when every step shares the bytes).
//     Kind 0 adds it as a resource (`renamed_files`), kind 1 keeps it as a
//     sidecar (`file_set`), as a symbol's document is kept.
//   BM_PaneRows/<cold>: the resources pane's rows of a project of 500
//     resources (50 symbols, 100 scripts, 350 images) beside the generated
//     10 MB document; cold, every file has a new stamp, so each fact is
//     computed again; warm, the cache answers. "vs_full_parse": the rows'
//     time over one parse_manifest of the same text, measured in the run.
//   BM_AddResource: add_resource of one image to a loose project holding
//     20 HTML packages of 5 MB each (the id counts their pages), beside the
//     same parse.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/model/resources/pane_rows.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>
#include <kesmo/project/storage/zip_writer.hpp>

#include "full_parse.hpp"
#include "manifest_generator.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::project;
namespace fs = std::filesystem;

constexpr std::uint64_t file_size = 64ull * 1024 * 1024;

// The second number in statm counts resident pages, so it is multiplied by the page size: 1,000
// pages of 4,096 bytes are 4,096,000 bytes. If the file can't be read the result is 0.
std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A folder of its own under the temporary folder, removed at exit.
const fs::path& bench_folder() {
    static const fs::path folder = [] {
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string, and
        // afterwards it holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "kesmo-bench-res-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        // This object is complete before `folder` is, and statics are destroyed in reverse order,
        // so it outlives `folder` and needs its own copy of the path. An abort skips static
        // destructors and leaves the folder behind.
        static struct Remove {
            fs::path path;
            ~Remove() { fs::remove_all(path); }
        } remove{pattern};
        return fs::path(pattern);
    }();
    return folder;
}

void write_file(const fs::path& path, std::string_view bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be read as soon as the function returns.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A 1x1 PNG.
const std::string& png() {
    static constexpr unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
        0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92,
        0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The length is passed explicitly because the bytes contain zeros; a plain C string would end
    // at the first one.
    static const std::string text(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return text;
}

// The generated manifest with `resources` spliced in after the document's
// opening brace.
std::string manifest_with(const std::string& resources) {
    // A copy, since the generated text is shared by all callers and the insertion must not reach
    // it.
    std::string generated = bench::default_manifest();
    const std::size_t document = generated.find('{', generated.find("\"document\""));
    // `resources` must be a complete JSON array. The comma after it separates it from the
    // document's own first member.
    generated.insert(document + 1, "\"resources\":" + resources + ",");
    return generated;
}

Result<Project> open_at(const fs::path& manifest, const std::string& text) {
    Project project = KESMO_TRY(parse_manifest(text));
    // The text comes from memory, so the parser can't know a location. The path is set by hand; no
    // manifest is ever written there, only the resource files beside it.
    project.file_path = manifest;
    return project;
}

void BM_UnsavedFileMemory(benchmark::State& state) {
    const bool sidecar = state.range(0) == 1;
    for (auto _ : state) {
        auto parsed = parse_manifest(R"({"document":{"docVersion":4,"resources":[],
            "scenes":[{"id":1,"name":"S","children":[{"id":1000,"name":"E"}]}]}})");
        if (!parsed) {
            state.SkipWithError(parsed.error().message.c_str());
            return;
        }
        Project project = std::move(*parsed);
        // Read after the parse and before the large string exists, so the growth covers the file
        // and the edits but not the small project itself.
        const std::size_t before = resident_bytes();
        if (sidecar) {
            // The sidecar is stored without a commit here, while the resource below goes through
            // `commit_undoable`. Kind 0 therefore makes 21 commits and kind 1 makes 20.
            store_unsaved_file(project, ResourceFile{"big.kesmosym", std::string(file_size, 's')});
        } else {
            auto added = apply_resource_operation(
                project, {}, "add_resource", json::Value(json::Object{}),
                ResourceFileInput{"big.bin", FileBytes(std::string(file_size, 'b'))}, {});
            if (!added || !commit_undoable(project, *added, undo_record({}, "Import Resource"))) {
                state.SkipWithError("the file was not added");
                return;
            }
        }
        // The element starts as "E" and becomes "E0" to "E19", so every step is a real change with
        // something to commit.
        for (int step = 0; step < 20; ++step) {
            auto renamed = apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
                *document.at_pointer("/scenes/0/children/0/name") = "E" + std::to_string(step);
                return {};
            });
            if (!renamed ||
                !commit_undoable(project, *renamed, undo_record({}, "Rename Element"))) {
                state.SkipWithError("an edit failed");
                return;
            }
        }
        const double growth = static_cast<double>(resident_bytes() - before);
        state.counters["growth_MB"] = growth / 1e6;
        // One shared copy gives about 1. If each of the 20 steps held its own copy as well, the
        // value would be near 21.
        state.counters["growth_vs_file"] = growth / static_cast<double>(file_size);
        benchmark::DoNotOptimize(project);
    }
}
// A single pass, because memory left resident by an earlier one could hide part of the growth, and
// each pass overwrites the counters.
BENCHMARK(BM_UnsavedFileMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The 500-resource project: its manifest and its files.
struct PaneProject {
    fs::path manifest;
    std::string text;
    // The cold run goes through this list to change the stamps. `package_project` leaves it empty.
    std::vector<fs::path> files;
};

const PaneProject& pane_project() {
    static const PaneProject made = [] {
        PaneProject project;
        const fs::path folder = bench_folder() / "pane";
        fs::create_directories(folder / "Show_res");
        project.manifest = folder / "Show.kesmo";
        std::string resources = "[";
        // Writes one file and appends its JSON record. `extra` is raw JSON that brings its own
        // leading comma. Only id 1 goes without a separator, so the first call must use it. Id 1
        // with "image0.png" gives {"id":1,"type":0,"name":"R1","fileName":"image0.png"}.
        auto add = [&](int id, int type, const std::string& name, const std::string& extra,
                       std::string_view bytes) {
            resources += (id > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(id) +
                         R"(,"type":)" + std::to_string(type) + R"(,"name":"R)" +
                         std::to_string(id) + R"(","fileName":")" + name + "\"" + extra + "}";
            project.files.push_back(folder / "Show_res" / name);
            write_file(project.files.back(), bytes);
        };
        // One counter runs through the three loops: images get 1 to 350, scripts 351 to 450 and
        // symbols 451 to 500. The row check in BM_PaneRows relies on this total.
        int id = 1;
        for (int image = 0; image < 350; ++image, ++id)
            add(id, 0, "image" + std::to_string(image) + ".png", "", png());
        for (int script = 0; script < 100; ++script, ++id)
            add(id, 5, "script" + std::to_string(script) + ".js", R"(,"resourceType":0)",
                "function f" + std::to_string(script) + "() { return " + std::to_string(script) +
                    "; }\n");
        // Each symbol refers to one image and to the resource just before it. Symbol 0, id 451,
        // points at image 1 and script 450; symbol 1, id 452, points at image 2 and symbol 451, so
        // the symbols form a chain.
        for (int symbol = 0; symbol < 50; ++symbol, ++id)
            add(id, 3, "symbol" + std::to_string(symbol) + ".kesmosym", "",
                R"({"width":100,"height":50,"scenes":[{"children":[{"resourceId":)" +
                    std::to_string(1 + symbol) + R"(},{"resourceId":)" + std::to_string(id - 1) +
                    "}]}]}");
        project.text = manifest_with(resources + "]");
        return project;
    }();
    return made;
}

void BM_PaneRows(benchmark::State& state) {
    const bool cold = state.range(0) == 1;
    const PaneProject& made = pane_project();
    // Opened once for all passes; between cold passes only the file times differ.
    auto project = open_at(made.manifest, made.text);
    if (!project) {
        state.SkipWithError(project.error().message.c_str());
        return;
    }
    auto baseline = bench::full_parse_baseline(made.text);
    std::chrono::duration<double> spent{};
    std::int64_t stamp = 1000;
    for (auto _ : baseline.around(state)) {
        if (cold) {
            ++stamp;
            // The contents stay the same and only the time moves on, to 1001 seconds in the first
            // pass, 1002 in the second and so on. This is done before the clock starts, so
            // touching 500 files is not counted.
            for (const fs::path& file : made.files)
                fs::last_write_time(file, fs::file_time_type(std::chrono::seconds(stamp)));
        }
        const auto start = std::chrono::steady_clock::now();
        auto rows = resource_pane_rows(*project, made.manifest, {}, std::nullopt);
        spent += std::chrono::steady_clock::now() - start;
        if (!rows || rows->as_array().size() != 500) {
            state.SkipWithError(rows ? "not 500 rows" : rows.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
}
// The cold run is registered first. The warm run changes no stamps and finds the files as the last
// cold pass left them.
BENCHMARK(BM_PaneRows)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

// 20 packages of 5 MB (random bytes, as media in a package are), each with
// three pages, in a loose project.
const PaneProject& package_project() {
    static const PaneProject made = [] {
        PaneProject project;
        const fs::path folder = bench_folder() / "packages";
        fs::create_directories(folder / "Show_res");
        project.manifest = folder / "Show.kesmo";
        // The fixed seed makes the packages' media the same in every run.
        std::mt19937_64 random(7);
        std::string filler(5'000'000, '\0');
        std::string resources = "[";
        for (int package = 0; package < 20; ++package) {
            // The buffer is allocated once and refilled for each package, so no two packages hold
            // the same media.
            for (char& c : filler)
                c = static_cast<char>(random());
            auto file = new_temp_file(folder);
            if (!file)
                std::abort();
            {
                // The inner block ends the writer's life before the file gets its final name, and
                // `finish` has been called by then.
                ZipWriter writer(*file);
                for (const char* page : {"index.html", "a.html", "b/c.html"})
                    if (!writer.begin_entry(page) || !writer.write("<p>") || !writer.end_entry())
                        std::abort();
                if (!writer.begin_entry("media.bin") || !writer.write(filler) ||
                    !writer.end_entry() || !writer.finish())
                    std::abort();
            }
            const std::string name = "site" + std::to_string(package) + ".zip";
            if (!file->persist(folder / "Show_res" / name, Replace::Allow))
                std::abort();
            // Ids advance by three, one for each HTML page: 1, 4, 7 and so on up to 58. The last
            // package thus takes up 58 to 60.
            resources += (package > 0 ? "," : "") + std::string(R"({"id":)") +
                         std::to_string(1 + 3 * package) + R"(,"type":8,"name":"Site)" +
                         std::to_string(package) + R"(","fileName":")" + name + "\"}";
        }
        project.text = manifest_with(resources + "]");
        return project;
    }();
    return made;
}

void BM_AddResource(benchmark::State& state) {
    const PaneProject& made = package_project();
    auto project = open_at(made.manifest, made.text);
    if (!project) {
        state.SkipWithError(project.error().message.c_str());
        return;
    }
    auto baseline = bench::full_parse_baseline(made.text);
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        // The result is never committed, so the project stays as it was and every pass adds the
        // same image to the same 20 packages.
        auto added = apply_resource_operation(*project, made.manifest, "add_resource",
                                              json::Value(json::Object{}),
                                              ResourceFileInput{"photo.png", FileBytes(png())}, {});
        spent += std::chrono::steady_clock::now() - start;
        // 20 packages with three pages each use ids 1 to 60, so the new image must get 61. Another
        // value means the pages were counted differently; media.bin must not count.
        if (!added || added->result.find("resource_id")->as_integer() != 61) {
            state.SkipWithError(added ? "unexpected id" : added.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(added);
    }
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
}
BENCHMARK(BM_AddResource)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ManifestParse(benchmark::State& state) {
    // The project is built on first use, before the measuring function is entered, so writing its
    // 500 files is not part of the parse time.
    bench::run_manifest_parse(state, pane_project().text);
}
BENCHMARK(BM_ManifestParse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
