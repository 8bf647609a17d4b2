// The session with the running application: the handshake made in the
// client's name, the hold-off after a failed one, the tool-list check, and
// relaying one line with its retries.

#include <kesmo/bridge/mcp_bridge.hpp>

#include "json_text.hpp"

namespace kesmo::bridge {

namespace {

constexpr std::string_view handshake_notification =
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
constexpr std::string_view tool_list_request = R"({"jsonrpc":"2.0","id":0,"method":"tools/list"})";
constexpr std::string_view tools_changed =
    R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})";

// The "result" object of the first message that has one.
const rapidjson::Value* first_result(const std::vector<std::string>& messages,
                                     rapidjson::Document& document) {
    for (const std::string& message : messages) {
        if (!json::parse(message, document) || !document.IsObject())
            continue;
        const rapidjson::Value* result = json::member(document, "result");
        if (result != nullptr && result->IsObject())
            return result;
    }
    return nullptr;
}

bool has_json_rpc_message(const std::vector<std::string>& messages) {
    for (const std::string& message : messages) {
        rapidjson::Document document;
        if (json::parse(message, document) && document.IsObject() &&
            json::member(document, "jsonrpc") != nullptr)
            return true;
    }
    return false;
}

} // namespace

std::optional<Target> McpBridge::read_target() const {
    return bridge::read_target(m_config.discovery_file);
}

std::optional<std::string> McpBridge::ensure_session(bool announce) {
    std::uint32_t noted_failures = 0;
    {
        std::lock_guard lock(m_state_mutex);
        if (m_session)
            return m_app_initialize_result;
        if (m_failed && m_config.clock() - m_failure_time <= failure_hold_off)
            return std::nullopt;
        noted_failures = m_failure_count;
    }

    std::lock_guard handshake(m_handshake_mutex);
    std::string params;
    {
        std::lock_guard lock(m_state_mutex);
        if (m_session)
            return m_app_initialize_result; // another thread made it meanwhile
        if (m_failure_count != noted_failures)
            return std::nullopt; // another thread's handshake failed meanwhile
        params = m_client_initialize_params;
    }

    std::optional<Target> target = read_target();
    if (!target)
        return std::nullopt; // no application: not a failed handshake

    std::string request = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":)";
    request += params;
    request += '}';
    Response reply = exchange(*target, request, m_config.handshake_timeout);

    std::optional<std::string> result;
    if (reply.status == 200) {
        rapidjson::Document document;
        if (const rapidjson::Value* found = first_result(reply.messages, document))
            result = json::to_text(*found);
    }
    if (!result) {
        std::lock_guard lock(m_state_mutex);
        ++m_failure_count;
        m_failed = true;
        m_failure_time = m_config.clock();
        return std::nullopt;
    }

    target->session_id = reply.session_id;
    (void)exchange(*target, std::string(handshake_notification), m_config.handshake_timeout);
    if (announce)
        announce_tool_changes(*target);

    std::lock_guard lock(m_state_mutex);
    m_failed = false;
    target->serial = ++m_session_serial;
    m_session = std::move(target);
    m_app_initialize_result = *result;
    return result;
}

void McpBridge::announce_tool_changes(const Target& target) {
    Response reply = exchange(target, std::string(tool_list_request), m_config.handshake_timeout);
    if (reply.status != 200)
        return;
    rapidjson::Document snapshot;
    if (!json::parse(m_config.snapshot_tools, snapshot))
        return;
    rapidjson::Document document;
    const rapidjson::Value* result = first_result(reply.messages, document);
    if (result == nullptr)
        return;
    // Members in any order, array elements in order, numbers by value.
    const rapidjson::Value* tools = json::member(*result, "tools");
    if (tools == nullptr || *tools != snapshot)
        m_writer(tools_changed);
}

std::optional<Target> McpBridge::current_session() {
    std::lock_guard lock(m_state_mutex);
    return m_session;
}

void McpBridge::drop_session(const Target& target) {
    std::lock_guard lock(m_state_mutex);
    // The serial keeps a late drop from ending a newer session.
    if (m_session && m_session->serial == target.serial)
        m_session.reset();
}

auto McpBridge::attempt(const std::string& line) -> Relayed<std::optional<Messages>> {
    std::optional<Target> session = current_session();
    if (!session)
        return std::nullopt;
    std::optional<Target> target = read_target();
    if (!target || !target->same_app(*session)) {
        drop_session(*session);
        return std::nullopt;
    }

    Response reply = exchange(*session, line, relay_timeout);
    if (reply.status == 404 || reply.status == 401) {
        drop_session(*session);
        return std::nullopt;
    }
    if (reply.status == 0) {
        drop_session(*session);
        // The line may have reached the app, so it is not sent again.
        if (reply.reached)
            return std::unexpected(
                RelayError{Failure::offline, "The connection to the app was lost"});
        return std::nullopt;
    }
    if (reply.status >= 400 && !has_json_rpc_message(reply.messages))
        return std::unexpected(
            RelayError{Failure::rejected,
                       "The app rejected the request (HTTP " + std::to_string(reply.status) + ")"});
    return std::move(reply.messages);
}

auto McpBridge::forward(const std::string& line) -> Relayed<Messages> {
    for (int tries = 0; tries < max_relay_tries; ++tries) {
        if (!ensure_session(true))
            return std::unexpected(RelayError{Failure::offline, "The app is not available"});
        Relayed<std::optional<Messages>> answer = attempt(line);
        if (!answer)
            return std::unexpected(std::move(answer.error()));
        if (*answer)
            return std::move(**answer);
    }
    return std::unexpected(RelayError{Failure::offline, "The app rejected the session"});
}

void McpBridge::close_session() {
    std::optional<Target> session = current_session();
    if (session && !session->session_id.empty())
        (void)exchange(*session, std::nullopt, m_config.handshake_timeout);
}

} // namespace kesmo::bridge
