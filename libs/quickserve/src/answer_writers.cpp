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

std::size_t AnswerWriters::free_writers() const {
    return m_threads - m_sleeping - m_waiting;
}

bool AnswerWriters::make_room(std::unique_lock<std::mutex>&) {
    if (free_writers() >= m_queue.size())
        return true;
    if (m_sleeping > 0) {
        --m_sleeping;
        ++m_wakeups;
        m_work.notify_one();
        return true;
    }
    // Writers that wait for their clients do not count against the limit.
    if (m_threads < m_max_threads + m_waiting) {
        try {
            m_handles.start([this] { run(); });
            ++m_threads;
            return true;
        } catch (const std::system_error&) {
        }
    }
    return free_writers() > 0;
}

bool AnswerWriters::post(std::shared_ptr<Connection> connection) {
    std::vector<std::thread> ended;
    bool posted = true;
    {
        std::unique_lock lock(m_mutex);
        if (m_closing.load(std::memory_order_relaxed))
            return false;
        ended = m_handles.take_finished();
        m_queue.push_back(std::move(connection));
        m_queued.store(m_queue.size(), std::memory_order_release);
        // Writers that are awake (working or looking) take what is queued;
        // one more is woken or started only when the queue outgrows them.
        if (!make_room(lock)) {
            m_queue.pop_back();
            m_queued.store(m_queue.size(), std::memory_order_release);
            posted = false;
        }
    }
    join_all(ended);
    return posted;
}

void AnswerWriters::write_waits() {
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    (void)make_room(lock);
}

void AnswerWriters::write_wait_over() {
    std::lock_guard lock(m_mutex);
    --m_waiting;
}

void AnswerWriters::run() {
    write_wait_notice() = this;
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
        if (m_threads > m_max_threads + m_waiting) {
            // A spare writer, started while another waited for its client.
            m_handles.retire_self();
            --m_threads;
            return;
        }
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
    // A writer that waits for its client while the queue drains may start
    // a spare one, so join until none is left.
    while (!m_handles.empty()) {
        auto handles = m_handles.take_all();
        lock.unlock();
        join_all(handles);
        lock.lock();
    }
}

} // namespace quickserve::detail
