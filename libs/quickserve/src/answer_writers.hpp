#pragma once

// A few threads of one server that write the answers handed to them, so
// that a thread that gives many answers (one handler loop for a whole
// server) does not make every socket write itself. After its last piece of
// work a writer looks for more for a short while before it sleeps: while
// answers keep coming, handing one over costs no wake-up.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quickserve::detail {

class Connection;

class AnswerWriters {
public:
    explicit AnswerWriters(std::size_t max_threads);
    AnswerWriters(const AnswerWriters&) = delete;
    AnswerWriters& operator=(const AnswerWriters&) = delete;
    ~AnswerWriters();

    // Queues a connection whose answer at the turn is to be written; false
    // once closed or when no writer could be started (the caller then
    // writes the answer itself).
    [[nodiscard]] bool post(std::shared_ptr<Connection> connection);
    // Writes what is queued, then ends every writer and waits for them.
    void close();

private:
    void run();
    [[nodiscard]] bool start_thread();

    const std::size_t m_max_threads;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::deque<std::shared_ptr<Connection>> m_queue;
    // The queue's length, looked at without the lock.
    std::atomic<std::size_t> m_queued{0};
    std::atomic<bool> m_closing{false};
    std::size_t m_threads = 0;
    // Writers asleep and not yet woken, and wake-ups not yet taken.
    std::size_t m_sleeping = 0;
    std::size_t m_wakeups = 0;
    std::vector<std::thread> m_handles;
};

} // namespace quickserve::detail
