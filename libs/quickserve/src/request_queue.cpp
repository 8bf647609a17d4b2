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
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    m_queued.fetch_add(1, std::memory_order_release);
    m_available.release();
}

Result<std::optional<HttpRequest>> RequestQueue::take() {
    m_last_take.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                      std::memory_order_relaxed);
    m_queued.fetch_sub(1, std::memory_order_relaxed);
    std::unique_lock lock(m_mutex);
    auto entry = std::move(m_entries.front());
    m_entries.pop_front();
    lock.unlock();
    if (auto* error = std::get_if<Error>(&entry))
        return std::unexpected(std::move(*error));
    return std::optional<HttpRequest>(std::move(std::get<HttpRequest>(entry)));
}

Result<std::optional<HttpRequest>> RequestQueue::pop(std::chrono::nanoseconds timeout) {
    using namespace std::chrono_literals;
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + timeout;
    if (m_queued.load(std::memory_order_acquire) > 0 && m_available.try_acquire())
        return take();
    // One taker at a time looks; the others sleep at once.
    auto since_take =
        start.time_since_epoch().count() - m_last_take.load(std::memory_order_relaxed);
    bool busy = since_take < std::chrono::nanoseconds(busy_time).count();
    if (busy && !m_spinning.exchange(true)) {
        bool found = look_for(std::min<std::chrono::nanoseconds>(look_time, timeout), [&] {
            return m_queued.load(std::memory_order_acquire) > 0 && m_available.try_acquire();
        });
        m_spinning.store(false);
        if (found)
            return take();
    }
    // Give up once less than 1 ms would be left.
    if (deadline - std::chrono::steady_clock::now() >= 1ms &&
        m_available.try_acquire_until(deadline))
        return take();
    return std::optional<HttpRequest>();
}

} // namespace quickserve::detail
