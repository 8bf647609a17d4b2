#include "connection.hpp"

#include <utility>

namespace quickserve::detail {

Connection::Connection(std::unique_ptr<Transport> transport, const ServerLimits& limits,
                       std::optional<SocketAddress> peer)
    : m_transport(std::move(transport)), m_limits(limits), m_peer(std::move(peer)),
      m_input(*m_transport, limits.read_timeout), m_output(*m_transport) {}

Connection::~Connection() {
    if (!m_output_closed && !m_broken)
        (void)m_output.flush();
}

void Connection::lend_input() {
    std::lock_guard lock(m_mutex);
    m_input_lent = true;
}

void Connection::return_input(Leftover leftover) {
    std::lock_guard lock(m_mutex);
    m_leftover = std::move(leftover);
    m_input_lent = false;
    m_changed.notify_all();
}

std::optional<Leftover> Connection::wait_for_input() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_input_lent || m_stopping; });
    if (m_input_lent)
        return std::nullopt;
    return std::exchange(m_leftover, Leftover{});
}

std::uint64_t Connection::take_writer() {
    std::lock_guard lock(m_mutex);
    return m_next_writer++;
}

void Connection::wait_for_turn(std::uint64_t ticket) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_write_turn == ticket; });
}

void Connection::write_turn_bytes(const std::string& bytes) {
    {
        std::lock_guard lock(m_mutex);
        if (bytes.empty() || m_broken || m_output_closed)
            return;
    }
    auto r = m_output.write(bytes);
    if (r)
        r = m_output.flush();
    if (!r)
        abort();
}

void Connection::release_writer(std::uint64_t ticket, std::string bytes) {
    std::unique_lock lock(m_mutex);
    if (ticket != m_write_turn) {
        m_early.emplace(ticket, std::move(bytes));
        return;
    }
    for (;;) {
        if (!bytes.empty()) {
            // The turn is still ours while the lock is open.
            lock.unlock();
            write_turn_bytes(bytes);
            lock.lock();
        }
        ++m_write_turn;
        auto next = m_early.find(m_write_turn);
        if (next == m_early.end())
            break;
        bytes = std::move(next->second);
        m_early.erase(next);
    }
    m_changed.notify_all();
    close_output_when_done(lock);
}

bool Connection::wait_answers_below(std::size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_next_writer - m_write_turn < count || m_stopping; });
    return !m_stopping;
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
    m_idle = idle;
    if (idle)
        m_idle_since = std::chrono::steady_clock::now();
    else
        m_served = true;
}

std::optional<Connection::Idleness> Connection::idleness() const {
    std::lock_guard lock(m_mutex);
    if (!m_task_reading || !m_idle)
        return std::nullopt;
    return Idleness{m_served, m_idle_since};
}

void Connection::finish_answers() {
    std::unique_lock lock(m_mutex);
    m_answers_finished = true;
    close_output_when_done(lock);
}

void Connection::close_output_when_done(std::unique_lock<std::mutex>& lock) {
    if (!m_answers_finished || m_output_closed || m_write_turn != m_next_writer)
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
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    if (m_task_reading)
        m_transport->shutdown_read();
    m_changed.notify_all();
}

bool Connection::close_if_idle() {
    std::lock_guard lock(m_mutex);
    if (!m_task_reading || !m_idle)
        return false;
    m_idle = false;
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
