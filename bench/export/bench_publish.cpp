// A whole publish of the generated manifest (about 10 MB, in its exportable
// shape) as a loose project without resource files, beside a full parse of
// the same text.
//
// BM_Publish runs publish_html into a new folder each time; "vs_full_parse"
// is its time over that of parse_manifest of the manifest text, measured in
// the same run (goal: at most 3), and "data_script_share" the data script's
// part of the bytes the publish wrote.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <kesmo/export/publish/output_folder.hpp>
#include <kesmo/export/publish/publish.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "full_parse.hpp"
#include "manifest_generator.hpp"

namespace {

using namespace kesmo;
namespace fs = std::filesystem;

const std::string& manifest() {
    static const std::string text = [] {
        bench::ManifestShape shape;
        shape.exportable = true;
        std::string generated = bench::generate_manifest(shape);
        // A page needs the stage's size, which the generator leaves out.
        const std::size_t document = generated.find('{', generated.find("\"document\""));
        generated.insert(document + 1, "\"width\": 800, \"height\": 600, ");
        return generated;
    }();
    return text;
}

void BM_Publish(benchmark::State& state) {
    auto baseline = bench::full_parse_baseline(manifest());
    auto project = project::parse_manifest(manifest());
    if (!project) {
        state.SkipWithError(project.error().message.c_str());
        return;
    }
    const fs::path root =
        fs::temp_directory_path() / ("kesmo-bench-publish-" + std::to_string(::getpid()));
    fs::create_directories(root);
    html_export::PublishRequest request;
    request.project = &*project;
    request.project_path = root / "Show.kesmo";
    request.runtime_folder = KESMO_BENCH_RUNTIME;
    request.settings = html_export::fixed_publish_settings();
    std::chrono::duration<double> spent{};
    double share = 0;
    int run = 0;
    for (auto _ : baseline.around(state)) {
        request.destination = root / ("out" + std::to_string(run++));
        const auto start = std::chrono::steady_clock::now();
        auto published = html_export::publish_html(request);
        spent += std::chrono::steady_clock::now() - start;
        if (!published) {
            state.SkipWithError(published.error().message.c_str());
            break;
        }
        state.PauseTiming();
        std::uint64_t total = 0;
        const auto listing = html_export::check_output_folder(request.destination);
        for (const html_export::OutputFile& file :
             listing ? *listing : std::vector<html_export::OutputFile>{})
            total += file.bytes;
        share = static_cast<double>(fs::file_size(request.destination / "Show.js")) / total;
        fs::remove_all(request.destination);
        state.ResumeTiming();
    }
    fs::remove_all(root);
    state.counters["vs_full_parse"] =
        (spent.count() / state.iterations()) / baseline.mean_seconds();
    state.counters["data_script_share"] = share;
}
BENCHMARK(BM_Publish)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
