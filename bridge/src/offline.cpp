// Replies the bridge makes itself: the client's "initialize", and answers
// from the offline snapshot while the application is not reachable.

#include <kesmo/bridge/mcp_bridge.hpp>

#include "json_text.hpp"

namespace kesmo::bridge {

namespace {

// "serverInfo"."version" of an initialize result, or "".
std::string server_version(const rapidjson::Value& result) {
    const rapidjson::Value* info = json::member(result, "serverInfo");
    const rapidjson::Value* version = info != nullptr ? json::member(*info, "version") : nullptr;
    if (version == nullptr || !version->IsString())
        return {};
    return std::string(version->GetString(), version->GetStringLength());
}

// Replaces every occurrence left to right; inserted text is not scanned again.
std::string replace_all(std::string text, std::string_view pattern, std::string_view replacement) {
    if (pattern.empty())
        return text;
    for (std::size_t pos = text.find(pattern); pos != std::string::npos;
         pos = text.find(pattern, pos + replacement.size())) {
        text.replace(pos, pattern.size(), replacement);
    }
    return text;
}

// The member `key` of the object, made an empty object unless it is one.
rapidjson::Value& object_member(rapidjson::Value& object, const char* key,
                                rapidjson::Document::AllocatorType& allocator) {
    if (rapidjson::Value* found = json::member(object, key)) {
        if (!found->IsObject())
            found->SetObject();
        return *found;
    }
    object.AddMember(rapidjson::StringRef(key), rapidjson::Value(rapidjson::kObjectType),
                     allocator);
    return object[key];
}

void set_member(rapidjson::Value& object, const char* key, rapidjson::Value value,
                rapidjson::Document::AllocatorType& allocator) {
    if (rapidjson::Value* found = json::member(object, key))
        *found = std::move(value);
    else
        object.AddMember(rapidjson::StringRef(key), std::move(value), allocator);
}

} // namespace

std::string McpBridge::offline_reply(std::string_view id_text, std::string_view method) const {
    std::string reply = R"({"jsonrpc":"2.0","id":)";
    reply += id_text;
    reply += ',';
    if (method == "ping") {
        reply += R"("result":{}})";
    } else if (method == "tools/call") {
        reply += R"("result":{"isError":true,"content":[{"type":"text","text":)";
        reply += json::quoted(m_config.offline_message);
        reply += "}]}}";
    } else if (method == "tools/list") {
        reply += R"("result":{"tools":)";
        reply += m_config.snapshot_tools;
        reply += "}}";
    } else if (method == "resources/list") {
        reply += R"("result":{"resources":[]}})";
    } else if (method == "resources/templates/list") {
        reply += R"("result":{"resourceTemplates":[]}})";
    } else {
        reply += R"("error":{"code":)";
        reply += std::to_string(error_code(Failure::offline));
        reply += R"(,"message":)";
        reply += json::quoted(m_config.offline_message);
        reply += "}}";
    }
    return reply;
}

void McpBridge::initialize(std::string_view id_text, std::string params_text) {
    {
        std::lock_guard lock(m_state_mutex);
        m_client_initialize_params = std::move(params_text);
    }
    std::optional<std::string> app_result = ensure_session(false);

    rapidjson::Document result;
    if (!json::parse(app_result ? *app_result : m_config.snapshot_initialize, result) ||
        !result.IsObject())
        result.SetObject();
    auto& allocator = result.GetAllocator();
    rapidjson::Value& tools =
        object_member(object_member(result, "capabilities", allocator), "tools", allocator);
    set_member(tools, "listChanged", rapidjson::Value(true), allocator);

    if (app_result && !m_config.version_notice.empty()) {
        rapidjson::Document snapshot;
        std::string snapshot_version;
        if (json::parse(m_config.snapshot_initialize, snapshot))
            snapshot_version = server_version(snapshot);
        std::string app_version = server_version(result);
        if (!snapshot_version.empty() && !app_version.empty() && snapshot_version != app_version) {
            std::string notice =
                replace_all(m_config.version_notice, "{snapshotVersion}", snapshot_version);
            notice = replace_all(std::move(notice), "{appVersion}", app_version);
            const rapidjson::Value* current = json::member(result, "instructions");
            std::string instructions;
            if (current != nullptr && current->IsString())
                instructions.assign(current->GetString(), current->GetStringLength());
            instructions = instructions.empty() ? notice : instructions + "\n\n" + notice;
            set_member(result, "instructions",
                       rapidjson::Value(instructions.data(),
                                        static_cast<rapidjson::SizeType>(instructions.size()),
                                        allocator),
                       allocator);
        }
    }

    std::string reply = R"({"jsonrpc":"2.0","id":)";
    reply += id_text;
    reply += R"(,"result":)";
    reply += json::to_text(result);
    reply += '}';
    m_writer(reply);
}

} // namespace kesmo::bridge
