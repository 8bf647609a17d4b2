#pragma once

// The endpoint's request handling: "/mcp" on the loopback interface, POST
// and OPTIONS only, checked for path, origin, host and bearer token in that
// order, each JSON-RPC body handed to the dispatcher. Requests are handled
// one after another on the endpoint's loop thread; bodies are read on a
// short-lived thread of their own so a silent client holds the loop for at
// most the body wait.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>
#include <kesmo/mcp/protocol/catalogue.hpp>
#include <kesmo/mcp/protocol/dispatch.hpp>
#include <quickserve/quickserve.hpp>

namespace kesmo::mcp {

inline constexpr std::string_view endpoint_path = "/mcp";
inline constexpr std::size_t largest_body = 16'777'216;
inline constexpr std::chrono::milliseconds default_body_wait{30'000};

// Waits on `ready`, under `lock`, until `arrived` holds or the body's time is
// up; true when it holds. Tests pass one that ends when they say.
using BodyWait =
    std::function<bool(std::condition_variable& ready, std::unique_lock<std::mutex>& lock,
                       const std::function<bool()>& arrived)>;

// Waits at most `wait`.
[[nodiscard]] BodyWait timed_body_wait(std::chrono::milliseconds wait);

// The shared discovery file this endpoint claimed, and whether it keeps it
// present (cleared when a moved endpoint takes the file over).
struct DiscoveryClaim {
    std::mutex mutex;
    std::optional<std::filesystem::path> path;
    bool active = false;
};

// What the dispatcher works against; kept alive by every endpoint that
// serves it.
struct DispatchTarget {
    std::shared_ptr<Application> application;
    std::shared_ptr<const ToolCatalogue> catalogue;
};

// Everything the loop thread owns.
struct EndpointContext {
    quickserve::HttpServer server;
    quickserve::SocketAddress bound;
    std::string token;
    DispatchTarget target;
    json::Value record;
    std::shared_ptr<DiscoveryClaim> claim;
    std::shared_ptr<std::atomic<bool>> stop;
    // How long a body may take to arrive; shorter only in tests.
    BodyWait body_wait = timed_body_wait(default_body_wait);
};

// A decimal port 0 to 65535, one leading "+" allowed.
[[nodiscard]] std::optional<std::uint16_t> read_port_text(std::string_view text);

// Same length and same bytes, compared over every byte; two empty texts do
// not match.
[[nodiscard]] bool token_matches(std::string_view presented, std::string_view expected);

// "127.0.0.1", "localhost" (any case) or "[::1]" with the bound port; a Host
// without a port means port 80.
[[nodiscard]] bool allowed_host(std::string_view host, std::uint16_t bound_port);

// An Origin whose scheme is http or https and whose host is a loopback name.
[[nodiscard]] bool acceptable_origin(std::string_view origin);

// True when one of the Accept entries is "text/event-stream".
[[nodiscard]] bool prefers_event_stream(std::string_view accept);

// The token of "Bearer <token>" (scheme in any case, exactly one space).
[[nodiscard]] std::optional<std::string_view> bearer_token(std::string_view authorization);

// Handles one request to its end; a body that does not arrive within the
// body wait leaves the request unanswered by us (the server answers it 500
// once the reader lets go of it).
void handle_mcp_http_request(EndpointContext& context, quickserve::HttpRequest request);

// The loop thread's body: runs until the stop flag is set, keeping the
// claimed discovery file present meanwhile.
void mcp_endpoint_loop(std::unique_ptr<EndpointContext> context);

} // namespace kesmo::mcp
