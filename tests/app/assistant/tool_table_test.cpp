// The assistant's tool table read against the served catalogue: every
// advertised tool has one row with a handler, in the group the catalogue
// routes it to, and no row names a tool the catalogue lacks.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/app/assistant/tools/tool_table.hpp>
#include <kesmo/mcp/protocol/catalogue.hpp>

namespace kesmo::app {
namespace {

TEST(ToolTable, OneRowWithAHandlerForEveryAdvertisedTool) {
    const mcp::ToolCatalogue catalogue = mcp::load_tool_catalogue(mcp::tool_groups());
    ASSERT_FALSE(catalogue.tools.empty());
    const auto rows = assistant_tool_rows();
    for (const json::Value& tool : catalogue.tools) {
        const json::Value* name = tool.find("name");
        ASSERT_TRUE(name != nullptr && name->is_string());
        const std::string& text = name->as_string();
        SCOPED_TRACE(text);
        EXPECT_EQ(std::ranges::count(rows, std::string_view(text), &ToolRow::name), 1);
        const ToolRow* row = find_tool_row(text);
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->handler, nullptr);
        EXPECT_EQ(std::optional(row->group), mcp::tool_group_of(text));
    }
    for (const ToolRow& row : rows) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_NE(catalogue.find(row.name), nullptr);
    }
}

TEST(ToolTable, ResourceReadsAreServedButNotAdvertised) {
    const mcp::ToolCatalogue catalogue = mcp::load_tool_catalogue(mcp::tool_groups());
    for (std::string_view name : {"get_native_scene_data", "get_native_timeline_data"}) {
        SCOPED_TRACE(std::string(name));
        const ToolRow* row = find_tool_row(name);
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->handler, nullptr);
        EXPECT_EQ(catalogue.find(name), nullptr);
    }
    EXPECT_EQ(find_tool_row("get_native_data"), nullptr);
}

} // namespace
} // namespace kesmo::app
