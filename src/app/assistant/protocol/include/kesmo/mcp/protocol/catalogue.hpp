#pragma once

// The tool catalogue: the application's self-description to assistant
// clients, answered to `initialize` and `tools/list`, kept to the tools of
// the one table (tools.hpp).

#include <optional>
#include <span>
#include <string_view>

#include <kesmo/json/json.hpp>
#include <kesmo/mcp/protocol/tools.hpp>

namespace kesmo::mcp {

// The catalogue as served. Built once and read only afterwards.
struct ToolCatalogue {
    // The object answered to `initialize`.
    json::Value initialize;
    // The tool entries ({annotations, description, inputSchema, name}), in
    // the order of the built-in document: family after family.
    json::Array tools;

    // The first entry whose `name` is `name`, or nullptr.
    [[nodiscard]] const json::Value* find(std::string_view name) const;
};

// The 78 tool names the executor routes, group after group.
[[nodiscard]] std::span<const std::string_view> tool_groups();

// The group of a routed tool name; nothing for any other name.
[[nodiscard]] std::optional<ToolGroup> tool_group_of(std::string_view name);

// Reads the built-in document and keeps, in document order, the tools whose
// names are in `names`. The document is part of the program: one that does
// not read stops the process with "valid MCP snapshot".
[[nodiscard]] ToolCatalogue load_tool_catalogue(std::span<const std::string_view> names);

} // namespace kesmo::mcp
