#pragma once

// The queue through which parsed requests reach the server's user.

#include <chrono>
#include <condition_variable>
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
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::variant<HttpRequest, Error>> m_entries;
};

} // namespace quickserve::detail
