// The tab rows of 20 open copies of the generated 10 MB manifest, none of
// them changed, against write_manifest_text of each of those 20 projects in
// the same run ("vs_manifest": baseline time over the measured time). The
// rows cost one serialisation and one byte comparison per document.

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include <kesmo/app/pages/document_tabs.hpp>
#include <kesmo/app/platform/headless.hpp>
#include <kesmo/app/startup/assembly.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "manifest_generator.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::app;

constexpr int documents = 20;

project::Project generated_project() {
    auto parsed = project::parse_manifest(kesmo::bench::generate_manifest());
    if (!parsed) {
        std::fprintf(stderr, "the generated manifest did not parse: %s\n",
                     parsed.error().message.c_str());
        std::abort();
    }
    return std::move(*parsed);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DocumentTabs(benchmark::State& state) {
    HeadlessPlatform platform;
    Runtime runtime(1, 1);
    App app(platform, runtime);
    register_state_objects(app, true);
    const project::Project project = generated_project();
    const std::string text = *project::write_manifest_text(project);
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        auto order = lock_shared(app.states.get<DocumentOrder>().shared);
        for (int i = 1; i <= documents; ++i) {
            Session session(steady_clock(), project, nullptr);
            session.document_id = std::to_string(i);
            session.saved_text = text;
            session.project_path = "/projects/Show" + std::to_string(i) + "/Show.kesmo";
            sessions->insert_or_assign("editor-" + session.document_id, std::move(session));
            order->push_back("editor-" + std::to_string(i));
        }
    }
    double measured = 0, baseline = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto rows = document_tab_rows(app, "editor-1");
        benchmark::DoNotOptimize(rows);
        measured += seconds_since(start);
        if (!rows || rows->as_array().size() != documents)
            state.SkipWithError("the tab rows failed");
        state.PauseTiming();
        {
            // The same projects the rows write, each once.
            auto sessions = lock_shared(app.states.get<SessionMap>().shared);
            const auto again = std::chrono::steady_clock::now();
            for (const auto& [label, session] : *sessions) {
                auto written = project::write_manifest_text(session.project());
                benchmark::DoNotOptimize(written);
            }
            baseline += seconds_since(again);
        }
        state.ResumeTiming();
    }
    state.counters["vs_manifest"] = measured > 0 ? baseline / measured : 0;
    state.counters["manifests_ms"] = baseline / static_cast<double>(state.iterations()) * 1000;
    runtime.stop();
}
BENCHMARK(BM_DocumentTabs)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
