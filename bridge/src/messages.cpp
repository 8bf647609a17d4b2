// Handling of the client's lines: nesting check, the tool-call queue with
// its cancellations, relaying, and the replies the application did not make.

#include <kesmo/bridge/mcp_bridge.hpp>

#include "json_text.hpp"

namespace kesmo::bridge {

namespace {

using Producer = std::function<std::string(std::string_view id_text, std::string_view method)>;

bool isVersion2(const rapidjson::Value& object) {
    const rapidjson::Value* version = json::member(object, "jsonrpc");
    return version != nullptr && version->IsString() &&
           std::string_view(version->GetString(), version->GetStringLength()) == "2.0";
}

bool isResponse(const rapidjson::Value& object) {
    return json::member(object, "result") != nullptr || json::member(object, "error") != nullptr;
}

bool isUsableId(const rapidjson::Value& id) {
    return id.IsString() || id.IsNumber();
}

// The reply due for one request object, or "" when none is: invalid
// messages get their error, valid requests the producer's reply.
std::string messageReply(const rapidjson::Value& object, const Producer& producer) {
    bool response = isResponse(object);
    std::string_view method = json::methodOf(object);
    const rapidjson::Value* id = json::member(object, "id");
    if (isVersion2(object)) {
        if (id == nullptr) {
            if (response || !method.empty())
                return {};
            return errorReply("null", Failure::notification_without_method);
        }
        if (response && method.empty())
            return {};
        if (!isUsableId(*id))
            return errorReply("null", Failure::bad_id);
        std::string id_text = json::toText(*id);
        if (method.empty())
            return errorReply(id_text, Failure::no_method);
        return producer(id_text, method);
    }
    if (id == nullptr)
        return response ? std::string() : errorReply("null", Failure::bad_version);
    return errorReply(isUsableId(*id) ? json::toText(*id) : "null", Failure::bad_version);
}

// The reply line for every request of a line, or "" when none is due.
std::string perRequest(bool parsed, const rapidjson::Value& root, const Producer& producer) {
    if (!parsed)
        return errorReply("null", Failure::not_json);
    if (root.IsObject())
        return messageReply(root, producer);
    if (!root.IsArray())
        return errorReply("null", Failure::not_object_or_array);
    if (root.Empty())
        return errorReply("null", Failure::empty_batch);
    std::string batch;
    for (const rapidjson::Value& item : root.GetArray()) {
        std::string reply = item.IsObject() ? messageReply(item, producer)
                                            : errorReply("null", Failure::batch_item_not_object);
        if (reply.empty())
            continue;
        batch += batch.empty() ? '[' : ',';
        batch += reply;
    }
    if (!batch.empty())
        batch += ']';
    return batch;
}

bool isToolCall(const rapidjson::Value& root) {
    if (root.IsArray()) {
        for (const rapidjson::Value& item : root.GetArray()) {
            if (json::methodOf(item) == "tools/call")
                return true;
        }
        return false;
    }
    return json::methodOf(root) == "tools/call";
}

// The "requestId" of a cancellation notification, or nullptr.
const rapidjson::Value* cancelledRequest(const rapidjson::Value& root) {
    if (!root.IsObject() || json::methodOf(root) != "notifications/cancelled" ||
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

bool McpBridge::rejectDeep(std::string_view line) {
    if (!json::nestsTooDeep(line))
        return false;
    m_writer(errorReply("null", Failure::too_deep));
    return true;
}

void McpBridge::receive(std::string line) {
    if (rejectDeep(line))
        return;
    if (m_config.serialize_tool_calls) {
        rapidjson::Document root;
        if (json::parse(line, root)) {
            if (const rapidjson::Value* request = cancelledRequest(root)) {
                std::lock_guard lock(m_state_mutex);
                for (auto queued = m_tool_calls.begin(); queued != m_tool_calls.end(); ++queued) {
                    rapidjson::Document id;
                    // JSON equality: a string id never equals a number.
                    if (!queued->id_text.empty() && json::parse(queued->id_text, id) &&
                        id == *request) {
                        m_tool_calls.erase(queued);
                        finishedLocked();
                        return;
                    }
                }
            } else if (isToolCall(root)) {
                QueuedCall call{std::move(line), {}};
                if (const rapidjson::Value* id = json::member(root, "id"); id && isUsableId(*id))
                    call.id_text = json::toText(*id);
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
    startHandler(std::move(line));
}

void McpBridge::handle(const std::string& line) {
    rapidjson::Document root;
    bool parsed = json::parse(line, root);
    std::string_view method = parsed ? json::methodOf(root) : std::string_view();
    const rapidjson::Value* id = parsed ? json::member(root, "id") : nullptr;
    std::string id_text = id != nullptr ? json::toText(*id) : "null";

    if (method == "initialize") {
        const rapidjson::Value* params = json::member(root, "params");
        initialize(id_text, params != nullptr ? json::toText(*params) : "{}");
        return;
    }
    if (method == "notifications/initialized")
        return; // the bridge sent its own at the handshake

    bool single = parsed && root.IsObject() && isVersion2(root) && !method.empty() &&
                  id != nullptr && isUsableId(*id);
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
                ((reply.IsObject() && isResponse(reply)) || (reply.IsArray() && !reply.Empty())))
                responded = true;
            if (single && reply_parsed && reply.IsObject() && json::member(reply, "error")) {
                // An error the app could not match to a request is the request's.
                if (rapidjson::Value* reply_id = json::member(reply, "id");
                    reply_id != nullptr && reply_id->IsNull()) {
                    reply_id->CopyFrom(*id, reply.GetAllocator());
                    m_writer(json::toText(reply));
                    continue;
                }
            }
            m_writer(message);
        }
        if (!responded && (single || batch)) {
            std::string reply =
                perRequest(parsed, root, [](std::string_view request_id, std::string_view) {
                    return errorReply(request_id, Failure::no_reply);
                });
            if (!reply.empty())
                m_writer(reply);
        }
        return;
    }

    report(answer.error().message);
    std::string reply;
    if (answer.error().failure == Failure::rejected) {
        reply = perRequest(parsed, root, [&](std::string_view request_id, std::string_view) {
            return errorReply(request_id, Failure::rejected, answer.error().message);
        });
    } else {
        reply = perRequest(parsed, root,
                           [this](std::string_view request_id, std::string_view request_method) {
                               return offlineReply(request_id, request_method);
                           });
    }
    if (!reply.empty())
        m_writer(reply);
}

} // namespace kesmo::bridge
