#pragma once

// The baseline every model benchmark is measured against: one full
// parse_manifest of the same text, timed in the same run.

#include <chrono>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include <kesmo/project/document/manifest.hpp>

#include "manifest_generator.hpp"

namespace kesmo::bench {

// The generated manifest of the default shape, made once.
inline const std::string& default_manifest() {
    static const std::string text = generate_manifest();
    return text;
}

// Seconds of one parse_manifest of the text (the mean of five), measured
// once per text.
inline double full_parse_seconds(const std::string& text) {
    static std::map<const std::string*, double> measured;
    if (auto found = measured.find(&text); found != measured.end())
        return found->second;
    constexpr int runs = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        auto project = project::parse_manifest(text);
        benchmark::DoNotOptimize(project);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
    measured.emplace(&text, seconds);
    return seconds;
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
