// The export's resource steps against baselines run in the same program.
//
// BM_UsageScan: scan_export_usage over 5,000 resources whose names are
// searched in about 5 MB of scripts, HTML and scene text; "vs_grep" is its
// time over that of `grep -F -f` of the same search names over the same
// texts, written to files (goal: at most 3).
// BM_CanvasDocument: build_canvas_document of 50 scenes of 400 elements each
// (it runs after every committed edit); "vs_full_parse" is its time over
// that of parse_manifest of the same manifest.
// BM_CopyPeakMemory: the growth of the process's peak resident memory while
// copy_export_resources copies one video of KESMO_BENCH_VIDEO_MB megabytes
// (1024 unless set) into a resource folder ("peak_rss_MB").

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <kesmo/export/resources/resource_folder.hpp>
#include <kesmo/export/resources/resource_reader.hpp>
#include <kesmo/export/stage/canvas_document.hpp>
#include <kesmo/export/stage/canvas_resources.hpp>
#include <kesmo/export/usage/usage_scan.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "full_parse.hpp"
#include "manifest_generator.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kesmo;
using namespace kesmo::html_export;

// A folder of this run, removed at the end.
struct BenchFolder {
    fs::path path =
        fs::temp_directory_path() / ("kesmo-bench-resources-" + std::to_string(::getpid()));
    BenchFolder() { fs::create_directories(path); }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& folder() {
    static const BenchFolder made;
    return made.path;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// --- the usage scan ---

class MapReader final : public ResourceReader {
public:
    std::map<std::string, std::string, std::less<>> files;
    Result<std::string> read(std::string_view name) override {
        auto found = files.find(name);
        if (found == files.end())
            return std::unexpected(
                Error("Missing package entry " + std::string(name), ErrorKind::not_found));
        return found->second;
    }
    Result<void> stream(std::string_view name, const ByteSink& sink) override {
        std::string bytes = KESMO_TRY(read(name));
        return sink(bytes);
    }
};

struct UsageFixture {
    std::string document_text;
    std::map<std::string, std::string, std::less<>> files;
    std::vector<std::string> texts;
    std::vector<std::string> search_names;
};

// Words of filler, and now and then a resource's file name.
std::string filler(std::size_t bytes, std::uint32_t seed, int resources) {
    std::string text;
    text.reserve(bytes + 64);
    std::uint32_t state = seed;
    while (text.size() < bytes) {
        state = state * 1664525u + 1013904223u;
        if (state % 97 == 0)
            text += "<img src='images/res_" + std::to_string(state % resources) + ".png?v=1'> ";
        else if (state % 89 == 0)
            text += "load('res_" + std::to_string(state % resources) + ".png'); ";
        else
            text += "var value_" + std::to_string(state % 10000) + " = compute(" +
                    std::to_string(state % 777) + ");\n";
    }
    return text;
}

const UsageFixture& usage_fixture() {
    static const UsageFixture fixture = [] {
        constexpr int resources = 5000;
        constexpr int scripts = 40;
        UsageFixture made;
        json::Array entries;
        for (int i = 0; i < resources; ++i) {
            const std::string name = "res_" + std::to_string(i);
            entries.push_back(
                json::Object{{"id", json::Value::integer(i + 1)},
                             {"type", json::Value::integer(0)},
                             {"name", json::Value(name)},
                             {"fileName", json::Value("stored_" + std::to_string(i) + ".png")}});
            made.search_names.push_back(name + ".png");
            made.search_names.push_back("stored_" + std::to_string(i) + ".png");
        }
        for (int i = 0; i < scripts; ++i) {
            const std::string name = "script_" + std::to_string(i) + ".js";
            entries.push_back(json::Object{{"id", json::Value::integer(resources + i + 1)},
                                           {"type", json::Value::integer(5)},
                                           {"name", json::Value("script_" + std::to_string(i))},
                                           {"fileName", json::Value(name)},
                                           {"includeHeader", json::Value(true)}});
            made.files[name] = filler(100'000, i + 1, resources);
            made.texts.push_back(made.files[name]);
        }
        const std::string html = filler(500'000, 777, resources);
        json::Array children;
        for (int i = 0; i < 500; ++i) {
            std::string text = filler(1'000, 1000 + i, resources);
            made.texts.push_back(text);
            children.push_back(json::Object{{"id", json::Value::integer(i)},
                                            {"text", json::Value(std::move(text))}});
        }
        made.texts.push_back(html);
        json::Object document{{"htmlOutput", json::Value(html)},
                              {"scenes", json::Value(json::Array{json::Object{
                                             {"children", json::Value(std::move(children))}}})},
                              {"resources", json::Value(std::move(entries))}};
        made.document_text = json::write_compact(json::Value(std::move(document)));
        return made;
    }();
    return fixture;
}

// The command of grep -F -f over the fixture's texts, written out once.
const std::string& grep_command() {
    static const std::string command = [] {
        const UsageFixture& fixture = usage_fixture();
        const fs::path names = folder() / "names.txt";
        {
            std::ofstream out(names);
            for (const std::string& name : fixture.search_names)
                out << name << '\n';
        }
        std::vector<std::string> files;
        for (std::size_t i = 0; i < fixture.texts.size(); ++i) {
            const fs::path path = folder() / ("text_" + std::to_string(i));
            std::ofstream(path, std::ios::binary) << fixture.texts[i];
            files.push_back(path.string());
        }
        return "cd '" + folder().string() + "' && grep -F -o -f names.txt text_* > /dev/null";
    }();
    return command;
}

void BM_UsageScan(benchmark::State& state) {
    const UsageFixture& fixture = usage_fixture();
    bench::AlternatingBaseline baseline([] {
        if (std::system(grep_command().c_str()) == -1)
            std::abort();
    });
    HtmlSettings settings;
    settings.exclude_unused = true;
    double spent = 0;
    std::size_t used = 0;
    for (auto _ : baseline.around(state)) {
        state.PauseTiming();
        json::Value document = *json::parse(fixture.document_text);
        MapReader reader;
        reader.files = fixture.files;
        std::vector<std::string> excluded;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto usage = scan_export_usage(document, settings, false, reader, excluded);
        spent += seconds_since(start);
        if (!usage) {
            state.SkipWithError(usage.error().message.c_str());
            return;
        }
        used = usage->named_in_text.size();
    }
    state.counters["vs_grep"] = (spent / state.iterations()) / baseline.mean_seconds();
    state.counters["named"] = static_cast<double>(used);
}
BENCHMARK(BM_UsageScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the stage's document ---

const std::string& canvas_manifest() {
    static const std::string text = [] {
        bench::ManifestShape shape;
        shape.scenes = 50;
        shape.elements = 50 * 400;
        shape.exportable = true;
        return bench::generate_manifest(shape);
    }();
    return text;
}

void BM_CanvasDocument(benchmark::State& state) {
    auto baseline = bench::full_parse_baseline(canvas_manifest());
    auto project = project::parse_manifest(canvas_manifest());
    if (!project) {
        state.SkipWithError(project.error().message.c_str());
        return;
    }
    auto resources = build_editor_document(*project, {}, folder() / "stage/resources");
    if (!resources) {
        state.SkipWithError(resources.error().message.c_str());
        return;
    }
    double spent = 0;
    for (auto _ : baseline.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        auto document = build_canvas_document(*resources, *project);
        spent += seconds_since(start);
        if (!document) {
            state.SkipWithError(document.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(document);
    }
    state.counters["vs_full_parse"] = (spent / state.iterations()) / baseline.mean_seconds();
}
BENCHMARK(BM_CanvasDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- copying a large video ---

// The peak resident memory of the process in kB, reset to the current one
// when asked.
long peak_rss_kb(bool reset) {
    if (reset)
        std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void BM_CopyPeakMemory(benchmark::State& state) {
    const char* size_text = std::getenv("KESMO_BENCH_VIDEO_MB");
    const std::size_t megabytes =
        size_text != nullptr ? std::strtoul(size_text, nullptr, 10) : 1024;
    const fs::path source_folder = folder() / "project";
    fs::create_directories(source_folder);
    {
        std::ofstream video(source_folder / "clip.mp4", std::ios::binary);
        const std::string block(1 << 20, 'v');
        for (std::size_t i = 0; i < megabytes; ++i)
            video << block;
    }
    project::ProjectState project;
    project::ResourceSource source = project::FolderSource{source_folder};
    long growth = 0;
    for (auto _ : state) {
        const fs::path out = folder() / "export";
        fs::remove_all(out);
        fs::create_directories(out / "resources");
        json::Value document = *json::parse(
            R"({"resources": [{"id": 1, "type": 2, "name": "clip", "fileNames": ["clip.mp4"]}]})");
        ProjectResourceReader reader(project, source);
        ExportUsage usage;
        PublishContext context;
        context.export_folder = out;
        ResourceCopy copy{out / "resources", KeepNames::No, &usage, &context, &reader};
        const long before = peak_rss_kb(true);
        auto copied = copy_export_resources(document, copy);
        growth = peak_rss_kb(false) - before;
        if (!copied) {
            state.SkipWithError(copied.error().message.c_str());
            return;
        }
        fs::remove_all(out);
    }
    fs::remove_all(source_folder);
    state.counters["peak_rss_MB"] = static_cast<double>(growth) / 1024.0;
    state.counters["video_MB"] = static_cast<double>(megabytes);
}
BENCHMARK(BM_CopyPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
