#pragma once

// One accepted connection, shared by its connection task and the requests
// read from it. The input belongs to one holder at a time: the task, or the
// request whose body it is lent to. Answers take numbered turns, so they
// leave in request order whichever thread writes them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <quickserve/quickserve.hpp>

#include "chunked.hpp"
#include "streams.hpp"
#include "transport.hpp"

namespace quickserve::detail {

// What a request's body reader left of its body when it gave the input back.
struct Leftover {
    enum class Kind {
        none,    // the body was read to its end
        counted, // `count` bytes of a counted body are still due
        chunked, // a chunked body stopped part way; `decoder` goes on
        broken,  // the input failed or must not be read on
    };
    Kind kind = Kind::none;
    std::uint64_t count = 0;
    ChunkDecoder decoder;
};

class Connection final : private ReadWatcher {
public:
    Connection(std::unique_ptr<Transport> transport, const ServerLimits& limits,
               std::optional<SocketAddress> peer);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() override;

    [[nodiscard]] const ServerLimits& limits() const { return m_limits; }
    [[nodiscard]] const std::optional<SocketAddress>& peer() const { return m_peer; }
    [[nodiscard]] Transport& transport() { return *m_transport; }
    // Used only by the holder of the input.
    [[nodiscard]] InputStream& input() { return m_input; }
    // Used only by the writer whose turn it is.
    [[nodiscard]] OutputStream& output() { return m_output; }

    // Input hand-over between the task and a request.
    void lend_input();
    void return_input(Leftover leftover);
    // The task waits for the lent input; nothing when the server stops.
    [[nodiscard]] std::optional<Leftover> wait_for_input();

    // Answer turns.
    [[nodiscard]] std::uint64_t take_writer();
    void wait_for_turn(std::uint64_t ticket);
    // Ends a turn, or marks it done ahead of time; `bytes` go out when the
    // turn comes.
    void release_writer(std::uint64_t ticket, std::string bytes = {});
    // The task waits until fewer than `count` answers are due; false when
    // the server stops.
    [[nodiscard]] bool wait_answers_below(std::size_t count);
    // Shuts both directions after an answer that could not be completed.
    void abort();

    // Connection-task side.
    // Reads of the task's input may be cut short by stop() and, while
    // `idle`, by close_if_idle().
    void watch_task_reads(bool watch);
    void set_idle(bool idle);
    // No further answers will be queued; shuts the output once all have
    // gone out.
    void finish_answers();
    [[nodiscard]] bool stopping() const;

    // Server side.
    void stop();
    struct Idleness {
        bool served_before = false; // a kept-alive connection, not a fresh one
        std::chrono::steady_clock::time_point since;
    };
    // How long the connection has waited for its next request; nothing
    // while it is busy.
    [[nodiscard]] std::optional<Idleness> idleness() const;
    // Closes the connection if it still waits for a request.
    [[nodiscard]] bool close_if_idle();

private:
    bool before_read() override;
    void after_read() override;
    void close_output_when_done(std::unique_lock<std::mutex>& lock);
    void write_turn_bytes(const std::string& bytes);

    std::unique_ptr<Transport> m_transport;
    ServerLimits m_limits;
    std::optional<SocketAddress> m_peer;
    InputStream m_input;
    OutputStream m_output;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_input_lent = false;
    Leftover m_leftover;
    std::uint64_t m_next_writer = 0;
    std::uint64_t m_write_turn = 0;
    std::map<std::uint64_t, std::string> m_early;
    bool m_answers_finished = false;
    bool m_output_closed = false;
    bool m_broken = false;
    bool m_stopping = false;
    bool m_task_reading = false;
    bool m_idle = false;
    bool m_served = false;
    std::chrono::steady_clock::time_point m_idle_since;
};

} // namespace quickserve::detail
