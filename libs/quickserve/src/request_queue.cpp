#include "request_queue.hpp"

#include "look_budget.hpp"

namespace quickserve::detail {

namespace {

// How long one taker keeps looking before it sleeps, while requests keep
// coming: the next one usually comes within this time, and waking a
// sleeping thread costs more than the look. An idle queue is not looked at.
constexpr auto look_time = std::chrono::microseconds(200);
constexpr auto busy_time = std::chrono::milliseconds(20);

} // namespace

void RequestQueue::push(HttpRequest request) {
    push_entry(std::move(request));
}

void RequestQueue::push_error(Error error) {
    push_entry(std::move(error));
}

void RequestQueue::push_entry(Entry entry) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
        m_queued.store(m_entries.size(), std::memory_order_release);
        wake = m_sleepers > 0;
    }
    if (wake)
        m_available.notify_one();
}

std::optional<Result<std::optional<HttpRequest>>>
RequestQueue::try_take(std::unique_lock<std::mutex>& lock) {
    if (m_entries.empty())
        return std::nullopt;
    auto entry = std::move(m_entries.front());
    m_entries.pop_front();
    m_queued.store(m_entries.size(), std::memory_order_release);
    lock.unlock();
    m_last_take.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                      std::memory_order_relaxed);
    if (auto* error = std::get_if<Error>(&entry))
        return Result<std::optional<HttpRequest>>(std::unexpected(std::move(*error)));
    return Result<std::optional<HttpRequest>>(std::move(std::get<HttpRequest>(entry)));
}

Result<std::optional<HttpRequest>> RequestQueue::pop(std::chrono::nanoseconds timeout) {
    using namespace std::chrono_literals;
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + timeout;
    if (m_queued.load(std::memory_order_acquire) > 0) {
        std::unique_lock lock(m_mutex);
        if (auto taken = try_take(lock))
            return std::move(*taken);
    }
    // One taker at a time looks; the others sleep at once.
    auto since_take =
        start.time_since_epoch().count() - m_last_take.load(std::memory_order_relaxed);
    bool busy = since_take < std::chrono::nanoseconds(busy_time).count();
    if (busy && !m_spinning.exchange(true)) {
        (void)look_for(std::min<std::chrono::nanoseconds>(look_time, timeout),
                       [&] { return m_queued.load(std::memory_order_acquire) > 0; });
        m_spinning.store(false);
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (auto taken = try_take(lock))
            return std::move(*taken);
        // Give up once less than 1 ms would be left.
        if (deadline - std::chrono::steady_clock::now() < 1ms)
            return std::optional<HttpRequest>();
        ++m_sleepers;
        auto woken = m_available.wait_until(lock, deadline);
        --m_sleepers;
        if (woken == std::cv_status::timeout && m_entries.empty())
            return std::optional<HttpRequest>();
    }
}

} // namespace quickserve::detail
