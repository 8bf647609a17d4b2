#pragma once

// The queue through which parsed requests reach the server's user.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

#include <quickserve/quickserve.hpp>

namespace quickserve::detail {

class RequestQueue {
public:
    void push(HttpRequest request);
    // An accept error: the server stopped accepting connections.
    void push_error(Error error);
    // The oldest entry; nothing when the time-out passes first (or less
    // than 1 ms of it would be left).
    [[nodiscard]] Result<std::optional<HttpRequest>> pop(std::chrono::nanoseconds timeout);

private:
    using Entry = std::variant<HttpRequest, Error>;
    void push_entry(Entry entry);
    // Takes the oldest entry, if there is one.
    [[nodiscard]] std::optional<Result<std::optional<HttpRequest>>>
    try_take(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_available;
    std::deque<Entry> m_entries;
    // Takers asleep on the condition; a push wakes one only when there is
    // one, so that feeding a taker that is awake costs no system call.
    std::size_t m_sleepers = 0;
    // The count of entries, looked at without the lock.
    std::atomic<std::size_t> m_queued{0};
    std::atomic<bool> m_spinning{false};
    // When a request was last taken (steady clock ticks).
    std::atomic<std::int64_t> m_last_take{0};
};

} // namespace quickserve::detail
