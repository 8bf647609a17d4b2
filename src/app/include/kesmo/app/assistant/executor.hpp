#pragma once

// The executor of assistant tool calls: runs the guards the tool's row
// declares (a busy or blocked application, the document the user used
// last, pending edits, a refresh after the change) around the row's
// handler. The resource methods read tools' answers.

#include <expected>
#include <string_view>

#include <kesmo/app/assistant/tool_table.hpp>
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

// The value as a tool's answer: its compact text, not an error.
[[nodiscard]] mcp::ToolOutcome tool_answer(const json::Value& value);

// The handlers of the tool table's rows that the executor owns. The view,
// behaviour and document tools run on the locked session of the target's
// window (a symbol's own document included); the file and resource tools
// take the session map themselves and refresh the windows of what they
// change, as a symbol level left has no window to refresh.
[[nodiscard]] mcp::ToolOutcome domain_tool(const ToolCall& call);
[[nodiscard]] mcp::ToolOutcome document_tool(const ToolCall& call);
template <FileTool run>
[[nodiscard]] mcp::ToolOutcome file_tool(const ToolCall& call) {
    return tool_answer(KESMO_TRY(run(call.app, *call.target, call.arguments)));
}
[[nodiscard]] mcp::ToolOutcome resource_tool(const ToolCall& call);
// The scene, or its timelines, as the manifest holds them now.
[[nodiscard]] mcp::ToolOutcome native_scene_tool(const ToolCall& call);
[[nodiscard]] mcp::ToolOutcome native_timelines_tool(const ToolCall& call);
// "<tool> is not available yet".
[[nodiscard]] mcp::ToolOutcome not_built_tool(const ToolCall& call);
[[nodiscard]] mcp::ToolOutcome export_status_tool(const ToolCall& call);
[[nodiscard]] mcp::ToolOutcome new_project_tool(const ToolCall& call);
[[nodiscard]] mcp::ToolOutcome open_project_tool(const ToolCall& call);
[[nodiscard]] mcp::ToolOutcome speech_voices_tool(const ToolCall& call);
[[nodiscard]] mcp::ToolOutcome add_speech_tool(const ToolCall& call);

} // namespace kesmo::app
