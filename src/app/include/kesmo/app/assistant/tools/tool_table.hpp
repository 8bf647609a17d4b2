#pragma once

// The assistant's tools, one row each: the group that owns the tool, the
// guards the executor runs before and after it, and its handler. The
// executor reads nothing else to route a call.

#include <span>
#include <string_view>

#include <kesmo/app/assistant/tools/project_tools.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/mcp/protocol/catalogue.hpp>
#include <kesmo/mcp/protocol/dispatch.hpp>

namespace kesmo::app {

struct ToolRow;

// One call as its handler sees it; `target` is set for the rows that need
// an open project.
struct ToolCall {
    App& app;
    const ToolRow& row;
    const json::Value& arguments;
    const TargetDocument* target = nullptr;
};

using ToolHandler = mcp::ToolOutcome (*)(const ToolCall& call);

struct ToolGuards {
    // Refused while a video export runs, and while a dialog blocks a window.
    bool refuses_while_busy = true;
    // Acts on the document the user used last: refused when none is open.
    bool needs_project = true;
    // Whatever the user is typing lands before the handler reads the project.
    bool settles_pending_edits = true;
    // The editor and the document's windows are refreshed after the change.
    bool refreshes_after = false;
    // In a symbol's own document, the placed resource may not hold that symbol.
    bool checks_placed_symbol = false;
    // A symbol's window answers with its owner's project facts.
    bool describes_owner = false;
};

struct ToolRow {
    std::string_view name;
    mcp::ToolGroup group;
    ToolGuards guards;
    ToolHandler handler;
};

// The advertised tools, in the catalogue's group order.
[[nodiscard]] std::span<const ToolRow> assistant_tool_rows();

// The row of `name` among the advertised tools and the resource reads
// (native scene and timeline data), or nullptr.
[[nodiscard]] const ToolRow* find_tool_row(std::string_view name);

} // namespace kesmo::app
