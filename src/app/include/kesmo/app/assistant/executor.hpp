#pragma once

// The executor of assistant tool calls: runs the guards the tool's row
// declares (a busy or blocked application, the document the user used
// last, pending edits, a refresh after the change) around the row's
// handler (tools/tool_table.hpp). The resource methods read tools' answers.

#include <expected>
#include <string_view>

#include <kesmo/app/assistant/tools/tool_table.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/mcp/protocol/dispatch.hpp>

namespace kesmo::app {

inline constexpr std::string_view no_project_text =
    "No project is open: the tool needs one. Call open_project or new_project, or ask the user "
    "which project to open.";

class McpExecutor final : public mcp::Application {
public:
    explicit McpExecutor(App& app) : m_app(app) {}

    mcp::ToolOutcome execute_tool(std::string_view name, const json::Value& arguments) override;
    json::Value list_resources() override;
    json::Value resource_templates() override;
    std::expected<json::Value, mcp::RpcError> read_resource(const json::Value& params) override;

private:
    App& m_app;
};

// {resources}: the four fixed entries, then three per scene of list_scenes.
[[nodiscard]] json::Value list_mcp_resources(mcp::Application& application);
[[nodiscard]] json::Value mcp_resource_templates();
[[nodiscard]] std::expected<json::Value, mcp::RpcError>
read_mcp_resource(mcp::Application& application, const json::Value& params);

} // namespace kesmo::app
