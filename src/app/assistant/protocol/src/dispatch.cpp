#include <algorithm>
#include <exception>

#include <kesmo/mcp/protocol/dispatch.hpp>
#include <kesmo/mcp/protocol/schema_check.hpp>
#include <kesmo/mcp/protocol/semantic_check.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::mcp {

namespace {

const json::Value null_value;

bool is_valid_id(const json::Value* id) {
    return id != nullptr && (id->is_number() || id->is_string());
}

const json::Value& id_or_null(const json::Value* id) {
    return is_valid_id(id) ? *id : null_value;
}

bool is_string(const json::Value* value) {
    return value != nullptr && value->is_string();
}

json::Value success(const json::Value& id, json::Value result) {
    return json::Object{{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

json::Value refused_arguments(std::string_view name, const Error& why) {
    std::string text = "Invalid arguments for ";
    text += name;
    text += ": ";
    text += why.message;
    text += ". Correct the arguments and call again.";
    return tool_result(text, true);
}

json::Value call_tool(const json::Value& id, json::Value& params, const ToolCatalogue& catalogue,
                      Application& application) {
    // The arguments are judged before the name.
    json::Value arguments = json::Object{};
    if (json::Value* given = params.find("arguments")) {
        if (!given->is_object())
            return jsonrpc_error(id, invalid_params, "arguments must be an object");
        arguments = std::move(*given);
    }
    const json::Value* name = params.find("name");
    if (!is_string(name) || name->as_string().empty())
        return jsonrpc_error(id, invalid_params, "Missing tool name");
    const std::string& tool_name = name->as_string();
    const json::Value* tool = catalogue.find(tool_name);
    if (tool == nullptr)
        return jsonrpc_error(id, invalid_params, "Unknown tool: " + tool_name);

    const json::Value* schema = tool->find("inputSchema");
    if (auto checked =
            check_arguments_schema(arguments, schema ? *schema : null_value, "arguments");
        !checked)
        return success(id, refused_arguments(tool_name, checked.error()));
    if (auto checked = check_tool_arguments(tool_name, arguments); !checked)
        return success(id, refused_arguments(tool_name, checked.error()));

    ToolOutcome outcome = run_tool_guarded(application, tool_name, arguments);
    if (!outcome)
        return success(id, tool_result(outcome.error().message, true));
    return success(id, std::move(*outcome));
}

// One method's answer to a request; its params may be moved out.
using MethodAnswer = json::Value (*)(const json::Value& id, json::Value& params,
                                     const ToolCatalogue& catalogue, Application& application);

struct MethodRow {
    std::string_view name;
    MethodAnswer answer;
};

constexpr MethodRow methods[] = {
    {"ping", [](const json::Value& id, json::Value&, const ToolCatalogue&,
                Application&) { return success(id, json::Object{}); }},
    {"initialize", [](const json::Value& id, json::Value&, const ToolCatalogue& catalogue,
                      Application&) { return success(id, catalogue.initialize); }},
    {"tools/list",
     [](const json::Value& id, json::Value&, const ToolCatalogue& catalogue, Application&) {
         return success(id, json::Object{{"tools", catalogue.tools}});
     }},
    {"tools/call", call_tool},
    {"resources/list",
     [](const json::Value& id, json::Value&, const ToolCatalogue&, Application& application) {
         return success(id, application.list_resources());
     }},
    {"resources/templates/list",
     [](const json::Value& id, json::Value&, const ToolCatalogue&, Application& application) {
         return success(id, application.resource_templates());
     }},
    {"resources/read",
     [](const json::Value& id, json::Value& params, const ToolCatalogue&,
        Application& application) {
         auto read = application.read_resource(params);
         if (!read)
             return jsonrpc_error(id, read.error().code, read.error().message);
         return success(id, std::move(*read));
     }},
};

// Answers one message; its params may be moved out.
std::optional<json::Value> answer_single(json::Value& message, const ToolCatalogue& catalogue,
                                         Application& application) {
    const json::Value* id = message.find("id");
    const json::Value* version = message.find("jsonrpc");
    const json::Value* method = message.find("method");
    const bool has_id = id != nullptr;
    const bool version_good = is_string(version) && version->as_string() == "2.0";
    const bool method_is_text = is_string(method);

    const json::Value* result = message.find("result");
    const json::Value* error = message.find("error");
    if (result != nullptr || (!version_good && error != nullptr)) {
        // A client's response (or an error object sent to us).
        if (!version_good) {
            if (!has_id)
                return std::nullopt;
            return jsonrpc_error(id_or_null(id), invalid_request, "Invalid JSON-RPC version");
        }
        if (!method_is_text)
            return std::nullopt;
    } else if (!version_good) {
        return jsonrpc_error(id_or_null(id), invalid_request, "Invalid JSON-RPC version");
    } else if (error != nullptr && !method_is_text) {
        return std::nullopt;
    }

    if (!has_id && method_is_text && !method->as_string().empty())
        return std::nullopt; // a notification: nothing runs
    if (!is_valid_id(id))
        return jsonrpc_error(null_value, invalid_request, "Invalid request ID");
    if (!method_is_text || method->as_string().empty())
        return jsonrpc_error(*id, invalid_request, "The request has no method");

    json::Value no_params;
    json::Value* given_params = message.find("params");
    json::Value& params = given_params != nullptr ? *given_params : no_params;
    const auto found = std::ranges::find(methods, method->as_string(), &MethodRow::name);
    if (found != std::end(methods))
        return found->answer(*id, params, catalogue, application);
    return jsonrpc_error(*id, method_not_found, "Method not found");
}

} // namespace

std::optional<json::Value> dispatch_jsonrpc(json::Value message, const ToolCatalogue& catalogue,
                                            Application& application) {
    if (!message.is_array() && !message.is_object())
        return jsonrpc_error(null_value, invalid_request,
                             "Invalid Request: a JSON-RPC request is an object");
    if (!message.is_array())
        return answer_single(message, catalogue, application);
    if (message.as_array().empty())
        return jsonrpc_error(null_value, invalid_request, "Invalid Request: the batch is empty");
    json::Array replies;
    for (json::Value& element : message.as_array()) {
        if (!element.is_object()) {
            replies.push_back(jsonrpc_error(null_value, invalid_request,
                                            "Invalid Request: a batch item is not an object"));
            continue;
        }
        if (auto reply = answer_single(element, catalogue, application))
            replies.push_back(std::move(*reply));
    }
    if (replies.empty())
        return std::nullopt;
    return json::Value(std::move(replies));
}

json::Value tool_result(std::string_view text, bool is_error) {
    return json::Object{
        {"content", json::Array{json::Object{{"text", text}, {"type", "text"}}}},
        {"isError", is_error},
    };
}

json::Value jsonrpc_error(const json::Value& id, int code, std::string_view message) {
    return json::Object{
        {"error", json::Object{{"code", json::Value::integer(code)}, {"message", message}}},
        {"id", id},
        {"jsonrpc", "2.0"},
    };
}

ToolOutcome run_tool_guarded(Application& application, std::string_view name,
                             const json::Value& arguments) {
    std::string message;
    try {
        return application.execute_tool(name, arguments);
    } catch (const std::exception& error) {
        // The text goes into a JSON reply, which must stay valid UTF-8.
        text::append_lossy_utf8(message, error.what());
    } catch (...) {
        message = "internal error";
    }
    std::string text(name);
    text += " failed: ";
    text += message;
    text += ". Read the project again before retrying.";
    return fail(std::move(text));
}

ToolText read_tool_result(const ToolOutcome& outcome) {
    if (!outcome)
        return {true, outcome.error().message};
    const json::Value* is_error = outcome->find("isError");
    const json::Value* content = outcome->find("content");
    const json::Value* text = nullptr;
    if (content != nullptr && content->is_array() && !content->as_array().empty())
        text = content->as_array().front().find("text");
    if (text == nullptr || !text->is_string())
        return {true, "The editor returned no resource contents"};
    return {is_error != nullptr && is_error->is_true(), text->as_string()};
}

} // namespace kesmo::mcp
