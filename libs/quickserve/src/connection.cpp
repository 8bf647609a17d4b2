#include "connection.hpp"

#include <utility>

#include "answer_writers.hpp"

namespace quickserve::detail {

namespace {

// How long the task looks for a change before it sleeps: an answer given
// within this time is written without waking a sleeping thread.
constexpr auto look_time = std::chrono::microseconds(50);
constexpr int looks_skipped_after_miss = 8;
} // namespace

Connection::Connection(std::unique_ptr<Transport> transport, const ServerLimits& limits,
                       std::optional<SocketAddress> peer, LookBudget* lookers,
                       std::shared_ptr<AnswerWriters> writers)
    : m_transport(std::move(transport)), m_limits(limits), m_peer(std::move(peer)),
      m_lookers(lookers), m_writers(std::move(writers)), m_input(*m_transport, limits.read_timeout),
      m_output(*m_transport) {}

Connection::~Connection() = default;

void Connection::changed(std::unique_lock<std::mutex>&) {
    m_version.fetch_add(1, std::memory_order_release);
    m_changed.notify_all();
}

void Connection::lend_input() {
    std::lock_guard lock(m_mutex);
    m_input_lent = true;
}

void Connection::return_input(Leftover leftover) {
    std::unique_lock lock(m_mutex);
    m_leftover = std::move(leftover);
    m_input_lent = false;
    changed(lock);
}

Leftover Connection::take_leftover() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_leftover, Leftover{});
}

std::uint64_t Connection::take_writer() {
    std::lock_guard lock(m_mutex);
    return m_next_writer++;
}

void Connection::wait_for_turn(std::uint64_t ticket) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_write_turn == ticket && !m_writing; });
}

void Connection::release_writer(std::uint64_t ticket, std::optional<Answer> answer) {
    std::unique_lock lock(m_mutex);
    if (m_task_looking) {
        m_waiting.emplace(ticket, std::move(answer));
        changed(lock); // the task sees it and writes it
        return;
    }
    bool post = m_writers && !m_writing && ticket == m_write_turn && !m_broken;
    m_waiting.emplace(ticket, std::move(answer));
    if (post) {
        // The writer it goes to owns the turn until it has written it.
        m_writing = true;
        lock.unlock();
        if (m_writers->post(shared_from_this()))
            return;
        lock.lock();
        m_writing = false;
    }
    write_due_answers(lock);
}

void Connection::write_posted() {
    std::unique_lock lock(m_mutex);
    m_writing = false;
    write_due_answers(lock);
}

void Connection::write_answer(Answer& answer) {
    auto written = write_response(m_output, answer.response, answer.context);
    if (written)
        written = m_output.flush();
    if (!written) {
        // A cut answer leaves the client no way to find the next one: send
        // what there is, then close.
        (void)m_output.flush();
        abort();
    }
}

void Connection::write_due_answers(std::unique_lock<std::mutex>& lock) {
    while (!m_writing) {
        auto due = m_waiting.find(m_write_turn);
        if (due == m_waiting.end())
            break;
        auto answer = std::move(due->second);
        m_waiting.erase(due);
        if (answer && !m_broken) {
            m_writing = true;
            lock.unlock();
            write_answer(*answer);
            answer.reset();
            lock.lock();
            m_writing = false;
        }
        ++m_write_turn;
    }
    changed(lock);
    close_output_when_done(lock);
}

bool Connection::answer_due() const {
    return !m_writing && m_waiting.contains(m_write_turn);
}

bool Connection::goal_reached(Goal goal, bool head_buffered) const {
    bool all_answered = m_write_turn == m_next_writer && !m_writing;
    switch (goal) {
    case Goal::input_back:
        return !m_input_lent;
    case Goal::all_answered:
        return all_answered;
    case Goal::read_request:
        return !m_input_lent && m_next_writer - m_write_turn < m_limits.max_pipelined_requests &&
               (all_answered || head_buffered);
    }
    return true;
}

bool Connection::serve_answers(Goal goal, bool head_buffered) {
    std::unique_lock lock(m_mutex);
    bool looked = false;
    for (;;) {
        if (m_stopping)
            return false;
        if (answer_due())
            write_due_answers(lock);
        if (goal_reached(goal, head_buffered))
            return true;
        auto seen = m_version.load(std::memory_order_acquire);
        bool may_read_on = goal == Goal::read_request && !m_input_lent &&
                           m_next_writer - m_write_turn < m_limits.max_pipelined_requests;
        if (may_read_on) {
            // Look briefly for the answers, so that this thread writes them
            // (in parallel with other connections); otherwise read on, and
            // the answering threads write them.
            // After a look that found nothing, the next few are skipped:
            // answers that come late now will likely come late again.
            if (looked || !m_lookers || m_looks_to_skip > 0 || !m_lookers->try_take()) {
                if (!looked && m_looks_to_skip > 0)
                    --m_looks_to_skip;
                return true;
            }
            m_task_looking = true;
            lock.unlock();
            bool found = look_for(
                look_time, [&] { return m_version.load(std::memory_order_acquire) != seen; });
            m_lookers->give_back();
            lock.lock();
            m_task_looking = false;
            m_looks_to_skip = found ? 0 : looks_skipped_after_miss;
            looked = true;
            continue;
        }
        m_changed.wait(
            lock, [&] { return m_version.load(std::memory_order_relaxed) != seen || m_stopping; });
    }
}

void Connection::abort() {
    std::lock_guard lock(m_mutex);
    if (m_broken)
        return;
    m_broken = true;
    m_output_closed = true;
    m_transport->shutdown_read();
    m_transport->shutdown_write();
}

void Connection::watch_task_reads(bool watch) {
    m_input.set_watcher(watch ? this : nullptr);
}

void Connection::set_idle(bool idle) {
    std::lock_guard lock(m_mutex);
    // Whether it still owes answers is asked when room is wanted: an answer
    // may still be going out as the task begins to wait.
    m_idle = idle;
    if (idle)
        m_idle_since = std::chrono::steady_clock::now();
    else
        m_served = true;
}

void Connection::set_head_unfinished(bool unfinished) {
    std::lock_guard lock(m_mutex);
    m_head_unfinished = unfinished;
    if (unfinished)
        m_head_since = std::chrono::steady_clock::now();
}

std::optional<Connection::Standing> Connection::standing() const {
    std::lock_guard lock(m_mutex);
    if (!m_task_reading || m_write_turn != m_next_writer || m_writing)
        return std::nullopt;
    using Kind = Standing::Kind;
    if (m_head_unfinished)
        return Standing{Kind::unfinished_head, m_head_since};
    if (m_idle)
        return Standing{m_served ? Kind::kept_alive : Kind::unfinished_head, m_idle_since};
    return std::nullopt;
}

void Connection::finish_answers() {
    std::unique_lock lock(m_mutex);
    m_answers_finished = true;
    write_due_answers(lock);
}

void Connection::close_output_when_done(std::unique_lock<std::mutex>& lock) {
    if (!m_answers_finished || m_output_closed || m_writing || m_write_turn != m_next_writer)
        return;
    m_output_closed = true;
    lock.unlock();
    // Every answer was flushed by its writer; only the shutdown is left.
    m_transport->shutdown_write();
    lock.lock();
}

bool Connection::stopping() const {
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void Connection::stop() {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    if (m_task_reading)
        m_transport->shutdown_read();
    changed(lock);
}

bool Connection::close_for_room() {
    std::lock_guard lock(m_mutex);
    if (!m_task_reading || m_write_turn != m_next_writer || m_writing ||
        (!m_idle && !m_head_unfinished))
        return false;
    m_idle = false;
    m_head_unfinished = false;
    m_transport->shutdown_read();
    return true;
}

bool Connection::before_read() {
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return false;
    m_task_reading = true;
    return true;
}

void Connection::after_read() {
    std::lock_guard lock(m_mutex);
    m_task_reading = false;
}

} // namespace quickserve::detail
