// Resource imports against the programs that do the same job.
//
// BM_ZipHtmlFolder100MB packs a folder of 100 files of 1 MB (text, half of
// it repeating) as "Import HTML Folder" does; "vs_zip" is its time over that
// of `zip -r -6 -q` of the same folder in the same run.
//
// BM_Download200MiB downloads 200 MiB of audio from the scripted HTTPS
// server on loopback as add_resource's download_url does; "vs_curl" is its
// time over that of `curl` fetching the same address with the same
// authority, and "peak_rss_mib" the process's peak resident size after it.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <kesmo/app/downloads/media_download.hpp>
#include <kesmo/app/edits/html_folder_archive.hpp>

#include "command_seconds.hpp"
#include "http/scripted_server.hpp"

namespace {

using namespace kesmo;
namespace fs = std::filesystem;

using app::bench::seconds_of;

// The static's initializer writes the tree on the first call only; later calls return the stored
// path without touching the disk.
const fs::path& site_folder() {
    static const fs::path folder = [] {
        const fs::path root = fs::temp_directory_path() / "kesmo-bench-site";
        fs::remove_all(root);
        std::mt19937 random(7);
        for (int i = 0; i < 100; ++i) {
            const fs::path file =
                root / ("part" + std::to_string(i / 10)) / ("page" + std::to_string(i) + ".html");
            fs::create_directories(file.parent_path());
            std::string text(1'000'000, ' ');
            for (std::size_t at = 0; at < text.size() / 2; ++at)
                text[at] = static_cast<char>('a' + random() % 26);
            // The phrase is indexed by absolute position, so this half starts inside it: 500,000 %
            // 13 is 7, the "o" of Kesmo.
            for (std::size_t at = text.size() / 2; at < text.size(); ++at)
                text[at] = "<p>Kesmo</p>\n"[at % 13];
            std::ofstream(file, std::ios::binary) << text;
        }
        return root;
    }();
    return folder;
}

void BM_ZipHtmlFolder100MB(benchmark::State& state) {
    const fs::path& folder = site_folder();
    const fs::path zip_output = fs::temp_directory_path() / "kesmo-bench-site.zip";
    double ours = 0;
    double zip = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto archive = app::zip_html_folder(folder);
        if (!archive) {
            state.SkipWithError(archive.error().message.c_str());
            return;
        }
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        // Freed while the timer is paused; left to the end of the scope, the release would count
        // towards the reported time.
        archive = {};
        // zip adds to an archive that already exists, so the last pass's file must go for each
        // pass to start from nothing.
        fs::remove(zip_output);
        // The cd makes entry names relative to the folder, and the output lies beside it, so the
        // archive never becomes part of its own input.
        zip += seconds_of("cd '" + folder.string() + "' && zip -r -6 -q '" + zip_output.string() +
                          "' .");
        state.ResumeTiming();
    }
    fs::remove(zip_output);
    fs::remove_all(folder);
    state.counters["zip_ms"] = zip * 1000 / static_cast<double>(state.iterations());
    state.counters["vs_zip"] = ours / zip;
}
BENCHMARK(BM_ZipHtmlFolder100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The server starts on the first call; the second static then writes the body and sets the script
// once, however often this is called.
kesmo::testing::ScriptedServer& files() {
    static kesmo::testing::ScriptedServer server(KESMO_SOURCE_DIR "/tests/http/scripted_server.py",
                                                 {"files.test"});
    static const bool ready = [] {
        const fs::path body = server.folder() / "long.mp3";
        std::ofstream out(body, std::ios::binary);
        const std::string mebibyte(1 << 20, 'a');
        // The shift counts whole mebibytes: a limit of 209,715,200 bytes gives 200 writes, so the
        // body is exactly as long as the limit.
        for (std::uint64_t i = 0; i < app::download_size_limit >> 20; ++i)
            out << mebibyte;
        out.close();
        server.set_script(json::Object{
            {"rules",
             json::Array{json::Object{
                 {"path", "/long.mp3"},
                 {"respond", json::Object{{"headers", json::Object{{"Content-Type", "audio/mpeg"}}},
                                          {"body_file", body.string()}}}}}}});
        server.use_in_this_process();
        return true;
    }();
    (void)ready;
    return server;
}

void BM_Download200MiB(benchmark::State& state) {
    // Called for its effects: the server is up and this process set up for it before the client is
    // built.
    files();
    const std::string url = "https://files.test/long.mp3";
    const auto client = app::build_download_client();
    if (!client) {
        state.SkipWithError(client.error().message.c_str());
        return;
    }
    double ours = 0;
    double curl = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The body just reaches the limit, and a shorter answer ends the run, so a cut download
        // never enters the ratio.
        auto got = app::download_media_file(*client, url, app::download_size_limit);
        if (!got || got->bytes.size() != app::download_size_limit) {
            state.SkipWithError(got ? "short download" : got.error().message.c_str());
            return;
        }
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        got = {};
        // --connect-to leads files.test to the local server while the URL and the name checked in
        // the certificate stay the same.
        curl += seconds_of("curl -s -f -o /dev/null --cacert '" + files().ca_file().string() +
                           "' --connect-to '" + files().connect_to() + "' '" + url + "'");
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["curl_ms"] = curl * 1000 / static_cast<double>(state.iterations());
    state.counters["vs_curl"] = ours / curl;
    // ru_maxrss is in KiB on Linux and covers the process's whole life, so benchmarks run earlier
    // in the same process count too.
    state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_Download200MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
