// The stage on the generated 10 MB manifest (20 scenes, 5,000 elements):
// the refresh after one scene rename, reported beside one parse_manifest of
// the same text in the same run ("vs_parse": parse time over the refresh),
// and scene-N.json answered to 16 clients at once by a running stage page
// server (each client asks for every scene in turn on its own connection).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <kesmo/app/edits/edit_table.hpp>
#include <kesmo/app/stage/stage_server.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "manifest_generator.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kesmo;
using namespace kesmo::app;

const std::string& manifest() {
    static const std::string text = kesmo::bench::generate_manifest();
    return text;
}

project::Project parsed_project() {
    auto parsed = project::parse_manifest(manifest());
    if (!parsed) {
        std::fprintf(stderr, "the generated manifest did not parse: %s\n",
                     parsed.error().message.c_str());
        std::abort();
    }
    return std::move(*parsed);
}

// The end time is read before the parsed project is destroyed, so the figure leaves its teardown
// out; DoNotOptimize keeps the unused result from being dropped.
double parse_seconds() {
    const auto start = std::chrono::steady_clock::now();
    auto parsed = project::parse_manifest(manifest());
    benchmark::DoNotOptimize(parsed);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Builds the full canvas data once, then in each pass renames the first scene through the edit
// dispatcher; "measured" covers only the rebuild that follows.
void BM_RebuildAfterRename(benchmark::State& state) {
    project::Project project = parsed_project();
    auto resources = canvas_document_resources(project);
    // A failure of the first step is passed on as an error of the second step's type, so one check
    // below covers both.
    auto data = resources ? build_canvas_data(project, {}, std::move(*resources), 1)
                          : Result<CanvasData>(std::unexpected(resources.error()));
    if (!data) {
        state.SkipWithError(data.error().message.c_str());
        return;
    }
    SharedCanvasData shared;
    shared.data = std::move(*data);
    // The project is moved into the session, so this comes after build_canvas_data has used it;
    // from here on it is read through session.project().
    Session session(steady_clock(), std::move(project), std::make_unique<HeadlessStage>());
    session.current_scene = session.project().scenes.front().id;
    double measured = 0, baseline = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EditRequest request;
        request.action = "rename";
        request.scene = *session.current_scene;
        // The name alternates, Scene B on pass 0 and Scene A on pass 1, so no pass repeats the
        // name set by the one before.
        request.name = runs % 2 ? "Scene A" : "Scene B";
        if (!dispatch_edit(session, request, std::nullopt))
            state.SkipWithError("the rename failed");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto rebuilt = rebuild_canvas_document(shared, session.project(), {});
        measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!rebuilt)
            state.SkipWithError(rebuilt.error().message.c_str());
        state.PauseTiming();
        // Parsed once per pass, right after the rebuild, so a change in machine load affects both
        // sums alike.
        baseline += parse_seconds();
        ++runs;
        state.ResumeTiming();
    }
    // Baseline over measured, so higher is faster: a 50 ms parse against a 5 ms rebuild gives 10.
    state.counters["vs_parse"] = measured > 0 ? baseline / measured : 0;
    state.counters["parse_ms"] = runs ? baseline / runs * 1000 : 0;
}
BENCHMARK(BM_RebuildAfterRename)->Unit(benchmark::kMillisecond)->Iterations(10);

// One GET on a fresh connection; the microseconds until the answer's end.
double fetch_micros(std::uint16_t port, const std::string& request) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // Negative marks a failed connect, since a real duration cannot fall below zero on a
        // steady clock.
        return -1;
    }
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[65536];
    // Reads and drops the answer until the peer closes, which is why the request must carry
    // Connection: close; a connection kept open would hold the loop here.
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

void BM_SceneFilesToSixteenClients(benchmark::State& state) {
    const fs::path stage =
        fs::temp_directory_path() / ("kesmo-bench-stage-" + std::to_string(::getpid()));
    fs::create_directories(stage);
    std::ofstream(stage / "index.html") << "<!doctype html>";
    project::Project project = parsed_project();
    std::vector<std::int64_t> scenes;
    for (const auto& scene : *project.scenes)
        scenes.push_back(scene.id);
    auto server = CanvasServer::start(stage, {}, project);
    if (!server) {
        state.SkipWithError(server.error().message.c_str());
        return;
    }
    const std::string url = *(*server)->url();
    const std::string host = "127.0.0.1:" + std::to_string((*server)->port());
    // Keeps what lies between the host and the URL's last ten characters: a path of /k/index.html
    // leaves /k/, to which the scene file names are added.
    const std::string prefix =
        url.substr(url.find(host) + host.size(), url.size() - url.find(host) - host.size() - 10);
    double total = 0;
    std::size_t answers = 0;
    for (auto _ : state) {
        std::vector<std::thread> clients;
        // Each thread adds to its own slot, so the sums need no lock; they are read only after the
        // joins. The failure count is shared and therefore atomic.
        std::vector<double> sums(16);
        std::atomic<int> failed{0};
        for (int c = 0; c < 16; ++c)
            clients.emplace_back([&, c] {
                for (std::int64_t id : scenes) {
                    const double micros = fetch_micros(
                        (*server)->port(), "GET " + prefix + "scene-" + std::to_string(id) +
                                               ".json HTTP/1.1\r\nHost: " + host +
                                               "\r\nConnection: close\r\n\r\n");
                    if (micros < 0)
                        ++failed;
                    sums[static_cast<std::size_t>(c)] += micros;
                }
            });
        for (auto& client : clients)
            client.join();
        if (failed)
            state.SkipWithError("a client could not connect");
        for (double sum : sums)
            total += sum;
        // With 20 scenes a pass adds 320 answers, so mean_us is the mean time of one request as
        // its client sees it, not the time of a pass.
        answers += 16 * scenes.size();
    }
    state.counters["mean_us"] = answers ? total / answers : 0;
    state.counters["scene_kb"] =
        static_cast<double>((*server)->data()->data.scenes.text.size()) / scenes.size() / 1024;
    // Destroys the server before its stage folder is removed, so it is never left running on
    // deleted files.
    server->reset();
    fs::remove_all(stage);
}
BENCHMARK(BM_SceneFilesToSixteenClients)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
