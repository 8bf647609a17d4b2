/*
 * Reads requests from one connection, one after another, and refuses those it cannot frame
 * reliably. serve_connection loops over read_next_request, which regains the input, skips what is
 * left of the last body, lets answers go out, then reads a head and builds a request from it. A
 * longer body stays on the connection: the input is lent to the request and must come back before
 * the next head is read. The first recorded Ending stops the loop, and finish closes the
 * connection's answers accordingly.
 */
#include "request_reader.hpp"

#include <algorithm>
#include <chrono>
#include <expected>
#include <utility>

#include "error.hpp"
#include "head.hpp"
#include "request_queue.hpp"
#include "request_state.hpp"

namespace quickserve::detail {

namespace {

constexpr std::size_t scratch_size = 8192;
constexpr std::uint64_t in_memory_body = 1024;
constexpr std::string_view version_text = "This server only supports HTTP versions 1.0 and 1.1";

const HttpHeader* first_header(const std::vector<HttpHeader>& headers, std::string_view name) {
    for (const auto& header : headers) {
        if (header.is(name))
            return &header;
    }
    return nullptr;
}

// How the body is delimited.
struct Framing {
    // At most one of the two is set in a result: chunked leaves the length empty. Neither set
    // means that no body was announced.
    std::optional<std::uint64_t> length;
    bool chunked = false;
};

// The body's framing, or the status that refuses the request. A length or
// coding read one way here and another way by anything in front of the
// server would let a body pass for a request of its own, so anything
// doubtful is refused and the connection closed.
std::expected<Framing, std::uint16_t> read_framing(const std::vector<HttpHeader>& headers,
                                                   HttpVersion version) {
    Framing framing;
    bool has_length = false;
    bool has_coding = false;
    std::size_t codings = 0;
    std::size_t chunked = 0;
    for (const auto& header : headers) {
        if (header.is("Content-Length")) {
            auto length = parse_body_length(header.value());
            // A repeated length is accepted if it agrees: 5 and 5 pass, 5 and 6 give 400.
            if (!length || (has_length && framing.length != length))
                return std::unexpected(400);
            has_length = true;
            framing.length = length;
        } else if (header.is("Transfer-Encoding")) {
            has_coding = true;
            auto list = header.value();
            while (!list.empty()) {
                auto comma = list.find(',');
                auto coding = trim_whitespace(list.substr(0, comma));
                list =
                    comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
                // Empty list elements are skipped without being counted, so "chunked, ,chunked"
                // counts two codings and is refused below, while a list of commas alone counts
                // none and is refused too.
                if (coding.empty())
                    continue;
                ++codings;
                // Only chunked is decoded; a body in any other coding
                // could not be read.
                if (!ascii_iequals(coding, "chunked"))
                    return std::unexpected(501);
                ++chunked;
            }
        }
    }
    if (!has_coding)
        return framing;
    // A length beside a coding is ambiguous, HTTP/1.0 has no transfer codings, and chunked may be
    // applied only once; each case gives 400.
    if (has_length || version < HttpVersion{1, 1} || codings == 0 || chunked > 1)
        return std::unexpected(400);
    framing.length.reset();
    framing.chunked = true;
    return framing;
}

std::size_t header_count(const std::vector<HttpHeader>& headers, std::string_view name) {
    return static_cast<std::size_t>(std::count_if(
        headers.begin(), headers.end(), [&](const HttpHeader& header) { return header.is(name); }));
}

} // namespace

struct ConnectionReader::Head {
    RequestLine line;
    std::vector<HttpHeader> headers;
};

ConnectionReader::ConnectionReader(std::shared_ptr<Connection> connection)
    : m_connection(std::move(connection)) {
    // Switched on while this reader has the input, off while a request has it; build_request and
    // regain_input keep the two in step.
    m_connection->watch_task_reads(true);
}

// The first reason wins, and later calls leave it alone. A stopping server overrides the given
// reason. The empty result lets callers write `return end(...)`.
std::optional<HttpRequest> ConnectionReader::end(Ending ending) {
    if (m_ending == Ending::open)
        m_ending = m_connection->stopping() ? Ending::stopped : ending;
    return std::nullopt;
}

// Serves answers until the request that borrowed the input returns it. The flag is cleared only on
// success, so after a failure the input still counts as lent and must not be read.
bool ConnectionReader::regain_input() {
    if (!m_input_lent)
        return true;
    if (!m_connection->serve_answers(Connection::Goal::input_back))
        return false;
    m_input_lent = false;
    m_connection->watch_task_reads(true);
    return true;
}

bool ConnectionReader::take_input_back() {
    if (!m_input_lent)
        return true;
    if (!regain_input()) {
        (void)end(Ending::stopped);
        return false;
    }
    // The leftover is set by the request when it returns the input, so it can be taken only after
    // regain_input.
    auto leftover = m_connection->take_leftover();
    return skip_leftover(leftover);
}

// Looks for the blank line that ends a head without consuming anything. The first pattern also
// matches "\r\n\r\n"; the second covers bare line feeds.
bool ConnectionReader::head_buffered() {
    auto buffered = m_connection->input().buffered();
    return buffered.find("\n\r\n") != std::string_view::npos ||
           buffered.find("\n\n") != std::string_view::npos;
}

// Brings the input to the first byte of the next request. True means a head may be read from
// there; false means the ending is already set.
bool ConnectionReader::skip_leftover(Leftover& leftover) {
    auto& input = m_connection->input();
    const auto max_unread = m_connection->limits().max_unread_body;
    char scratch[scratch_size];
    switch (leftover.kind) {
    case Leftover::Kind::none:
        return true;
    case Leftover::Kind::broken:
        (void)end(Ending::linger);
        return false;
    case Leftover::Kind::counted: {
        // The count is known beforehand, so a rest that is too long is given up without reading
        // any of it.
        if (leftover.count > max_unread) {
            (void)end(Ending::linger);
            return false;
        }
        auto left = leftover.count;
        while (left > 0) {
            auto n = input.read(
                scratch, static_cast<std::size_t>(std::min<std::uint64_t>(left, scratch_size)));
            if (!n) {
                end_on_read_error(n.error(), true);
                return false;
            }
            if (*n == 0) {
                (void)end(Ending::closed); // Unexpected EOF
                return false;
            }
            left -= *n;
        }
        return true;
    }
    case Leftover::Kind::chunked: {
        // A chunked rest has no known length, so it is measured while it is read. The input
        // position counts what was consumed, chunk framing included, so many tiny chunks also use
        // up the allowance.
        auto start = input.position();
        for (;;) {
            auto n = leftover.decoder.read(input, scratch, scratch_size);
            if (!n) {
                end_on_read_error(n.error(), true);
                return false;
            }
            if (*n == 0)
                return true;
            if (input.position() - start > max_unread) {
                (void)end(Ending::linger);
                return false;
            }
        }
    }
    }
    return true;
}

void ConnectionReader::end_on_read_error(const Error& error, bool answer_timeout) {
    // Only a time-out gets an answer, as the client may still be listening; other read errors, or
    // a server that is stopping, end without one.
    if (is_timeout(error) && answer_timeout && !m_connection->stopping()) {
        answer_and_end(408, HttpVersion{1, 1});
        return;
    }
    (void)end(Ending::linger);
}

void ConnectionReader::answer_and_end(std::uint16_t status, HttpVersion version) {
    // The answer takes a ticket like any other, so it goes out behind the answers to earlier
    // requests. The caller must not still hold an unreleased ticket, or this one would wait behind
    // it.
    auto ticket = m_connection->take_writer();
    AnswerContext context;
    // The answer never claims more than 1.1: a request of version 2.0 is answered as 1.1, one of
    // 1.0 as 1.0.
    context.version = std::min(version, HttpVersion{1, 1});
    context.suppress_body = true;
    context.connection = ConnectionOption::close;
    m_connection->release_writer(ticket, Answer{empty_response(status), context});
    (void)end(Ending::linger);
}

// Reads the request line and the headers up to the blank line. On an empty result the ending is
// set, and where the client should learn why, the answer is already handed over.
std::optional<ConnectionReader::Head> ConnectionReader::read_head() {
    auto& input = m_connection->input();
    const auto& limits = m_connection->limits();

    // Waiting for the first byte of a request: the connection is idle and
    // may be closed to make room, or after the read time-out.
    if (input.buffered().empty()) {
        // Idle covers just the wait for the first byte. With bytes already buffered a request has
        // begun, and this step is left out.
        m_connection->set_idle(true);
        auto n = input.fill();
        m_connection->set_idle(false);
        if (!n || *n == 0) {
            (void)end(Ending::closed);
            return std::nullopt;
        }
    }

    // The deadline is one point in time for the whole head, so a client that sends a byte now and
    // then does not extend it. With a custom clock, the deadline is computed from the same clock
    // that will later be compared with it.
    if (limits.head_clock) {
        const SocketAddress* peer = m_connection->peer() ? &*m_connection->peer() : nullptr;
        InputStream::Clock clock = [&limits, peer] { return limits.head_clock(peer); };
        const auto deadline = clock() + limits.head_timeout;
        input.set_deadline(deadline, std::move(clock));
    } else {
        input.set_deadline(std::chrono::steady_clock::now() + limits.head_timeout);
    }
    // While the head is coming, a new connection may take this one's place.
    struct Unfinished {
        // A guard object, because the function returns from many places and the mark has to be
        // cleared on each of them.
        Connection& connection;
        explicit Unfinished(Connection& c) : connection(c) { connection.set_head_unfinished(true); }
        Unfinished(const Unfinished&) = delete;
        Unfinished& operator=(const Unfinished&) = delete;
        ~Unfinished() { connection.set_head_unfinished(false); }
    } unfinished(*m_connection);
    Head head;
    std::string line;
    auto finished = read_line(input, line, limits.max_request_line, true);
    if (!finished) {
        end_on_read_error(finished.error(), true);
        return std::nullopt;
    }
    switch (*finished) {
    case LineEnd::complete:
        break;
    case LineEnd::too_long:
        // The client's version is not known until the request line is parsed, so refusals up to
        // there use 1.1; later ones use the parsed version.
        answer_and_end(414, HttpVersion{1, 1});
        return std::nullopt;
    case LineEnd::end_of_input: // Unexpected EOF
        (void)end(Ending::closed);
        return std::nullopt;
    case LineEnd::not_ascii: // Header is not in ASCII
        (void)end(Ending::linger);
        return std::nullopt;
    case LineEnd::bare_cr:
        answer_and_end(400, HttpVersion{1, 1});
        return std::nullopt;
    }
    auto request_line = parse_request_line(line);
    if (!request_line) {
        answer_and_end(400, HttpVersion{1, 1});
        return std::nullopt;
    }
    head.line = std::move(*request_line);

    std::size_t header_bytes = 0;
    for (;;) {
        // The headers share one byte allowance. Each line counts 2 extra for its line end, which
        // can carry the sum past the limit: with a limit of 100, a line of 99 counts 101. The test
        // then gives 0 where the unsigned subtraction would wrap.
        auto room =
            limits.max_header_bytes > header_bytes ? limits.max_header_bytes - header_bytes : 0;
        finished = read_line(input, line, room, true);
        if (!finished) {
            end_on_read_error(finished.error(), true);
            return std::nullopt;
        }
        switch (*finished) {
        case LineEnd::complete:
            break;
        case LineEnd::too_long:
            answer_and_end(431, head.line.version);
            return std::nullopt;
        case LineEnd::end_of_input:
            (void)end(Ending::closed);
            return std::nullopt;
        case LineEnd::not_ascii:
            (void)end(Ending::linger);
            return std::nullopt;
        case LineEnd::bare_cr:
            answer_and_end(400, head.line.version);
            return std::nullopt;
        }
        if (line.empty())
            break;
        header_bytes += line.size() + 2;
        // Tested before adding, so exactly max_header_count headers are accepted and the next one
        // gives 431.
        if (head.headers.size() == limits.max_header_count) {
            answer_and_end(431, head.line.version);
            return std::nullopt;
        }
        auto header = parse_header_line(line);
        if (!header) {
            answer_and_end(400, head.line.version);
            return std::nullopt;
        }
        head.headers.push_back(std::move(*header));
    }
    // The deadline is for the head alone; left in place, it would cut off the reading of the body.
    input.clear_deadline();
    return head;
}

// Turns a head into a request with a place in the answer order. Refusals before take_writer can
// call answer_and_end directly; those after it must release the ticket first.
std::optional<HttpRequest> ConnectionReader::build_request(Head head) {
    auto framing = read_framing(head.headers, head.line.version);
    if (!framing) {
        answer_and_end(framing.error(), head.line.version);
        return std::nullopt;
    }
    if (head.line.version == HttpVersion{1, 1} && header_count(head.headers, "Host") != 1) {
        answer_and_end(400, head.line.version);
        return std::nullopt;
    }
    auto& connection = *m_connection;
    auto state = std::make_unique<RequestState>();
    state->connection = m_connection;
    state->method = head.line.method;
    state->method_text = std::move(head.line.method_text);
    state->url = std::move(head.line.url);
    state->version = head.line.version;
    state->headers = std::move(head.headers);
    // The head's vector has been moved from, so lookups from here on use the state's own.
    const auto& headers = state->headers;
    auto ticket = connection.take_writer();

    state->body_length = framing->length;

    if (const auto* expect = first_header(headers, "Expect")) {
        if (!ascii_iequals(expect->value(), "100-continue")) {
            // Released without an answer, so that the ticket answer_and_end takes is not stuck
            // behind it.
            connection.release_writer(ticket);
            answer_and_end(417, state->version);
            return std::nullopt;
        }
        // An HTTP/1.0 client does not know the interim answer.
        state->continue_pending = state->version >= HttpVersion{1, 1};
    }

    const auto* connection_header = first_header(headers, "Connection");
    bool upgrade = connection_header && contains_lowercase(connection_header->value(), "upgrade");
    using Kind = RequestState::BodyKind;
    // Tested before the length and chunked cases: after an upgrade the bytes are no longer framed
    // as HTTP, so the application gets the raw input even if a length was given.
    if (upgrade) {
        state->body_kind = Kind::stream;
    } else if (state->body_length) {
        auto length = *state->body_length;
        if (length == 0) {
            state->body_kind = Kind::empty;
        } else if (length <= in_memory_body && !state->continue_pending) {
            // Small bodies are read now, so that the request never holds
            // the connection while the application works.
            state->body_kind = Kind::memory;
            state->memory_body.resize(static_cast<std::size_t>(length));
            std::size_t got = 0;
            while (got < state->memory_body.size()) {
                auto n = connection.input().read(state->memory_body.data() + got,
                                                 state->memory_body.size() - got);
                if (!n || *n == 0) {
                    // The state has neither the writer nor the input yet, so its destructor does
                    // nothing here and the ticket has to be released by hand.
                    connection.release_writer(ticket);
                    if (!n)
                        end_on_read_error(n.error(), true);
                    else
                        (void)end(Ending::closed); // closed before the body arrived
                    return std::nullopt;
                }
                got += *n;
            }
        } else {
            // Taken from 1025 bytes up, and for smaller bodies whose client awaits "100 Continue":
            // reading those now would wait for bytes the client is holding back.
            state->body_kind = Kind::counted;
            state->body_left = length;
        }
    } else if (framing->chunked) {
        state->body_kind = Kind::chunked;
        state->decoder = ChunkDecoder(ChunkLimits{connection.limits().max_request_line,
                                                  connection.limits().max_header_bytes});
    }
    if (state->body_kind == Kind::stream || state->body_kind == Kind::counted ||
        state->body_kind == Kind::chunked) {
        // holds_input makes the state return the input, and m_input_lent makes this reader wait
        // for it. They must be set together, or the reader would read into the body or wait for
        // nothing.
        state->holds_input = true;
        m_input_lent = true;
        m_connection->watch_task_reads(false);
        connection.lend_input();
    }
    // From here on, dropping the state answers 500, so a path that answers otherwise must empty
    // the writer first.
    state->writer = ticket;

    if (state->version > HttpVersion{1, 1}) {
        // Answered in its own place in the answer order; reading goes on.
        auto response = response_from_string(std::string(version_text));
        response.with_status(505);
        AnswerContext context;
        context.connection = state->decide_connection();
        // With the writer gone, destroying the state on return sends nothing more. It still
        // returns a lent input, and the next round of read_next_request skips the unread body.
        connection.release_writer(*std::exchange(state->writer, std::nullopt),
                                  Answer{std::move(response), context});
        return std::nullopt;
    }

    // Keep-alive rules.
    if (connection_header) {
        auto value = connection_header->value();
        if (contains_lowercase(value, "close") || contains_lowercase(value, "upgrade"))
            m_last = true;
        else if (state->version == HttpVersion{1, 0} && !contains_lowercase(value, "keep-alive"))
            m_last = true;
    } else if (state->version == HttpVersion{1, 0}) {
        m_last = true;
    }
    // Passed on so that decide_connection announces the close in the answer. For example, HTTP/1.0
    // without a Connection header is last, with "keep-alive" it is not, and 1.1 without the header
    // stays open.
    state->last_request = m_last;
    return RequestState::into_request(std::move(state));
}

std::optional<HttpRequest> ConnectionReader::read_next_request() {
    while (m_ending == Ending::open) {
        if (m_last)
            return end(Ending::linger);
        // Has to come before the head is read: until then the input may belong to the last
        // request, or stand in the middle of its body.
        if (!take_input_back())
            return std::nullopt;
        // Answers go out before the next request is waited for; a request
        // already buffered (pipelined) is read at once.
        if (!m_connection->serve_answers(Connection::Goal::read_request, head_buffered()))
            return end(Ending::stopped);
        auto head = read_head();
        if (!head)
            return std::nullopt;
        bool above_1_1 = head->line.version > HttpVersion{1, 1};
        auto request = build_request(std::move(*head));
        // An empty result for a version above 1.1 may just mean that the 505 was sent, so the loop
        // goes on; if the request was refused for another reason, m_ending is set and ends it.
        if (request || !above_1_1)
            return request;
    }
    return std::nullopt;
}

void ConnectionReader::finish() {
    // The server may have begun to stop after the ending was recorded; lingering would then only
    // delay it.
    if (m_ending == Ending::linger && m_connection->stopping())
        m_ending = Ending::stopped;
    if (m_ending != Ending::linger) {
        m_connection->finish_answers();
        return;
    }
    // Write every answer and let the output close behind the last one; then
    // read away what the client still sends until it closes or the linger
    // time passes.
    bool answered = regain_input() && m_connection->serve_answers(Connection::Goal::all_answered);
    m_connection->finish_answers();
    if (!answered)
        return;
    // Closing a socket with unread input can make TCP reset the connection, and the client could
    // then lose the final answer.
    auto& input = m_connection->input();
    input.set_deadline(std::chrono::steady_clock::now() + m_connection->limits().linger_timeout);
    char scratch[scratch_size];
    for (;;) {
        auto n = input.read(scratch, sizeof scratch);
        // The end of input, an error and the passed deadline all end the wait alike, as the
        // answers are already out.
        if (!n || *n == 0)
            break;
    }
    input.clear_deadline();
}

// Runs until the connection has no more requests. The next round waits for a lent input, so a
// pushed request with an unread body holds up reading here; finish must follow the loop, as it
// settles the answers still due.
void serve_connection(std::shared_ptr<Connection> connection, RequestQueue& queue) {
    ConnectionReader reader(std::move(connection));
    while (auto request = reader.read_next_request())
        queue.push(std::move(*request));
    reader.finish();
}

} // namespace quickserve::detail
