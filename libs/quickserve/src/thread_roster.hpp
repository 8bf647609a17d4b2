#pragma once

// The thread handles of one owner, kept under the owner's lock. A thread
// that ends on its own hands its handle over, to be joined outside the lock
// by whoever starts the next thread or by the close.

#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace quickserve::detail {

class ThreadRoster {
public:
    // Starts a thread; throws std::system_error as std::thread does. Call it
    // under the owner's lock, which the thread needs before it can retire.
    template <class Body>
    void start(Body&& body) {
        std::thread thread(std::forward<Body>(body));
        auto id = thread.get_id();
        m_running.emplace(id, std::move(thread));
    }
    // For a thread of the roster that is about to return on its own.
    void retire_self() {
        auto self = m_running.find(std::this_thread::get_id());
        m_finished.push_back(std::move(self->second));
        m_running.erase(self);
    }
    // Handles of the threads that ended on their own.
    [[nodiscard]] std::vector<std::thread> take_finished() { return std::exchange(m_finished, {}); }
    // Every handle, running or ended.
    [[nodiscard]] std::vector<std::thread> take_all() {
        std::vector<std::thread> all = take_finished();
        for (auto& [id, thread] : m_running)
            all.push_back(std::move(thread));
        m_running.clear();
        return all;
    }
    [[nodiscard]] bool empty() const { return m_running.empty() && m_finished.empty(); }

private:
    std::map<std::thread::id, std::thread> m_running;
    std::vector<std::thread> m_finished;
};

inline void join_all(std::vector<std::thread>& threads) {
    for (auto& thread : threads)
        thread.join();
}

} // namespace quickserve::detail
