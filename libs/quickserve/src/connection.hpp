#pragma once

// One accepted connection, shared by its connection task and the requests
// read from it.
//
// The input belongs to one holder at a time: the task, or the request whose
// body it is lent to. Answers take numbered turns, so they leave in request
// order whichever thread gives them; an answer given before its turn waits
// in the connection and is written by whichever thread ends the turn before
// it, so nobody waits for an earlier answer. An answer whose turn has come
// goes to the server's answer writers (or to the task, when it is waiting
// for the answers of its connection at that moment), so that one thread
// answering many connections does not do every write itself.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <quickserve/quickserve.hpp>

#include "chunked.hpp"
#include "look_budget.hpp"
#include "response_writer.hpp"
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

class AnswerWriters;

class Connection final : public std::enable_shared_from_this<Connection>, private ReadWatcher {
public:
    // `lookers`: the server's budget of threads that may wait by looking;
    // none means the task always sleeps. `writers`: the server's answer
    // writers; none means answers are written by the threads that give
    // them.
    Connection(std::unique_ptr<Transport> transport, const ServerLimits& limits,
               std::optional<SocketAddress> peer, LookBudget* lookers = nullptr,
               std::shared_ptr<AnswerWriters> writers = nullptr);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() override;

    [[nodiscard]] const ServerLimits& limits() const { return m_limits; }
    [[nodiscard]] const std::optional<SocketAddress>& peer() const { return m_peer; }
    // Used only by the holder of the input.
    [[nodiscard]] InputStream& input() { return m_input; }
    // Used only by the writer whose turn it is.
    [[nodiscard]] OutputStream& output() { return m_output; }

    // Input hand-over between the task and a request.
    void lend_input();
    void return_input(Leftover leftover);

    // Answer turns.
    [[nodiscard]] std::uint64_t take_writer();
    // Waits until it is the ticket's turn and nothing is left to write
    // before it (for a writer that writes itself, like "100 Continue").
    void wait_for_turn(std::uint64_t ticket);
    // Gives the ticket's answer (nothing: the turn passes without one). It
    // goes out once every earlier answer has, written by this thread, by
    // the task or by the thread of an earlier answer.
    void release_writer(std::uint64_t ticket, std::optional<Answer> answer = std::nullopt);
    // For the answer writers: writes the answers whose turn has come.
    void write_posted();
    // Shuts both directions after an answer that could not be completed.
    void abort();

    // Connection-task side. The task writes due answers while it waits.
    enum class Goal {
        read_request, // the next request may be read
        input_back,   // input back from a request
        all_answered, // every answer written
    };
    // Writes due answers until the goal is reached; false when the server
    // stops. For read_request the task looks briefly for outstanding
    // answers unless a whole head is buffered (`head_buffered`), then reads
    // on.
    [[nodiscard]] bool serve_answers(Goal goal, bool head_buffered = false);
    // What the lent input came back with.
    [[nodiscard]] Leftover take_leftover();
    // Reads of the task's input may be cut short by stop() and, while
    // idle, by close_if_idle().
    void watch_task_reads(bool watch);
    void set_idle(bool idle);
    // From the first byte of a request head to its end.
    void set_head_unfinished(bool unfinished);
    // The task reads no more requests: the output shuts once all answers
    // have gone out.
    void finish_answers();
    [[nodiscard]] bool stopping() const;

    // Server side.
    void stop();
    struct Standing {
        enum class Kind {
            // Its first head has not come yet, or a head has begun and is
            // still coming.
            unfinished_head,
            // Answered before, waiting for the next request.
            kept_alive,
        };
        Kind kind = Kind::unfinished_head;
        std::chrono::steady_clock::time_point since;
    };
    // What the connection waits for and since when, while it waits on its
    // client and owes no answers; nothing while it is busy.
    [[nodiscard]] std::optional<Standing> standing() const;
    // Closes the connection if it still waits as it did.
    [[nodiscard]] bool close_for_room();

private:
    bool before_read() override;
    void after_read() override;
    // Writes the answers whose turn has come, in this thread.
    void write_due_answers(std::unique_lock<std::mutex>& lock);
    void write_answer(Answer& answer);
    [[nodiscard]] bool answer_due() const;
    [[nodiscard]] bool goal_reached(Goal goal, bool head_buffered) const;
    void changed(std::unique_lock<std::mutex>& lock);
    void close_output_when_done(std::unique_lock<std::mutex>& lock);

    std::unique_ptr<Transport> m_transport;
    ServerLimits m_limits;
    std::optional<SocketAddress> m_peer;
    LookBudget* m_lookers;
    std::shared_ptr<AnswerWriters> m_writers;
    InputStream m_input;
    OutputStream m_output;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // Bumped on every change the task waits for, so that it can look for
    // one briefly without the lock before it sleeps.
    std::atomic<std::uint64_t> m_version{0};
    bool m_input_lent = false;
    Leftover m_leftover;
    std::uint64_t m_next_writer = 0;
    std::uint64_t m_write_turn = 0;
    // Answers given ahead of their turn (or at it, for the task to write).
    std::map<std::uint64_t, std::optional<Answer>> m_waiting;
    // A thread is writing the answer at the turn, or it was handed to the
    // answer writers.
    bool m_writing = false;
    // The task is looking for answers to write.
    bool m_task_looking = false;
    int m_looks_to_skip = 0;
    bool m_answers_finished = false;
    bool m_output_closed = false;
    bool m_broken = false;
    bool m_stopping = false;
    bool m_task_reading = false;
    bool m_idle = false;
    bool m_served = false;
    std::chrono::steady_clock::time_point m_idle_since;
    bool m_head_unfinished = false;
    std::chrono::steady_clock::time_point m_head_since;
};

} // namespace quickserve::detail
