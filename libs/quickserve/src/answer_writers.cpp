#include "answer_writers.hpp"

#include <system_error>

#include "connection.hpp"
#include "look_budget.hpp"

namespace quickserve::detail {

namespace {

// How long a writer looks for more work after its last piece: answers of
// a busy server come far more often than this.
constexpr auto look_time = std::chrono::microseconds(100);

} // namespace

AnswerWriters::AnswerWriters(std::size_t max_threads) : m_max_threads(max_threads) {}

AnswerWriters::~AnswerWriters() {
    close();
}

bool AnswerWriters::start_thread() {
    try {
        m_handles.emplace_back([this] { run(); });
        ++m_threads;
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool AnswerWriters::post(std::shared_ptr<Connection> connection) {
    std::lock_guard lock(m_mutex);
    if (m_closing.load(std::memory_order_relaxed))
        return false;
    m_queue.push_back(std::move(connection));
    m_queued.store(m_queue.size(), std::memory_order_release);
    // Writers that are awake (working or looking) take what is queued; one
    // more is woken, or started, only when the queue outgrows them.
    auto awake = m_threads - m_sleeping;
    if (awake >= m_queue.size())
        return true;
    if (m_sleeping > 0) {
        --m_sleeping;
        ++m_wakeups;
        m_work.notify_one();
        return true;
    }
    if (m_threads < m_max_threads && start_thread())
        return true;
    if (awake > 0)
        return true;
    m_queue.pop_back();
    m_queued.store(m_queue.size(), std::memory_order_release);
    return false;
}

void AnswerWriters::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_queue.empty()) {
            auto connection = std::move(m_queue.front());
            m_queue.pop_front();
            m_queued.store(m_queue.size(), std::memory_order_release);
            lock.unlock();
            connection->write_posted();
            connection.reset();
            lock.lock();
            continue;
        }
        if (m_closing.load(std::memory_order_relaxed))
            break;
        lock.unlock();
        bool found = look_for(look_time, [&] {
            return m_queued.load(std::memory_order_acquire) > 0 ||
                   m_closing.load(std::memory_order_relaxed);
        });
        lock.lock();
        if (found || !m_queue.empty() || m_closing.load(std::memory_order_relaxed))
            continue;
        ++m_sleeping;
        m_work.wait(lock,
                    [&] { return m_wakeups > 0 || m_closing.load(std::memory_order_relaxed); });
        if (m_wakeups > 0)
            --m_wakeups;
        else
            --m_sleeping;
    }
    --m_threads;
}

void AnswerWriters::close() {
    std::unique_lock lock(m_mutex);
    m_closing.store(true, std::memory_order_relaxed);
    m_work.notify_all();
    auto handles = std::move(m_handles);
    m_handles.clear();
    lock.unlock();
    for (auto& handle : handles)
        handle.join();
}

} // namespace quickserve::detail
