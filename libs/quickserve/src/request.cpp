/*
 * Keeps a request's data, serves its body and sends its one final answer. A RequestState can hold
 * two things of its connection: the writer, which is its place in the answer order, and the input,
 * while a body is still to be read from it. The writer goes back through respond or, failing that,
 * the destructor. The input goes back when the body ends or fails, when the connection is to close
 * over it, or at the latest in the destructor.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "error.hpp"
#include "head.hpp"
#include "request_state.hpp"

namespace quickserve {

using detail::ConnectionOption;
using detail::Leftover;

// A request dropped without an answer still owes one, since later answers wait behind its writer;
// it gets a 500. The context is made first because decide_connection may itself give the input
// back, in which case the second part has nothing left to do.
RequestState::~RequestState() {
    if (writer) {
        auto context = answer_context();
        connection->release_writer(*std::exchange(writer, std::nullopt),
                                   detail::Answer{empty_response(500), context});
    }
    if (holds_input) {
        switch (body_kind) {
        case BodyKind::counted:
            give_input_back(body_left > 0 ? Leftover::Kind::counted : Leftover::Kind::none);
            break;
        case BodyKind::chunked:
            give_input_back(decoder.finished() ? Leftover::Kind::none : Leftover::Kind::chunked);
            break;
        default:
            give_input_back(Leftover::Kind::broken);
            break;
        }
    }
}

// Clearing holds_input first makes the return happen once, whichever path comes here. The leftover
// tells the connection's reader what remains unread, for example a count of 300 after 700 bytes of
// a 1000-byte body.
void RequestState::give_input_back(Leftover::Kind kind) {
    if (!holds_input)
        return;
    holds_input = false;
    Leftover leftover;
    leftover.kind = kind;
    leftover.count = body_left;
    if (kind == Leftover::Kind::chunked)
        leftover.decoder = std::move(decoder);
    connection->return_input(std::move(leftover));
}

// The error is kept, so that later reads return it again and decide_connection closes the
// connection.
void RequestState::fail_body(Error error) {
    body_error = std::move(error);
    give_input_back(Leftover::Kind::broken);
}

// Must run before the answer is released, as the result goes into its head. It also has a side
// effect: when the rest of the body rules out another request, it gives the input back as broken.
ConnectionOption RequestState::decide_connection() {
    bool closing = last_request || body_error.has_value();
    if (holds_input) {
        bool unfinished = body_kind == BodyKind::chunked ? !decoder.finished() : body_left > 0;
        // A client still waiting for "100 Continue" may or may not send its
        // body now, and a long rest is not worth reading: close instead.
        bool abandon =
            unfinished && (continue_pending || (body_kind == BodyKind::counted &&
                                                body_left > connection->limits().max_unread_body));
        // A stream has no end marked in the request, so no next request could be found behind it.
        if (abandon || body_kind == BodyKind::stream) {
            closing = true;
            give_input_back(Leftover::Kind::broken);
        }
    }
    if (closing)
        return ConnectionOption::close;
    // HTTP/1.0 closes by default, so staying open has to be said; from 1.1 on it is the default.
    if (version == HttpVersion{1, 0})
        return ConnectionOption::keep_alive;
    return ConnectionOption::none;
}

detail::AnswerContext RequestState::answer_context() {
    detail::AnswerContext context;
    context.version = version;
    context.client_coding = detail::client_coding_preference(headers);
    context.suppress_body = method == HttpMethod::head;
    context.connection = decide_connection();
    return context;
}

void RequestState::send_continue() {
    if (!continue_pending)
        return;
    // Cleared before writing, so the interim answer goes out at most once and decide_connection no
    // longer takes the client for a waiting one.
    continue_pending = false;
    // Answers to earlier requests must be written first, or the client would match the 100 to the
    // wrong request.
    connection->wait_for_turn(*writer);
    auto response = empty_response(100);
    detail::AnswerContext context;
    context.version = version;
    context.suppress_body = true;
    auto& output = connection->output();
    // A client that is gone shows itself on the body read.
    if (detail::write_response(output, response, context))
        (void)output.flush();
}

Result<std::size_t> RequestState::read_body(std::span<char> buffer) {
    if (body_error)
        return std::unexpected(*body_error);
    // Tested before the input is touched: a zero-byte read further down would look like the end of
    // the body.
    if (buffer.empty())
        return 0;
    auto& input = connection->input();
    switch (body_kind) {
    case BodyKind::empty:
        return 0;
    case BodyKind::memory: {
        auto count = std::min(buffer.size(), memory_body.size() - memory_read);
        std::memcpy(buffer.data(), memory_body.data() + memory_read, count);
        memory_read += count;
        return count;
    }
    case BodyKind::counted: {
        if (body_left == 0 || !holds_input)
            return 0;
        // The minimum is taken in 64 bits, so a long rest is not cut by the narrowing to size_t.
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(body_left, buffer.size()));
        auto n = input.read(buffer.data(), want);
        if (!n) {
            fail_body(n.error());
            return std::unexpected(*body_error);
        }
        // The input ended before the declared length; returning 0 would pass a cut body off as
        // whole.
        if (*n == 0) {
            fail_body(detail::make_error(std::errc::connection_aborted, detail::short_body_text));
            return std::unexpected(*body_error);
        }
        body_left -= *n;
        // Given back with the last byte, not on the next call, so the connection can go on
        // although the application never reads again.
        if (body_left == 0)
            give_input_back(Leftover::Kind::none);
        return *n;
    }
    case BodyKind::chunked: {
        if (!holds_input)
            return 0;
        auto n = decoder.read(input, buffer.data(), buffer.size());
        if (!n) {
            fail_body(n.error());
            return std::unexpected(*body_error);
        }
        // The end of a chunked body shows only when the decoder returns 0, so a caller has to read
        // up to that point to free the input early.
        if (*n == 0)
            give_input_back(Leftover::Kind::none);
        return *n;
    }
    case BodyKind::stream: {
        if (!holds_input)
            return 0;
        auto n = input.read(buffer.data(), buffer.size());
        if (!n) {
            fail_body(n.error());
            return std::unexpected(*body_error);
        }
        if (*n == 0)
            give_input_back(Leftover::Kind::broken);
        return *n;
    }
    }
    return 0;
}

Result<std::size_t> RequestBody::read(std::span<char> buffer) {
    return m_state->read_body(buffer);
}

// Reaching the limit is not an error, so a result of exactly `limit` bytes may be cut short. With
// a limit of 10000, the reads ask for at most 8192 bytes and then for what is left.
Result<std::string> RequestBody::read_to_end(std::size_t limit) {
    std::string bytes;
    char piece[8192];
    while (bytes.size() < limit) {
        auto want = std::min(sizeof piece, limit - bytes.size());
        auto n = read({piece, want});
        if (!n)
            return std::unexpected(n.error());
        if (*n == 0)
            break;
        bytes.append(piece, *n);
    }
    return bytes;
}

HttpRequest::HttpRequest(std::unique_ptr<RequestState> state) : m_state(std::move(state)) {}
HttpRequest::HttpRequest(HttpRequest&&) noexcept = default;
HttpRequest& HttpRequest::operator=(HttpRequest&&) noexcept = default;
HttpRequest::~HttpRequest() = default;

HttpMethod HttpRequest::method() const {
    return m_state->method;
}
std::string_view HttpRequest::method_text() const {
    return m_state->method_text;
}
std::string_view HttpRequest::url() const {
    return m_state->url;
}
std::span<const HttpHeader> HttpRequest::headers() const {
    return m_state->headers;
}
HttpVersion HttpRequest::version() const {
    return m_state->version;
}
std::optional<std::uint64_t> HttpRequest::body_length() const {
    return m_state->body_length;
}
const std::optional<SocketAddress>& HttpRequest::peer_address() const {
    return m_state->connection->peer();
}

std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
    for (const auto& header : m_state->headers) {
        if (header.is(name))
            return header.value();
    }
    return std::nullopt;
}

// Asking for the body is what triggers "100 Continue"; an application that answers without it
// never invites the client to send.
RequestBody& request_body(HttpRequest& request) {
    auto& state = *request.m_state;
    state.send_continue();
    return state.body;
}

// Emptying the writer keeps the destructor from answering 500 as well. The final reset then
// returns the input if the body was not read to its end.
void respond(HttpRequest&& request, HttpResponse response) {
    auto state = std::move(request.m_state);
    auto context = state->answer_context();
    state->connection->release_writer(*std::exchange(state->writer, std::nullopt),
                                      detail::Answer{std::move(response), context});
    state.reset();
}

} // namespace quickserve
