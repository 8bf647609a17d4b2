#include "task_pool.hpp"

#include <system_error>

namespace quickserve::detail {

TaskPool::TaskPool(std::size_t resident_threads, std::chrono::milliseconds idle_timeout)
    : m_resident(resident_threads), m_idle_timeout(idle_timeout) {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_resident; ++i) {
        if (!start_thread(nullptr))
            break;
    }
}

TaskPool::~TaskPool() {
    close();
}

bool TaskPool::start_thread(Task first) {
    try {
        bool idle = !first;
        m_threads.start([this, task = std::move(first)]() mutable { worker(std::move(task)); });
        ++m_alive;
        if (idle)
            ++m_idle;
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool TaskPool::spawn(Task task) {
    std::vector<std::thread> finished;
    bool started = true;
    {
        std::lock_guard lock(m_mutex);
        if (m_closing)
            return false;
        finished = m_threads.take_finished();
        // A task already queued claims one of the idle threads.
        if (m_tasks.size() >= m_idle) {
            started = start_thread(std::move(task));
        } else {
            m_tasks.push_back(std::move(task));
            m_work.notify_one();
        }
    }
    join_all(finished);
    return started;
}

void TaskPool::worker(Task first) {
    std::unique_lock lock(m_mutex, std::defer_lock);
    // A finished task is let go only once its thread counts as idle again,
    // so that whatever its release sets off finds the thread available.
    if (first) {
        first();
        lock.lock();
        ++m_idle;
        lock.unlock();
        first = nullptr;
        lock.lock();
    } else {
        lock.lock();
    }
    auto has_work = [&] { return !m_tasks.empty() || m_closing; };
    for (;;) {
        while (!has_work()) {
            if (m_alive <= m_resident) {
                m_work.wait(lock, has_work);
                break;
            }
            if (!m_work.wait_for(lock, m_idle_timeout, has_work) && m_alive > m_resident) {
                // Idle beyond the resident threads: end, and leave the
                // handle to be joined by the next spawn or the close.
                m_threads.retire_self();
                --m_idle;
                --m_alive;
                m_ended.notify_all();
                return;
            }
        }
        if (m_tasks.empty()) { // closing
            --m_idle;
            --m_alive;
            m_ended.notify_all();
            return;
        }
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        --m_idle;
        lock.unlock();
        task();
        lock.lock();
        ++m_idle;
        lock.unlock();
        task = nullptr;
        lock.lock();
    }
}

void TaskPool::close() {
    std::unique_lock lock(m_mutex);
    m_closing = true;
    m_work.notify_all();
    m_ended.wait(lock, [&] { return m_alive == 0; });
    auto threads = m_threads.take_all();
    lock.unlock();
    join_all(threads);
}

std::size_t TaskPool::thread_count() const {
    std::lock_guard lock(m_mutex);
    return m_alive;
}

} // namespace quickserve::detail
