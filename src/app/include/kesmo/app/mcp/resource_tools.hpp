#pragma once

// The resource and symbol tools, shared by the assistant and the resources
// pane: argument checks before any lock, the owner document's working copy,
// and list_resources over it.

#include <string_view>

#include <kesmo/app/mcp/project_tools.hpp>

namespace kesmo::app {

// `window` is the calling window's label and `target` its route. Messages:
// "Give resource_id or element_id", "An element requires scene_id", "The
// symbol filename must end in .kesmosym", "Missing changes", "Give only one
// replacement source", "Invalid resource URL", "Editor closed", "Editor is
// closing", the route's text; "Unknown resource operation" for the tools
// whose bodies are not built.
[[nodiscard]] Result<json::Value> run_resource_tool(App& app, const TargetDocument& target,
                                                    std::string_view name,
                                                    const json::Value& arguments);

} // namespace kesmo::app
