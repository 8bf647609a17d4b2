#pragma once

// Threads of one server that wait by looking (spinning briefly) instead of
// sleeping at once. Looking saves the cost of waking a sleeper when the
// awaited event comes within microseconds; a few lookers at a time are
// enough, and more would only burn processors under load.

#include <atomic>
#include <chrono>
#include <thread>

namespace quickserve::detail {

class LookBudget {
public:
    explicit LookBudget(int lookers) : m_free(lookers) {}

    [[nodiscard]] bool try_take() {
        if (m_free.fetch_sub(1, std::memory_order_acquire) > 0)
            return true;
        m_free.fetch_add(1, std::memory_order_release);
        return false;
    }
    void give_back() { m_free.fetch_add(1, std::memory_order_release); }

private:
    std::atomic<int> m_free;
};

// Looks until `done()` holds or `time` passes; true when it held. Each
// look yields the processor, so that a thread that shares it (perhaps the
// very one that is awaited) is not kept from running. A yield that gives
// the processor away for long shows that other threads wait for it: then
// looking only delays them (and makes this thread a hog in the scheduler's
// eyes, which runs a thread that wakes from sleep sooner), so the look
// ends.
template <class Done>
bool look_for(std::chrono::nanoseconds time, Done done) {
    constexpr auto crowded_yield = std::chrono::microseconds(20);
    auto last = std::chrono::steady_clock::now();
    auto until = last + time;
    while (!done()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= until || now - last >= crowded_yield)
            return false;
        last = now;
        std::this_thread::yield();
    }
    return true;
}

} // namespace quickserve::detail
