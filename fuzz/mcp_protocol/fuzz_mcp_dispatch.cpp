// JSON-RPC messages from outside: bytes read by the JSON module and answered
// by the dispatcher over the real catalogue, with an executor that answers
// every tool and throws for one. The dispatcher never crashes, and every
// reply is a well-formed JSON-RPC reply (or a batch of them) that reads back
// as itself.

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>
#include <kesmo/mcp/protocol/dispatch.hpp>

namespace json = kesmo::json;
namespace mcp = kesmo::mcp;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

class Executor : public mcp::Application {
public:
    mcp::ToolOutcome execute_tool(std::string_view name, const json::Value& arguments) override {
        check(arguments.is_object());
        if (name == "close_project")
            throw std::runtime_error("programming error");
        if (name == "save_project")
            return kesmo::fail("Cannot save");
        return mcp::tool_result(json::write_compact(arguments), false);
    }
    json::Value list_resources() override { return json::Object{{"resources", json::Array{}}}; }
    json::Value resource_templates() override {
        return json::Object{{"resourceTemplates", json::Array{}}};
    }
    std::expected<json::Value, mcp::RpcError> read_resource(const json::Value&) override {
        return std::unexpected(mcp::RpcError{-32002, "Resource not found"});
    }
};

const json::Value* member(const json::Value& object, std::string_view name) {
    return object.find(name);
}

void check_reply(const json::Value& reply) {
    check(reply.is_object());
    const json::Value* version = member(reply, "jsonrpc");
    check(version != nullptr && version->is_string() && version->as_string() == "2.0");
    const json::Value* id = member(reply, "id");
    check(id != nullptr && (id->is_null() || id->is_number() || id->is_string()));
    check(reply.as_object().size() == 3);
    if (const json::Value* error = member(reply, "error")) {
        check(error->is_object() && error->as_object().size() == 2);
        const json::Value* code = member(*error, "code");
        const json::Value* message = member(*error, "message");
        check(code != nullptr && code->as_integer().has_value());
        check(message != nullptr && message->is_string());
    } else {
        check(member(reply, "result") != nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const mcp::ToolCatalogue catalogue = mcp::load_tool_catalogue(mcp::tool_groups());
    auto message = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!message)
        return 0;
    const bool batch = message->is_array();
    const bool empty_batch = batch && message->as_array().empty();
    Executor executor;
    auto reply = mcp::dispatch_jsonrpc(std::move(*message), catalogue, executor);
    if (!reply)
        return 0;
    if (batch && !empty_batch) {
        check(reply->is_array() && !reply->as_array().empty());
        for (const json::Value& item : reply->as_array())
            check_reply(item);
    } else {
        check_reply(*reply);
    }
    const std::string text = json::write_compact(*reply);
    auto again = json::parse(text);
    check(again.has_value() && *again == *reply);
    return 0;
}
