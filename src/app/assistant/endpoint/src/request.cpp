/*
 * Serves the MCP endpoint over HTTP: mcp_endpoint_loop takes one request at a time from the server
 * and handle_mcp_http_request answers it. A request passes checks on path, origin, host, token,
 * method and size before its body is read and handed to dispatch_jsonrpc. The body is read on a
 * separate thread, so a slow sender holds the loop no longer than body_wait allows. Between
 * requests the loop puts back the claimed discovery record if it has vanished, under the claim
 * mutex it shares with the registration.
 */
#include <condition_variable>
#include <thread>
#include <utility>
#include <vector>

#include <kesmo/http/web_url.hpp>
#include <kesmo/mcp/endpoint/discovery.hpp>
#include <kesmo/mcp/endpoint/request.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::mcp {

namespace {

using quickserve::HttpHeader;
using quickserve::HttpMethod;
using quickserve::HttpRequest;
using quickserve::HttpResponse;

std::string_view trimmed(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

const std::string parse_error_body =
    R"({"error":{"code":-32700,"message":"Parse error: the body is not JSON"},"id":null,"jsonrpc":"2.0"})";
const std::string too_deep_body =
    R"({"error":{"code":-32700,"message":"Parse error: the body nests arrays and objects more than 127 levels deep"},"id":null,"jsonrpc":"2.0"})";
// The limit is spelled out in this text but enforced through largest_body, so the two have to
// change together.
const std::string too_large_body =
    R"({"error":{"code":-32600,"message":"The request body is larger than 16 MiB"},"id":null,"jsonrpc":"2.0"})";

// Refusals before any JSON-RPC is read still say what is wrong, in the form
// of a JSON-RPC error so that clients show the message.
std::string refusal_body(std::string_view message) {
    return json::write_compact(jsonrpc_error(json::Value(nullptr), -32000, message));
}

const std::string not_found_body = refusal_body("Not found: the assistant endpoint is /mcp");
const std::string origin_body =
    refusal_body("Forbidden: requests from web pages other than 127.0.0.1, localhost or [::1] "
                 "are refused");
const std::string host_body = refusal_body(
    "Forbidden: the Host header must be 127.0.0.1, localhost or [::1] with the endpoint's port");
const std::string unauthorized_body =
    refusal_body("Unauthorized: send Authorization: Bearer with the authToken of the endpoint's "
                 "discovery record mcp-server.json");
const std::string wrong_method_body =
    refusal_body("Method not allowed: send JSON-RPC requests to /mcp with POST");

// How one request is answered: the headers every answer carries, then the
// status and body.
struct Reply {
    std::optional<std::string_view> origin; // echoed when acceptable
    bool event_stream = false;

    HttpResponse make(std::uint16_t status, std::optional<std::string> body) const {
        std::vector<HttpHeader> headers;
        headers.push_back(HttpHeader::literal("Content-Type", event_stream ? "text/event-stream"
                                                                           : "application/json"));
        headers.push_back(HttpHeader::literal("Cache-Control", "no-store"));
        // Without these headers a browser withholds the answer from the page, so a refused origin
        // gets none of them. Vary tells caches that the answer depends on the origin.
        if (origin) {
            // The origin passed the URL parse, so it is a valid header value.
            if (auto echoed = quickserve::header_from_bytes("Access-Control-Allow-Origin", *origin))
                headers.push_back(std::move(*echoed));
            headers.push_back(HttpHeader::literal("Vary", "Origin"));
            headers.push_back(HttpHeader::literal("Access-Control-Allow-Methods", "POST, OPTIONS"));
            headers.push_back(HttpHeader::literal(
                "Access-Control-Allow-Headers",
                "Content-Type, Authorization, Accept, MCP-Protocol-Version, Mcp-Session-Id"));
        }
        // HTTP requires a 405 to list the permitted methods and a 401 to name the authentication
        // scheme.
        if (status == 405)
            headers.push_back(HttpHeader::literal("Allow", "POST, OPTIONS"));
        if (status == 401)
            headers.push_back(HttpHeader::literal("WWW-Authenticate", "Bearer"));
        if (!body)
            return quickserve::response_with_empty_body(status, std::move(headers));
        HttpResponse response = quickserve::response_from_bytes(std::move(*body));
        response.with_status(status);
        for (HttpHeader& header : headers)
            quickserve::add_response_header(response, std::move(header));
        return response;
    }
};

void answer(HttpRequest&& request, const Reply& reply, std::uint16_t status,
            std::optional<std::string> body = std::nullopt) {
    quickserve::respond(std::move(request), reply.make(status, std::move(body)));
}

// The hand-over between the loop and one body-reader thread.
struct BodyHandOver {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<HttpRequest> request;
    std::optional<quickserve::Result<std::string>> body;
    // Set under the mutex by a waiter that gave up; the reader then keeps the request instead of
    // handing it over.
    bool abandoned = false;
};

struct ReadBody {
    HttpRequest request;
    quickserve::Result<std::string> body;
};

// Returns the request together with its body, or nothing if the wait ran out or no thread could
// start. With nothing returned the caller no longer has a request to answer.
std::optional<ReadBody> read_request_body(HttpRequest request, const BodyWait& wait) {
    // Owned jointly by waiter and reader, because the detached reader may finish long after this
    // function has returned.
    auto hand_over = std::make_shared<BodyHandOver>();
    try {
        std::thread([hand_over, request = std::move(request)]() mutable {
            // The one extra byte tells a body of exactly largest_body, which is accepted, from a
            // longer one, without reading all of the longer one.
            auto body = quickserve::request_body(request).read_to_end(largest_body + 1);
            std::unique_lock lock(hand_over->mutex);
            if (hand_over->abandoned)
                return; // the request leaves with this thread, answered 500
            hand_over->request.emplace(std::move(request));
            hand_over->body.emplace(std::move(body));
            hand_over->ready.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the request went with the failed start and is answered 500.
        return std::nullopt;
    }
    std::unique_lock lock(hand_over->mutex);
    if (!wait(hand_over->ready, lock, [&] { return hand_over->request.has_value(); })) {
        // The lock is held again after the wait, so the reader sees either this flag or a waiter
        // still there to take the request.
        hand_over->abandoned = true;
        return std::nullopt;
    }
    return ReadBody{std::move(*hand_over->request), std::move(*hand_over->body)};
}

bool has_id(const json::Value& value) {
    return value.is_object() && value.find("id") != nullptr;
}

// Stricter than has_id: the method must also be a non-empty string. A null id still counts as an
// id.
bool is_call(const json::Value& value) {
    if (!has_id(value))
        return false;
    const json::Value* method = value.find("method");
    return method != nullptr && method->is_string() && !method->as_string().empty();
}

} // namespace

BodyWait timed_body_wait(std::chrono::milliseconds wait) {
    return [wait](std::condition_variable& ready, std::unique_lock<std::mutex>& lock,
                  const std::function<bool()>& arrived) {
        return ready.wait_for(lock, wait, arrived);
    };
}

// Accepts one leading plus sign and up to five digits, so "+56789" and "00080" are read, while
// "65536", "-1" and " 80" give nothing. Zero is accepted.
std::optional<std::uint16_t> read_port_text(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // Five digits give at most 99999, so the sum below cannot overflow and a single range check at
    // the end is enough.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// An empty expected token matches nothing, so an endpoint without a token refuses everyone.
bool token_matches(std::string_view presented, std::string_view expected) {
    if (presented.size() != expected.size() || expected.empty())
        return false;
    // Differences are gathered over the full length instead of stopping at the first, so the time
    // taken does not show how many leading characters were right.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(presented[i] ^ expected[i]);
    return difference == 0;
}

bool allowed_host(std::string_view host, std::uint16_t bound_port) {
    std::string_view name = host;
    // The HTTP default, used when the header names no port: plain "localhost" passes only if the
    // endpoint is bound to 80.
    std::uint16_t port = 80;
    const auto colon = host.rfind(':');
    // A bracketed IPv6 address ends in "]" when it has no port.
    if (colon != std::string_view::npos && host.back() != ']') {
        // The last colon splits name and port: "[::1]:56789" gives "[::1]" and 56789.
        name = host.substr(0, colon);
        auto number = read_port_text(host.substr(colon + 1));
        if (!number)
            return false;
        port = *number;
    }
    if (port != bound_port)
        return false;
    return name == "127.0.0.1" || name == "[::1]" ||
           text::equals_ignoring_ascii_case(name, "localhost");
}

// The port is not compared, so a page served from another local port is accepted.
bool acceptable_origin(std::string_view origin) {
    auto url = http::parse_web_url(origin);
    if (!url || (url->scheme != "http" && url->scheme != "https"))
        return false;
    return url->host == "127.0.0.1" || url->host == "localhost" || url->host == "[::1]";
}

bool prefers_event_stream(std::string_view accept) {
    while (true) {
        const auto comma = accept.find(',');
        std::string_view piece = accept.substr(0, comma);
        piece = trimmed(piece.substr(0, piece.find(';')));
        if (text::equals_ignoring_ascii_case(piece, "text/event-stream"))
            return true;
        if (comma == std::string_view::npos)
            return false;
        accept.remove_prefix(comma + 1);
    }
}

// The scheme has six letters, so the first space must be at index 6 and the token starts at 7.
// "Bearer " gives an empty token, which token_matches refuses.
std::optional<std::string_view> bearer_token(std::string_view authorization) {
    if (authorization.size() < 7 || authorization.find(' ') != 6 ||
        !text::equals_ignoring_ascii_case(authorization.substr(0, 6), "Bearer"))
        return std::nullopt;
    return authorization.substr(7);
}

void handle_mcp_http_request(EndpointContext& context, HttpRequest request) {
    Reply reply;
    const std::string_view target = request.url();
    const std::string_view path = target.substr(0, target.find('?'));
    const auto origin = request.header("Origin");
    const bool origin_ok = !origin || acceptable_origin(*origin);
    if (origin && origin_ok)
        reply.origin = *origin;
    // Refusals are sent as plain JSON; the flag is raised near the end, for a 200 only.
    reply.event_stream = false;
    const bool event_stream = prefers_event_stream(request.header("Accept").value_or(""));

    if (path != endpoint_path)
        return answer(std::move(request), reply, 404, not_found_body);
    if (!origin_ok)
        return answer(std::move(request), reply, 403, origin_body);
    const auto host = request.header("Host");
    if (!host || !allowed_host(*host, context.bound.port()))
        return answer(std::move(request), reply, 403, host_body);
    // Answered before the token check because a browser's preflight request carries no
    // Authorization header; demanding one would block permitted pages.
    if (request.method() == HttpMethod::options)
        return answer(std::move(request), reply, 204);
    const auto presented = bearer_token(request.header("Authorization").value_or(""));
    if (!presented || !token_matches(*presented, context.token))
        return answer(std::move(request), reply, 401, unauthorized_body);
    if (request.method() != HttpMethod::post)
        return answer(std::move(request), reply, 405, wrong_method_body);
    // Refuses on the declared length before any reading. A request may declare none, so the size
    // is checked again after the read.
    if (auto length = request.body_length(); length && *length > largest_body)
        return answer(std::move(request), reply, 413, too_large_body);

    auto read = read_request_body(std::move(request), context.body_wait);
    // The request is already gone with the reader thread, so nothing can be answered here.
    if (!read)
        return;
    if (!read->body)
        return answer(
            std::move(read->request), reply, 400,
            refusal_body("Bad request: the body could not be read: " + read->body.error().message));
    const std::string& body = *read->body;
    if (body.size() > largest_body)
        return answer(std::move(read->request), reply, 413, too_large_body);
    auto message = json::parse(body);
    // The parser reports excessive nesting through its message text, so this prefix has to match
    // its wording.
    if (!message)
        return answer(std::move(read->request), reply, 400,
                      message.error().message.starts_with("recursion limit exceeded")
                          ? too_deep_body
                          : parse_error_body);

    // Applies only if dispatch produces a result. An object needs just an id for 200, while an
    // array needs at least one real call: {"id":1} gives 200, [{"id":1}] gives 400.
    std::uint16_t status = 400;
    if (message->is_object()) {
        status = has_id(*message) ? 200 : 400;
    } else if (message->is_array()) {
        for (const json::Value& element : message->as_array())
            if (is_call(element))
                status = 200;
    }
    auto result = dispatch_jsonrpc(std::move(*message), *context.target.catalogue,
                                   *context.target.application);
    // No result means that nothing in the message asks for a reply, so 202 is sent without a body,
    // whatever status was worked out above.
    if (!result)
        return answer(std::move(read->request), reply, 202);
    std::string text = json::write_compact(*result);
    if (status == 200 && event_stream) {
        reply.event_stream = true;
        // One data line is enough, since JSON escapes line breaks inside strings; the blank line
        // ends the event.
        text = "event: message\ndata: " + text + "\n\n";
    }
    answer(std::move(read->request), reply, status, std::move(text));
}

void mcp_endpoint_loop(std::unique_ptr<EndpointContext> context) {
    using clock = std::chrono::steady_clock;
    auto last_refresh = clock::now();
    while (!context->stop->load()) {
        if (clock::now() - last_refresh >= std::chrono::seconds(1)) {
            // Set before the attempt, so a failed write is tried again a second later and not on
            // each pass.
            last_refresh = clock::now();
            std::lock_guard lock(context->claim->mutex);
            // Asked again under the lock, as stop may have been set during the wait for it. An
            // inactive claim belongs to an endpoint that has handed the record on.
            if (!context->stop->load() && context->claim->active && context->claim->path)
                (void)write_discovery_if_missing(*context->claim->path, context->record);
        }
        // The short timeout bounds how long an idle loop takes to notice stop. A timeout yields a
        // success without a request, which matches neither branch below.
        auto next =
            quickserve::pop_request_timeout(context->server, std::chrono::milliseconds(100));
        if (next && *next)
            handle_mcp_http_request(*context, std::move(**next));
        else if (!next)
            // The server stopped accepting for good; keep the pace of the loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace kesmo::mcp
