#include "request_queue.hpp"

namespace quickserve::detail {

void RequestQueue::push(HttpRequest request) {
    std::lock_guard lock(m_mutex);
    m_entries.emplace_back(std::move(request));
    m_arrived.notify_one();
}

void RequestQueue::push_error(Error error) {
    std::lock_guard lock(m_mutex);
    m_entries.emplace_back(std::move(error));
    m_arrived.notify_one();
}

Result<std::optional<HttpRequest>> RequestQueue::pop(std::chrono::nanoseconds timeout) {
    using namespace std::chrono_literals;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_entries.empty()) {
            auto entry = std::move(m_entries.front());
            m_entries.pop_front();
            if (auto* error = std::get_if<Error>(&entry))
                return std::unexpected(std::move(*error));
            return std::optional<HttpRequest>(std::move(std::get<HttpRequest>(entry)));
        }
        if (deadline - std::chrono::steady_clock::now() < 1ms)
            return std::optional<HttpRequest>();
        m_arrived.wait_until(lock, deadline);
    }
}

} // namespace quickserve::detail
