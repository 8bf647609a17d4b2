#include <kesmo/mcp/protocol/snapshot.hpp>
#include <kesmo/project/storage/settings_json.hpp>

namespace kesmo::mcp {

json::Value mcp_snapshot(const ToolCatalogue& catalogue) {
    return json::Object{{"initialize", catalogue.initialize}, {"tools", catalogue.tools}};
}

Result<void> write_mcp_snapshot(const std::filesystem::path& path) {
    return project::write_settings_json(path, mcp_snapshot(load_tool_catalogue(tool_groups())));
}

} // namespace kesmo::mcp
