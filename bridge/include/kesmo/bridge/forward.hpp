#pragma once

// One HTTP exchange with the application's endpoint, and how its body
// becomes single-line JSON-RPC messages.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/bridge/discovery.hpp>

namespace kesmo::bridge {

struct Response {
    int status = 0; // 0 when no HTTP response arrived
    // True when a response arrived; without one, false only when connecting
    // failed or timed out, so true means the request may have reached the
    // application.
    bool reached = false;
    std::string session_id;
    std::vector<std::string> messages; // each one line
};

// Time limits of one exchange besides the caller's read time-out.
inline constexpr std::chrono::seconds connect_timeout{5};
inline constexpr std::chrono::seconds write_timeout{86'400};
// The longest reply body read; a longer one is cut off and counts as a lost
// connection.
inline constexpr std::size_t max_reply_bytes = 256u * 1024 * 1024;

// Sends the body as a POST (a DELETE without a body) on a connection of its
// own, with the target's token and session id. Network failures show as
// status 0, never as an error. Messages are the body's JSON-RPC objects and
// batches, in order; anything else in the body is dropped.
[[nodiscard]] Response exchange(const Target& target, const std::optional<std::string>& body,
                                std::chrono::milliseconds timeout);

// The data of each event of a server-sent-event body, line breaks turned
// into spaces; events without data are left out.
[[nodiscard]] std::vector<std::string> event_messages(std::string_view body);

} // namespace kesmo::bridge
