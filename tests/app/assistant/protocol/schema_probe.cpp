// Reads lines of {"tool": <name>, "arguments": <value>} and answers each with
// the schema check's verdict: {"pass":true,"arguments":<as normalised>} or
// {"pass":false,"message":<text>}. The differential test against ajv drives it.

#include <iostream>
#include <string>

#include <kesmo/json/json.hpp>
#include <kesmo/mcp/protocol/catalogue.hpp>
#include <kesmo/mcp/protocol/schema_check.hpp>

namespace json = kesmo::json;

int main() {
    const kesmo::mcp::ToolCatalogue catalogue =
        kesmo::mcp::load_tool_catalogue(kesmo::mcp::tool_groups());
    const json::Value no_schema;
    std::string line;
    while (std::getline(std::cin, line)) {
        auto request = json::parse(line);
        if (!request) {
            std::cout << json::write_compact(json::Object{{"error", request.error().message}})
                      << '\n';
            continue;
        }
        const json::Value* tool = request->find("tool");
        const json::Value* entry =
            tool != nullptr && tool->is_string() ? catalogue.find(tool->as_string()) : nullptr;
        const json::Value* schema = entry != nullptr ? entry->find("inputSchema") : nullptr;
        json::Value arguments =
            request->find("arguments") ? *request->find("arguments") : json::Value();
        auto checked = kesmo::mcp::check_arguments_schema(arguments, schema ? *schema : no_schema,
                                                          "arguments");
        json::Value answer =
            checked ? json::Object{{"arguments", std::move(arguments)}, {"pass", true}}
                    : json::Object{{"message", checked.error().message}, {"pass", false}};
        std::cout << json::write_compact(answer) << '\n';
    }
    return 0;
}
