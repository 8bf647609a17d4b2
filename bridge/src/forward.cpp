/*
 * Performs one HTTP request and reduces the reply body to JSON-RPC messages of one line each. The
 * body is gathered whole, then either split into events or taken as a single candidate, and each
 * candidate must pass is_message to be kept. Failures come back in the Response, where status and
 * reached together tell the caller how far the request got.
 */
#include <algorithm>

#include <httplib.h>

#include <kesmo/bridge/forward.hpp>

#include "json_text.hpp"

namespace kesmo::bridge {

namespace {

// Between JSON tokens a line break is mere white space, so a space in its place keeps the meaning
// while making the text fit a line-based output.
void flatten_lines(std::string& text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
}

// Keeps JSON-RPC objects (objects with "jsonrpc") and batches (any array).
bool is_message(std::string_view text) {
    rapidjson::Document document;
    if (!json::parse(text, document))
        return false;
    // An array passes whatever it holds, even when empty, and the value of "jsonrpc" is not looked
    // at.
    return document.IsArray() || (document.IsObject() && json::member(document, "jsonrpc"));
}

} // namespace

std::vector<std::string> event_messages(std::string_view body) {
    std::vector<std::string> messages;
    std::string data;
    bool has_data = false;
    // Ends the current event. The clear after the move puts data back into a known empty state for
    // the next one.
    auto dispatch = [&] {
        if (has_data && !data.empty()) {
            flatten_lines(data);
            messages.push_back(std::move(data));
        }
        data.clear();
        has_data = false;
    };

    std::size_t pos = 0;
    // The bound includes body.size() so that a body ending in a line break yields one last empty
    // line. For "data: {}\n\n" the breaks are at 8 and 9, the second one dispatches, and the pass
    // at 10 leaves the loop.
    while (pos <= body.size()) {
        std::size_t end = body.find_first_of("\r\n", pos);
        bool last = end == std::string_view::npos;
        std::string_view line = body.substr(pos, last ? std::string_view::npos : end - pos);
        if (line.empty()) {
            if (!last)
                dispatch();
        } else if (line.front() != ':') {
            std::size_t colon = line.find(':');
            std::string_view field = line.substr(0, colon);
            if (field == "data") {
                std::string_view value =
                    colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
                if (value.starts_with(' '))
                    value.remove_prefix(1);
                // Tests has_data rather than data.empty(), so an empty first data line still
                // counts as a line of its own.
                if (has_data)
                    data += '\n';
                data += value;
                has_data = true;
            }
        }
        if (last)
            break;
        pos = end + 1;
        // CR LF is one line break; taken as two, it would look like a blank line and end the event
        // after its first line.
        if (body[end] == '\r' && pos < body.size() && body[pos] == '\n')
            ++pos;
    }
    // Passes on a last event that no blank line closes.
    dispatch();
    return messages;
}

Response exchange(const Target& target, const std::optional<std::string>& body,
                  std::chrono::milliseconds timeout) {
    Response response;
    try {
        httplib::Client client(target.host, target.port);
        client.set_keep_alive(false);
        client.set_connection_timeout(connect_timeout);
        client.set_read_timeout(timeout);
        client.set_write_timeout(write_timeout);

        httplib::Request request;
        request.method = body ? "POST" : "DELETE";
        request.path = target.path;
        request.headers = {{"Authorization", "Bearer " + target.token},
                           {"Accept", "application/json, text/event-stream"}};
        if (!target.session_id.empty())
            request.headers.emplace("Mcp-Session-Id", target.session_id);
        if (body) {
            request.headers.emplace("Content-Type", "application/json");
            request.body = *body;
        }
        std::string received;
        // Returning false makes send fail, so an oversized reply ends with status 0 and reached
        // true.
        request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t,
                                       std::uint64_t) {
            if (received.size() + length > max_reply_bytes)
                return false;
            received.append(data, length);
            return true;
        };

        httplib::Response reply;
        httplib::Error error = httplib::Error::Success;
        if (!client.send(request, reply, error)) {
            // After a read time-out, for example, the application may already have acted on the
            // request, so reached is true and a caller can avoid sending it twice.
            response.reached =
                error != httplib::Error::Connection && error != httplib::Error::ConnectionTimeout;
            return response;
        }
        response.reached = true;
        response.status = reply.status;
        response.session_id = reply.get_header_value("Mcp-Session-Id");

        std::vector<std::string> candidates;
        // Searched for rather than compared, since parameters such as "; charset=utf-8" may follow
        // the type.
        if (reply.get_header_value("Content-Type").find("text/event-stream") != std::string::npos) {
            candidates = event_messages(received);
        } else if (!received.empty()) {
            flatten_lines(received);
            candidates.push_back(std::move(received));
        }
        for (std::string& candidate : candidates) {
            if (is_message(candidate))
                response.messages.push_back(std::move(candidate));
        }
    } catch (const std::exception&) {
        // Out of memory or a failure inside the HTTP library: nothing arrived.
        response = Response{};
        // An exception does not tell whether the request went out, so the cautious answer is that
        // it may have.
        response.reached = true;
    }
    return response;
}

} // namespace kesmo::bridge
