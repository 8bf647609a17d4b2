#pragma once

// A few threads of one server that write the answers handed to them, so
// that a thread that gives many answers (one handler loop for a whole
// server) does not make every socket write itself. After its last piece of
// work a writer looks for more for a short while before it sleeps: while
// answers keep coming, handing one over costs no wake-up. A writer whose
// client does not take its bytes waits for that client alone: for as long
// as it waits, one more writer may start, and the spare ones end later.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "thread_roster.hpp"
#include "transport.hpp"

namespace quickserve::detail {

class Connection;

class AnswerWriters final : private WriteWaitNotice {
public:
    explicit AnswerWriters(std::size_t max_threads);
    AnswerWriters(const AnswerWriters&) = delete;
    AnswerWriters& operator=(const AnswerWriters&) = delete;
    ~AnswerWriters() override;

    // Queues a connection whose answer at the turn is to be written; false
    // once closed or when no writer could be started (the caller then
    // writes the answer itself).
    [[nodiscard]] bool post(std::shared_ptr<Connection> connection);
    // Writes what is queued, then ends every writer and waits for them.
    void close();

private:
    void run();
    void write_waits() override;
    void write_wait_over() override;
    // Wakes or starts a writer when the queue has more entries than there
    // are writers free to take them; false when none is free or could be
    // started.
    bool make_room(std::unique_lock<std::mutex>& lock);
    [[nodiscard]] std::size_t free_writers() const;

    const std::size_t m_max_threads;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::deque<std::shared_ptr<Connection>> m_queue;
    // The queue's length, looked at without the lock.
    std::atomic<std::size_t> m_queued{0};
    std::atomic<bool> m_closing{false};
    std::size_t m_threads = 0;
    // Writers asleep and not yet woken, wake-ups not yet taken, and
    // writers waiting for a client.
    std::size_t m_sleeping = 0;
    std::size_t m_wakeups = 0;
    std::size_t m_waiting = 0;
    ThreadRoster m_handles;
};

} // namespace quickserve::detail
