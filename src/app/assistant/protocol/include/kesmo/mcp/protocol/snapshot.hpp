#pragma once

// The offline snapshot of the catalogue that the stdio bridge serves while
// the application is not running.

#include <filesystem>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/mcp/protocol/catalogue.hpp>

namespace kesmo::mcp {

// {initialize, tools}: the catalogue's `initialize` object and tool array.
[[nodiscard]] json::Value mcp_snapshot(const ToolCatalogue& catalogue);

// Writes the snapshot of the catalogue of every routed tool to `path` with
// write_settings_json, whose failures it returns.
[[nodiscard]] Result<void> write_mcp_snapshot(const std::filesystem::path& path);

} // namespace kesmo::mcp
