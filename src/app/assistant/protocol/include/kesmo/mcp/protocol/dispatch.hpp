#pragma once

// JSON-RPC 2.0 over one parsed message: a reply, or none for a
// notification. Protocol faults get error objects ({code, message}); a
// failing tool call is still a successful reply carrying an error result,
// because the assistant reads results, not error codes, and can retry.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/mcp/protocol/catalogue.hpp>

namespace kesmo::mcp {

// JSON-RPC error codes of the dispatcher.
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;

// What one tool call ends with: a tool result value ({content, isError} or a
// richer value a tool builds itself), or a failure text (the error's message).
using ToolOutcome = Result<json::Value>;

// A JSON-RPC error that a method answers with the request's id.
struct RpcError {
    int code = 0;
    std::string message;
};

// What the dispatcher needs of the running application.
class Application {
public:
    virtual ~Application() = default;

    // Runs one tool whose arguments passed the schema and semantic checks.
    // An exception that leaves it is a programming error inside the tool.
    [[nodiscard]] virtual ToolOutcome execute_tool(std::string_view name,
                                                   const json::Value& arguments) = 0;

    // The resource methods: the results of `resources/list` and
    // `resources/templates/list`, and `resources/read` for its params.
    [[nodiscard]] virtual json::Value list_resources() = 0;
    [[nodiscard]] virtual json::Value resource_templates() = 0;
    [[nodiscard]] virtual std::expected<json::Value, RpcError>
    read_resource(const json::Value& params) = 0;
};

// Answers one message (a batch, a request, a notification or a client's
// response). Nothing means the message needs no reply. Never fails.
[[nodiscard]] std::optional<json::Value>
dispatch_jsonrpc(json::Value message, const ToolCatalogue& catalogue, Application& application);

// {content: [{text, type: "text"}], isError}.
[[nodiscard]] json::Value tool_result(std::string_view text, bool is_error);

// {error: {code, message}, id, jsonrpc: "2.0"}; `id` is copied (null when
// the caller has no valid id).
[[nodiscard]] json::Value jsonrpc_error(const json::Value& id, int code, std::string_view message);

// Runs the executor for one tool. An exception that unwinds out of it
// becomes the failure "<name> failed: <message>. Read the project again
// before retrying." (<message> the exception's text, or "internal error").
[[nodiscard]] ToolOutcome run_tool_guarded(Application& application, std::string_view name,
                                           const json::Value& arguments);

// A tool outcome read as text.
struct ToolText {
    bool is_error = false;
    std::string text;
};

// A failure gives (true, its text); a value gives its `isError` (true only
// when it is the boolean true) and the `text` of the first `content` item,
// or (true, "The editor returned no resource contents") when that is no
// string.
[[nodiscard]] ToolText read_tool_result(const ToolOutcome& outcome);

} // namespace kesmo::mcp
