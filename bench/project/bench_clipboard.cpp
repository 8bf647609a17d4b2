// The clipboard's copies and pastes between documents:
//   - BM_PasteElementsWithImages: 500 elements, 50 of them images with a
//     file each, placed and pasted into the generated 10 MB manifest as
//     another document; "vs_full_parse" is that time over parse_manifest of
//     the destination, timed in turn.
//   - BM_CopyVideoAndImages: copying a group whose elements use a 200 MB
//     video and 50 images of a loose project; "vs_read_once" is its time
//     over reading those files once, and "peak_rss_vs_read_once" the peak
//     memory the copy adds over what one read adds (the video is kept out
//     of memory, and a paste shares the copied bytes); run it alone
//     (--benchmark_filter) for the memory ratio, since the peak only grows.
//   - BM_PasteScene: the first scene of the generated manifest (with a
//     resource table) pasted into the same manifest as another document,
//     over parse_manifest of it.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <kesmo/project/clipboard/element_layer_copy.hpp>
#include <kesmo/project/clipboard/element_paste.hpp>
#include <kesmo/project/clipboard/scene_clipboard.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/storage/containers.hpp>

#include "full_parse.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::project;
namespace fs = std::filesystem;

// The images are the first image_count of these elements, so image_count must not exceed this
// number.
constexpr int element_count = 500;
constexpr int image_count = 50;

// Returns a bare member without braces, to be spliced into an element's object. The remainders
// keep each box inside the 800 by 600 scene: i = 350 gives l = 50 and t = 150.
std::string box(int i) {
    return R"("respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":)" +
           std::to_string(i % 300) + R"(,"t":)" + std::to_string(i % 200) +
           R"(,"w":20,"h":20,"unitX":0,"unitY":0}}}])";
}

// Both arguments are comma-joined objects without the surrounding brackets. The single scene has
// id 1, which the copies below name, and its nextChildId lies above every element id used here (at
// most 2051).
std::string project_text(const std::string& resources, const std::string& children) {
    return R"({"document":{"docVersion":4,"width":800,"height":600,"resources":[)" + resources +
           R"(],"scenes":[{"id":1,"name":"S","type":8,"nextChildId":100000,"children":[)" +
           children + R"(],"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":
           {"l":0,"t":0,"w":800,"h":600,"unitX":0,"unitY":0}}}],"timelines":{"current_timeline":1,
           "timelines":[{"id":1,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[]}]}]}}]}})";
}

// The id also goes into the name and the uuid, so resources with different ids never share a uuid.
// The file name is inserted unescaped and must hold no quotes or backslashes.
std::string image_resource(int id, const std::string& file) {
    return R"({"id":)" + std::to_string(id) + R"(,"type":0,"name":"img)" + std::to_string(id) +
           R"(","uuid":"bench-)" + std::to_string(id) + R"(","fileName":")" + file + R"("})";
}

// The generated manifest with an empty resource table, for pastes that add.
const std::string& destination_text() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // and later calls cost nothing.
    static const std::string text = [] {
        std::string generated = bench::default_manifest();
        const std::size_t at = generated.find(R"("document")");
        // The table goes in directly after the brace that opens the document object. Its trailing
        // comma relies on another member following: {"a":1} becomes {"resources":[],"a":1}.
        const std::size_t brace = generated.find('{', at);
        generated.insert(brace + 1, R"("resources":[],)");
        return generated;
    }();
    return text;
}

void BM_PasteElementsWithImages(benchmark::State& state) {
    std::string resources;
    std::string children;
    for (int i = 1; i <= element_count; ++i) {
        // Elements 1 to 50 are images and use their own number as resource id. Because the images
        // come first, the i > 1 test places the commas correctly in both lists.
        const bool image = i <= image_count;
        if (image)
            resources += (i > 1 ? "," : "") + image_resource(i, "img" + std::to_string(i) + ".png");
        children += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(1000 + i) +
                    R"(,"name":"E)" + std::to_string(i) + R"(","type":)" + (image ? "0" : "5") +
                    (image ? R"(,"resourceId":)" + std::to_string(i) : std::string()) + "," +
                    box(i) + "}";
    }
    auto source = parse_manifest(project_text(resources, children));
    if (!source) {
        state.SkipWithError(source.error().message.c_str());
        return;
    }
    // The image bytes are held in memory under the file names the resources give, 20 KiB each, so
    // the source project needs no files on disk.
    for (int i = 1; i <= image_count; ++i)
        source->renamed_files.emplace("img" + std::to_string(i) + ".png",
                                      FileBytes(std::string(20 * 1024, 'p')));
    std::vector<SelectedEntry> selection;
    // Selects every element by the ids given above, 1001 to 1500.
    for (int i = 1; i <= element_count; ++i)
        selection.push_back({1000 + i, 0});
    // A folder that is not meant to exist: the image bytes have to come from renamed_files.
    ResourceSource none = FolderSource{fs::path("/nonexistent-kesmo-bench")};
    // Copied once, outside the loop: only the paste is measured.
    auto copy = copy_element_layers(*source, none, 1, selection);
    if (!copy) {
        state.SkipWithError(copy.error().message.c_str());
        return;
    }
    auto destination = parse_manifest(destination_text());
    if (!destination) {
        state.SkipWithError(destination.error().message.c_str());
        return;
    }
    auto baseline = bench::full_parse_baseline(destination_text());
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        // Reading the destination's document is part of each paste, so it is timed together with
        // placing the elements and adding their assets.
        auto document = read_manifest_document(*destination);
        if (!document) {
            state.SkipWithError(document.error().message.c_str());
            return;
        }
        // This refers into document, which therefore has to stay alive until the paste is done.
        const json::Value& scene = document->find("scenes")->as_array().front();
        const std::int64_t scene_id = *scene.find("id")->as_integer();
        const PasteContext context{scene, *document, {}, 0, false, {}};
        auto placed = place_pasted_elements(*copy, context);
        if (!placed) {
            state.SkipWithError(placed.error().message.c_str());
            return;
        }
        auto pasted =
            paste_clipboard_assets(*destination, {}, scene_id, *document, *copy, false, *placed);
        // The clock stops before the result is checked and destroyed, so releasing the pasted
        // project is not counted in the ratio.
        spent += std::chrono::steady_clock::now() - start;
        if (!pasted) {
            state.SkipWithError(pasted.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(pasted);
    }
    state.counters["vs_full_parse"] =
        (spent.count() / static_cast<double>(state.iterations())) / baseline.mean_seconds();
}
BENCHMARK(BM_PasteElementsWithImages)->Unit(benchmark::kMillisecond)->UseRealTime();

// On Linux ru_maxrss is in KiB and is a high-water mark: it does not fall when memory is freed, so
// a difference of two calls shows only growth beyond the earlier peak.
long peak_rss_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_CopyVideoAndImages(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / "kesmo-bench-clipboard";
    // Only the path is used; no file is written under this name. The media go into the Media_res
    // folder beside it.
    const fs::path project_file = root / "Media.kesmo";
    const fs::path files = root / "Media_res";
    fs::create_directories(files);
    std::string resources =
        R"({"id":1,"type":2,"name":"film","uuid":"film","fileNames":["film.mp4"]})";
    std::string children = R"({"id":2000,"name":"Film","type":2,"resourceId":1,)" + box(0) + "}";
    std::vector<fs::path> paths{files / "film.mp4"};
    {
        // The enclosing block closes the stream, so the whole film is on disk before anything
        // reads it.
        std::ofstream film(paths.front(), std::ios::binary);
        // Writing one 1 MiB chunk 200 times keeps the film out of memory. A single 200 MiB string
        // would raise the process's peak before the measurement and hide what the copy adds.
        const std::string chunk(1 << 20, 'v');
        for (int i = 0; i < 200; ++i)
            film << chunk;
    }
    // Id 1 belongs to the film, so the images take 2 to 51 and their elements 2002 to 2051.
    for (int i = 2; i <= image_count + 1; ++i) {
        const std::string name = "img" + std::to_string(i) + ".png";
        resources += "," + image_resource(i, name);
        children += R"(,{"id":)" + std::to_string(2000 + i) + R"(,"name":"I)" + std::to_string(i) +
                    R"(","type":0,"resourceId":)" + std::to_string(i) + "," + box(i) + "}";
        paths.push_back(files / name);
        std::ofstream(paths.back(), std::ios::binary) << std::string(100 * 1024, 'i');
    }
    // The group holds the film and all images, so selecting element 1999 alone brings in all 51
    // files.
    const std::string group =
        R"({"id":1999,"name":"G","type":6,)" + box(0) + R"(,"children":[)" + children + "]}";
    auto project = parse_manifest(project_text(resources, group));
    if (!project) {
        state.SkipWithError(project.error().message.c_str());
        return;
    }
    // A project parsed from text has to be given its path by hand; it is the same one the
    // resources are opened from below.
    project->file_path = project_file;

    // Reading every file once, as a copy reads it.
    long read_peak = 0;
    bench::AlternatingBaseline read_once([&] {
        const long before = peak_rss_kib();
        // All files are held at once, so the peak grows by their total, about 205 MiB, rather than
        // by the largest one.
        std::vector<std::string> held;
        for (const fs::path& path : paths) {
            std::ifstream in(path, std::ios::binary);
            held.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        benchmark::DoNotOptimize(held);
        // The maximum keeps the first read's growth; later reads fit under the peak already
        // reached and add little or nothing.
        read_peak = std::max(read_peak, peak_rss_kib() - before);
    });
    const std::vector<SelectedEntry> selection{{1999, 0}};
    std::chrono::duration<double> spent{};
    long copy_peak = 0;
    for (auto _ : read_once.around(state)) {
        const long before = peak_rss_kib();
        const auto start = std::chrono::steady_clock::now();
        // Opening the resources is timed as part of the copy, and is done anew in every iteration.
        auto source = open_project_resources(project_file);
        if (!source) {
            state.SkipWithError(source.error().message.c_str());
            return;
        }
        auto copy = copy_element_layers(*project, *source, 1, selection);
        spent += std::chrono::steady_clock::now() - start;
        if (!copy) {
            state.SkipWithError(copy.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(copy);
        copy_peak = std::max(copy_peak, peak_rss_kib() - before);
    }
    state.counters["vs_read_once"] =
        (spent.count() / static_cast<double>(state.iterations())) / read_once.mean_seconds();
    // The process's peak only grows: the first copy, made before any read,
    // shows what a copy adds.
    state.counters["peak_rss_vs_read_once"] =
        read_peak > 0 ? static_cast<double>(copy_peak) / static_cast<double>(read_peak) : 0;
    // With an error code, a failed removal does not throw and the measured results stand.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
// The fixed count spares the library its trial runs, each of which would write the media files
// again.
BENCHMARK(BM_CopyVideoAndImages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PasteScene(benchmark::State& state) {
    auto project = parse_manifest(destination_text());
    if (!project || project->scenes->empty()) {
        state.SkipWithError("the generated manifest has no scene");
        return;
    }
    // This scene is both the one copied and the one named to the paste as its place in the
    // project.
    const std::int64_t first = project->scenes->front().id;
    ResourceSource none = FolderSource{fs::path("/nonexistent-kesmo-bench")};
    const std::vector<std::int64_t> ids{first};
    auto copy = copy_scenes(*project, none, ids);
    if (!copy) {
        state.SkipWithError(copy.error().message.c_str());
        return;
    }
    auto baseline = bench::full_parse_baseline(destination_text());
    std::chrono::duration<double> spent{};
    for (auto _ : baseline.around(state)) {
        const auto start = std::chrono::steady_clock::now();
        auto pasted = paste_copied_scenes(*project, {}, first, *copy, false, std::nullopt);
        spent += std::chrono::steady_clock::now() - start;
        // A paste can succeed without returning a project; that counts as a failure here, as its
        // time would not be that of a pasted scene.
        if (!pasted || !pasted->project) {
            state.SkipWithError(pasted ? "nothing pasted" : pasted.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(pasted);
    }
    state.counters["vs_full_parse"] =
        (spent.count() / static_cast<double>(state.iterations())) / baseline.mean_seconds();
}
// With no fixed count the library may call the function several times to settle on one, repeating
// the parse and copy above, which stay out of the ratio.
BENCHMARK(BM_PasteScene)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
