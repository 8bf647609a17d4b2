#pragma once

// The queue through which parsed requests reach the server's user.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <semaphore>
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
    [[nodiscard]] Result<std::optional<HttpRequest>> take();

    // One count per entry; takers wait on it, not on the lock.
    std::counting_semaphore<> m_available{0};
    // Entries not yet taken, looked at before the semaphore is tried: its
    // try spins and yields when it finds nothing.
    std::atomic<std::int64_t> m_queued{0};
    std::atomic<bool> m_spinning{false};
    // When a request was last taken (steady clock ticks).
    std::atomic<std::int64_t> m_last_take{0};
    std::mutex m_mutex;
    std::deque<Entry> m_entries;
};

} // namespace quickserve::detail
