#pragma once

// The assistant's tools, one row each: the tool's name and group as the
// protocol's table holds them (each of its entries has one row), the guards
// the executor runs before and after it, its handler, and the body the
// handler runs. The executor reads nothing else to route a call.

#include <span>
#include <string_view>

#include <kesmo/app/assistant/tools/project_tools.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/mcp/protocol/dispatch.hpp>
#include <kesmo/mcp/protocol/tools.hpp>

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

// A tool's body on the target's locked session. `name` is its row's: a body
// that serves a family passes it to the operation it runs.
using SessionTool = Result<json::Value> (*)(Session& session, std::string_view name,
                                            const json::Value& arguments);
// A tool's body on the target's document; it takes the session map itself.
using TargetTool = Result<json::Value> (*)(App& app, const TargetDocument& target,
                                           std::string_view name, const json::Value& arguments);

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
    // Refused on a project open only to look at.
    bool refused_for_inspection = false;
};

struct ToolRow {
    std::string_view name;
    mcp::ToolGroup group;
    ToolGuards guards;
    ToolHandler handler;
    // The body the handler runs on the locked session, for the rows that
    // have one.
    SessionTool session = nullptr;
    // Or the body it runs on the target's document.
    TargetTool on_target = nullptr;
};

// The advertised tools, in the catalogue's group order.
[[nodiscard]] std::span<const ToolRow> assistant_tool_rows();

// The row of `name` among the advertised tools and the resource reads
// (native scene and timeline data), or nullptr.
[[nodiscard]] const ToolRow* find_tool_row(std::string_view name);

// The row's session body on the locked session, after the inspection
// refusal it declares ("This project is open for inspection").
[[nodiscard]] Result<json::Value> run_session_row(Session& session, const ToolRow& row,
                                                  const json::Value& arguments);

} // namespace kesmo::app
