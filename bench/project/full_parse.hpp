#pragma once

// The baseline every model benchmark is measured against: one full
// parse_manifest of the same text, timed in the same run.

#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/project/document/manifest.hpp>

#include "alternating_baseline.hpp"
#include "manifest_generator.hpp"

namespace kesmo::bench {

// The generated manifest of the default shape, made once.
inline const std::string& default_manifest() {
    static const std::string text = generate_manifest();
    return text;
}

// One parse_manifest of the text, timed beside each iteration of a benchmark.
inline AlternatingBaseline full_parse_baseline(const std::string& text) {
    return AlternatingBaseline([&text] {
        auto project = project::parse_manifest(text);
        benchmark::DoNotOptimize(project);
    });
}

// The body of a BM_ManifestParse: parse_manifest of the text, with its size.
inline void run_manifest_parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto project = project::parse_manifest(text);
        if (!project) {
            state.SkipWithError(project.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(project);
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

} // namespace kesmo::bench
