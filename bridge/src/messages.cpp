// Handling of the client's lines: nesting check, the tool-call queue with
// its cancellations, relaying, and the replies the application did not make.

#include <kesmo/bridge/mcp_bridge.hpp>

#include "json_text.hpp"

namespace kesmo::bridge {

namespace {

using Producer = std::function<std::string(std::string_view id_text, std::string_view method)>;

bool is_version2(const rapidjson::Value& object) {
    const rapidjson::Value* version = json::member(object, "jsonrpc");
    return version != nullptr && version->IsString() &&
           std::string_view(version->GetString(), version->GetStringLength()) == "2.0";
}

bool is_response(const rapidjson::Value& object) {
    return json::member(object, "result") != nullptr || json::member(object, "error") != nullptr;
}

bool is_usable_id(const rapidjson::Value& id) {
    return id.IsString() || id.IsNumber();
}

// The reply due for one request object, or "" when none is: invalid
// messages get their error, valid requests the producer's reply.
std::string message_reply(const rapidjson::Value& object, const Producer& producer) {
    bool response = is_response(object);
    std::string_view method = json::method_of(object);
    const rapidjson::Value* id = json::member(object, "id");
    if (is_version2(object)) {
        if (id == nullptr) {
            if (response || !method.empty())
                return {};
            return error_reply("null", Failure::notification_without_method);
        }
        if (response && method.empty())
            return {};
        if (!is_usable_id(*id))
            return error_reply("null", Failure::bad_id);
        std::string id_text = json::to_text(*id);
        if (method.empty())
            return error_reply(id_text, Failure::no_method);
        return producer(id_text, method);
    }
    if (id == nullptr)
        return response ? std::string() : error_reply("null", Failure::bad_version);
    return error_reply(is_usable_id(*id) ? json::to_text(*id) : "null", Failure::bad_version);
}

// The reply line for every request of a line, or "" when none is due.
std::string per_request(bool parsed, const rapidjson::Value& root, const Producer& producer) {
    if (!parsed)
        return error_reply("null", Failure::not_json);
    if (root.IsObject())
        return message_reply(root, producer);
    if (!root.IsArray())
        return error_reply("null", Failure::not_object_or_array);
    if (root.Empty())
        return error_reply("null", Failure::empty_batch);
    std::string batch;
    for (const rapidjson::Value& item : root.GetArray()) {
        std::string reply = item.IsObject() ? message_reply(item, producer)
                                            : error_reply("null", Failure::batch_item_not_object);
        if (reply.empty())
            continue;
        batch += batch.empty() ? '[' : ',';
        batch += reply;
    }
    if (!batch.empty())
        batch += ']';
    return batch;
}

bool is_tool_call(const rapidjson::Value& root) {
    if (root.IsArray()) {
        for (const rapidjson::Value& item : root.GetArray()) {
            if (json::method_of(item) == "tools/call")
                return true;
        }
        return false;
    }
    return json::method_of(root) == "tools/call";
}

// The "requestId" of a cancellation notification, or nullptr.
const rapidjson::Value* cancelled_request(const rapidjson::Value& root) {
    if (!root.IsObject() || json::method_of(root) != "notifications/cancelled" ||
        json::member(root, "id") != nullptr)
        return nullptr;
    const rapidjson::Value* params = json::member(root, "params");
    if (params == nullptr || !params->IsObject())
        return nullptr;
    const rapidjson::Value* request = json::member(*params, "requestId");
    if (request == nullptr || !(request->IsString() || request->IsInt64() || request->IsUint64()))
        return nullptr;
    return request;
}

} // namespace

bool McpBridge::reject_deep(std::string_view line) {
    if (!json::nests_too_deep(line))
        return false;
    m_writer(error_reply("null", Failure::too_deep));
    return true;
}

void McpBridge::receive(std::string line) {
    if (reject_deep(line))
        return;
    if (m_config.serialize_tool_calls) {
        rapidjson::Document root;
        if (json::parse(line, root)) {
            if (const rapidjson::Value* request = cancelled_request(root)) {
                std::lock_guard lock(m_state_mutex);
                for (auto queued = m_tool_calls.begin(); queued != m_tool_calls.end(); ++queued) {
                    rapidjson::Document id;
                    // JSON equality: a string id never equals a number.
                    if (!queued->id_text.empty() && json::parse(queued->id_text, id) &&
                        id == *request) {
                        m_tool_calls.erase(queued);
                        finished_locked();
                        return;
                    }
                }
            } else if (is_tool_call(root)) {
                QueuedCall call{std::move(line), {}};
                if (const rapidjson::Value* id = json::member(root, "id"); id && is_usable_id(*id))
                    call.id_text = json::to_text(*id);
                {
                    std::lock_guard lock(m_state_mutex);
                    m_tool_calls.push_back(std::move(call));
                    ++m_busy_count;
                }
                m_work_condition.notify_one();
                return;
            }
        }
    }
    start_handler(std::move(line));
}

void McpBridge::handle(const std::string& line) {
    rapidjson::Document root;
    bool parsed = json::parse(line, root);
    std::string_view method = parsed ? json::method_of(root) : std::string_view();
    const rapidjson::Value* id = parsed ? json::member(root, "id") : nullptr;
    std::string id_text = id != nullptr ? json::to_text(*id) : "null";

    if (method == "initialize") {
        const rapidjson::Value* params = json::member(root, "params");
        initialize(id_text, params != nullptr ? json::to_text(*params) : "{}");
        return;
    }
    if (method == "notifications/initialized")
        return; // the bridge sent its own at the handshake

    bool single = parsed && root.IsObject() && is_version2(root) && !method.empty() &&
                  id != nullptr && is_usable_id(*id);
    bool batch = parsed && root.IsArray();

    Relayed<Messages> answer = forward(line);
    if (answer) {
        bool responded = false;
        for (std::string& message : *answer) {
            if (responded && !single) {
                m_writer(message);
                continue;
            }
            rapidjson::Document reply;
            bool reply_parsed = json::parse(message, reply);
            if (!responded && reply_parsed &&
                ((reply.IsObject() && is_response(reply)) || (reply.IsArray() && !reply.Empty())))
                responded = true;
            if (single && reply_parsed && reply.IsObject() && json::member(reply, "error")) {
                // An error the app could not match to a request is the request's.
                if (rapidjson::Value* reply_id = json::member(reply, "id");
                    reply_id != nullptr && reply_id->IsNull()) {
                    reply_id->CopyFrom(*id, reply.GetAllocator());
                    m_writer(json::to_text(reply));
                    continue;
                }
            }
            m_writer(message);
        }
        if (!responded && (single || batch)) {
            std::string reply =
                per_request(parsed, root, [](std::string_view request_id, std::string_view) {
                    return error_reply(request_id, Failure::no_reply);
                });
            if (!reply.empty())
                m_writer(reply);
        }
        return;
    }

    report(answer.error().message);
    std::string reply;
    if (answer.error().failure == Failure::rejected) {
        reply = per_request(parsed, root, [&](std::string_view request_id, std::string_view) {
            return error_reply(request_id, Failure::rejected, answer.error().message);
        });
    } else {
        reply = per_request(parsed, root,
                            [this](std::string_view request_id, std::string_view request_method) {
                                return offline_reply(request_id, request_method);
                            });
    }
    if (!reply.empty())
        m_writer(reply);
}

} // namespace kesmo::bridge
