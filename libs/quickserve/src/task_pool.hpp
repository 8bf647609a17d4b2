#pragma once

// The worker pool of one server: a few resident threads, one more thread
// whenever a task comes while none is free, and threads beyond the
// resident ones that end after a while without work.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "thread_roster.hpp"

namespace quickserve::detail {

class TaskPool {
public:
    using Task = std::move_only_function<void()>;

    TaskPool(std::size_t resident_threads, std::chrono::milliseconds idle_timeout);
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    ~TaskPool();

    // Runs the task on a pool thread; false when no thread could be
    // started for it (the task is then dropped unrun).
    [[nodiscard]] bool spawn(Task task);
    // Lets every thread end once its task is done, and waits for them.
    void close();
    [[nodiscard]] std::size_t thread_count() const;

private:
    void worker(Task first);
    bool start_thread(Task first);

    const std::size_t m_resident;
    const std::chrono::milliseconds m_idle_timeout;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_ended;
    std::deque<Task> m_tasks;
    std::size_t m_alive = 0;
    // Threads alive and not running a task (also those still starting).
    std::size_t m_idle = 0;
    bool m_closing = false;
    ThreadRoster m_threads;
};

} // namespace quickserve::detail
