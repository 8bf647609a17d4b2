#pragma once

// The handlers of the tool table's rows that the executor owns.

#include <kesmo/app/assistant/tool_table.hpp>

namespace kesmo::app {

// The view, behaviour and document tools on the locked session of the
// target's window (a symbol's own document included).
[[nodiscard]] mcp::ToolOutcome domain_tool(const ToolCall& call);
[[nodiscard]] mcp::ToolOutcome document_tool(const ToolCall& call);
// The value as a tool's answer: its compact text, not an error.
[[nodiscard]] mcp::ToolOutcome tool_answer(const json::Value& value);

// The file and resource tools take the session map themselves and refresh
// the windows of what they change: a symbol level left has no window to
// refresh.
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
