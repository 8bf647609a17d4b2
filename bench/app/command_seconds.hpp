#pragma once

// The wall time of one shell command that must succeed: the baselines that
// other programs give the application's benchmarks.

#include <chrono>
#include <cstdlib>
#include <string>

namespace kesmo::app::bench {

inline double seconds_of(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace kesmo::app::bench
