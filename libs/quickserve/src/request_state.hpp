#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <quickserve/quickserve.hpp>

#include "chunked.hpp"
#include "connection.hpp"
#include "response_writer.hpp"

namespace quickserve {

// Everything one request holds: its head, its share of the connection, its
// answer turn and its body reader.
struct RequestState {
    enum class BodyKind { empty, memory, counted, chunked, stream };

    std::shared_ptr<detail::Connection> connection;
    HttpMethod method = HttpMethod::other;
    std::string method_text;
    std::string url;
    std::vector<HttpHeader> headers;
    HttpVersion version;
    std::optional<std::uint64_t> body_length;
    // The answer turn, until the request is answered.
    std::optional<std::uint64_t> writer;
    bool continue_pending = false;
    // No request follows this one on its connection.
    bool last_request = false;

    BodyKind body_kind = BodyKind::empty;
    std::string memory_body;
    std::size_t memory_read = 0;
    std::uint64_t body_left = 0;
    detail::ChunkDecoder decoder;
    bool holds_input = false;
    std::optional<Error> body_error;
    RequestBody body{*this};

    RequestState() = default;
    RequestState(const RequestState&) = delete;
    RequestState& operator=(const RequestState&) = delete;
    // Answers with an empty 500 when no answer was given, then gives the
    // input back.
    ~RequestState();

    [[nodiscard]] static HttpRequest into_request(std::unique_ptr<RequestState> state) {
        return HttpRequest(std::move(state));
    }

    [[nodiscard]] Result<std::size_t> read_body(std::span<char> buffer);
    // What the answer says about the connection; a body that will not be
    // read on is marked so that the connection closes after the answer.
    [[nodiscard]] detail::ConnectionOption decide_connection();
    [[nodiscard]] detail::AnswerContext answer_context();
    void send_continue();
    void give_input_back(detail::Leftover::Kind kind);
    void fail_body(Error error);
};

} // namespace quickserve
