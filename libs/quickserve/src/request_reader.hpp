#pragma once

// Reading requests off one connection, on its connection task.

#include <memory>
#include <optional>

#include <quickserve/quickserve.hpp>

#include "connection.hpp"

namespace quickserve::detail {

class RequestQueue;

class ConnectionReader {
public:
    explicit ConnectionReader(std::shared_ptr<Connection> connection);

    // The next request; nothing when no request follows on the connection.
    // Malformed and oversized heads are answered here (400, 408, 414, 417,
    // 431) and end the connection; HTTP/2.0 and 3.0 requests are answered
    // 505 and reading goes on.
    [[nodiscard]] std::optional<HttpRequest> read_next_request();
    // Ends the connection. After an error answer the client's remaining
    // input is read and thrown away for a short while, so that closing
    // does not reset the connection before the client has read the answer.
    void finish();

private:
    enum class Ending { open, closed, linger, stopped };
    struct Head;

    [[nodiscard]] std::optional<HttpRequest> end(Ending ending);
    [[nodiscard]] bool take_input_back();
    [[nodiscard]] bool regain_input();
    [[nodiscard]] bool head_buffered();
    [[nodiscard]] bool skip_leftover(Leftover& leftover);
    [[nodiscard]] std::optional<Head> read_head();
    void end_on_read_error(const Error& error, bool answer_timeout);
    void answer_and_end(std::uint16_t status, HttpVersion version);
    [[nodiscard]] std::optional<HttpRequest> build_request(Head head);

    std::shared_ptr<Connection> m_connection;
    bool m_input_lent = false;
    bool m_last = false;
    Ending m_ending = Ending::open;
};

// The connection task: reads requests into the queue until none follows.
void serve_connection(std::shared_ptr<Connection> connection, RequestQueue& queue);

} // namespace quickserve::detail
