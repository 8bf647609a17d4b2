// Files brought into an open document, against `cp` of the same files
// timed in turn in the same run (one after the other, outside the measured
// time).
//
// BM_ImportPane200Images: "import_pane_files" of a folder of 200 generated
// PNG images (256 x 160 pixels of noise, 32 MB), all chosen in the dialog;
// "vs_cp" is its time over that of `cp -r` of the folder,
// "progress_scripts" the progress reports the window got per import and
// "peak_rss_mib" the process's peak resident size after it.
//
// BM_PasteCanvas20Files1GB: "paste_canvas_files" of 20 BMP images of 50 MB
// each (1 GB), offered as a file list on the pasteboard, from a folder on a tmpfs
// (/dev/shm); "vs_cp" is its time over that of `cp` of the 20 files to a
// folder beside them; "first_peak_rss_mib" is the peak resident size after
// the first paste, "peak_rss_mib" after the last, whose undone predecessor
// is still held while it reads.
//
// Each import is undone before the next, so every run imports into the
// same document.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <kesmo/export/images/png_images.hpp>

#include "command_seconds.hpp"
#include "open_document.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::app;
namespace fs = std::filesystem;

using bench::seconds_of;

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

// A private folder that goes with the benchmark.
struct Folder {
    explicit Folder(const fs::path& path) : path(path) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

fs::path copied_project(const fs::path& folder) {
    const fs::path project = folder / "Two.kesmo";
    fs::copy_file(KESMO_FIXTURES "/app/documents/Two.kesmo", project);
    return project;
}

// Two.kesmo copied into the folder, open in editor-1.
struct Document {
    explicit Document(const fs::path& folder)
        : open(copied_project(folder), bench::PageStandIn::editor) {}
    std::size_t progress_scripts() const {
        std::size_t count = 0;
        for (const std::string& script : open.platform.scripts(open.label))
            count += script.starts_with("window.kesmoInsertProgress?.(");
        return count;
    }
    // The call's answer; stops the run when it was refused.
    bool run(benchmark::State& state, const std::string& action, json::Object args) {
        const auto answer = open.call("resource_action",
                                      json::Object{{"action", action}, {"args", std::move(args)}});
        const json::Value* failed =
            answer.value.is_object() ? answer.value.find("failed") : nullptr;
        if (answer.resolved && answer.value.is_object() && (!failed || failed->as_integer() == 0))
            return true;
        state.SkipWithError((action + ": " + json::write_compact(answer.value)).c_str());
        return false;
    }
    void undo() { (void)open.call("edit", json::Object{{"action", "undo"}}); }
    bench::OpenDocument open;
};

std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::mt19937_64 random(seed);
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + at, &word, 8);
    }
    return bytes;
}

void BM_ImportPane200Images(benchmark::State& state) {
    const Folder root(fs::temp_directory_path() / "kesmo-bench-pane-import");
    const fs::path images = root.path / "images";
    fs::create_directories(images);
    std::vector<std::string> chosen;
    for (std::uint32_t i = 0; i < 200; ++i) {
        html_export::RgbaImage image{256, 160, noise(256 * 160 * 4, i)};
        const auto png = html_export::encode_rgba_png(image);
        if (!png)
            std::abort();
        const fs::path file = images / ("image" + std::to_string(1000 + i) + ".png");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()),
                   static_cast<std::streamsize>(png->size()));
        chosen.push_back(file.string());
    }
    Document document(root.path);
    document.open.platform.set_file_answers([&](const FileDialog&) { return chosen; });
    double ours = 0;
    double cp = 0;
    std::size_t reports = 0;
    for (auto _ : state) {
        const std::size_t before = document.progress_scripts();
        const auto start = std::chrono::steady_clock::now();
        if (!document.run(state, "import_pane_files", json::Object{{"type", "all"}}))
            return;
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        reports = std::max(reports, document.progress_scripts() - before);
        document.undo();
        const fs::path copy = root.path / "copy";
        cp += seconds_of("cp -r " + quoted(images) + " " + quoted(copy));
        fs::remove_all(copy);
        state.ResumeTiming();
    }
    state.counters["cp_ms"] = cp * 1000 / static_cast<double>(state.iterations());
    state.counters["vs_cp"] = ours / cp;
    state.counters["progress_scripts"] = static_cast<double>(reports);
    state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK(BM_ImportPane200Images)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A 24-bit BMP of width x height pixels of noise.
void write_bmp(const fs::path& file, std::uint32_t width, std::uint32_t height,
               std::uint32_t seed) {
    const std::uint32_t row = (width * 3 + 3) / 4 * 4;
    const std::uint32_t pixels = row * height;
    std::string header(54, '\0');
    const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header[at + i] = static_cast<char>(value >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    put(2, 54 + pixels, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixels, 4);
    std::ofstream out(file, std::ios::binary);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    const std::vector<std::uint8_t> body = noise(pixels, seed);
    out.write(reinterpret_cast<const char*>(body.data()),
              static_cast<std::streamsize>(body.size()));
}

void BM_PasteCanvas20Files1GB(benchmark::State& state) {
    const Folder root(fs::temp_directory_path() / "kesmo-bench-canvas-paste");
    // The files on a tmpfs, so that the disk times neither side.
    const Folder shm("/dev/shm/kesmo-bench-canvas-paste");
    const fs::path files = shm.path / "files";
    fs::create_directories(files);
    std::string list;
    for (std::uint32_t i = 0; i < 20; ++i) {
        const fs::path file = files / ("photo" + std::to_string(10 + i) + ".bmp");
        write_bmp(file, 4096, 4069, i);
        list += "file://" + file.string() + "\r\n";
    }
    Document document(root.path);
    document.open.platform.pasteboard_write("public.file-url", list);
    double ours = 0;
    double cp = 0;
    double first_peak = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!document.run(state, "paste_canvas_files",
                          json::Object{{"scene_id", json::Value::integer(1)},
                                       {"point", json::Array{json::Value::integer(0),
                                                             json::Value::integer(0)}}}))
            return;
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (first_peak == 0)
            first_peak = peak_rss_mib();
        document.undo();
        const fs::path copy = shm.path / "copy";
        fs::create_directories(copy);
        cp += seconds_of("cp " + quoted(files) + "/*.bmp " + quoted(copy));
        fs::remove_all(copy);
        state.ResumeTiming();
    }
    state.counters["cp_ms"] = cp * 1000 / static_cast<double>(state.iterations());
    state.counters["vs_cp"] = ours / cp;
    state.counters["first_peak_rss_mib"] = first_peak;
    state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK(BM_PasteCanvas20Files1GB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
