#pragma once

// The executor of assistant tool calls: guards against a busy or blocked
// application, picks the document the user used last, and hands the call
// to the group that owns the tool. The resource methods read tools' answers.

#include <expected>
#include <string_view>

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

// The video export job's state; "idle" while no export was started.
[[nodiscard]] json::Value video_export_status(App& app);

// Whether a dialog blocks the shell window or a document window.
[[nodiscard]] bool dialog_open(App& app);

// {resources}: the four fixed entries, then three per scene of list_scenes.
[[nodiscard]] json::Value list_mcp_resources(mcp::Application& application);
[[nodiscard]] json::Value mcp_resource_templates();
[[nodiscard]] std::expected<json::Value, mcp::RpcError>
read_mcp_resource(mcp::Application& application, const json::Value& params);

} // namespace kesmo::app
