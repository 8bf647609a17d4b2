#pragma once

// Waiting on state that another thread or process changes: the condition is
// asked again after short pauses until it holds or a generous limit passes,
// so that a slow machine makes a test slower, never failing.

#include <chrono>
#include <thread>

namespace kesmo::testing {

// Whether the condition came to hold within the limit.
template <class Condition>
[[nodiscard]] bool eventually(Condition&& condition,
                              std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace kesmo::testing
