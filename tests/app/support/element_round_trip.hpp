#pragma once

// What get_element answers must go back through update_element as no change:
// the whole answer, identity and facts included, passes the tool's argument
// checks as `changes`, and the update makes no step, answers `changed`
// false and leaves the same manifest.

#include <cstdint>
#include <span>
#include <utility>

#include <gtest/gtest.h>

#include <kesmo/app/assistant/tools/domain.hpp>
#include <kesmo/mcp/protocol/catalogue.hpp>
#include <kesmo/mcp/protocol/schema_check.hpp>
#include <kesmo/mcp/protocol/semantic_check.hpp>

#include "session_edits.hpp"

namespace kesmo::app::testing {

using ElementOnLayer = std::pair<std::int64_t, const char*>;

inline const json::Value& update_element_schema() {
    static const mcp::ToolCatalogue catalogue = [] {
        constexpr std::string_view names[] = {"update_element"};
        return mcp::load_tool_catalogue(names);
    }();
    return *catalogue.tools.front().find("inputSchema");
}

inline void expect_read_elements_pass_back(Session& session,
                                           std::span<const ElementOnLayer> elements) {
    const std::string opened = manifest_text(session);
    for (const auto& [id, layer] : elements) {
        SCOPED_TRACE(std::to_string(id) + " " + layer);
        json::Object ask{{"scene_id", json::Value::integer(1)},
                         {"element_id", json::Value::integer(id)},
                         {"layer", layer}};
        auto read = run_domain_tool(session, "get_element", json::Value(ask));
        ASSERT_TRUE(read) << read.error().message;
        ask.set("changes", *read);
        json::Value arguments(ask);
        auto checked = mcp::check_arguments_schema(arguments, update_element_schema(), "arguments");
        ASSERT_TRUE(checked) << checked.error().message;
        auto rules = mcp::check_tool_arguments("update_element", arguments);
        ASSERT_TRUE(rules) << rules.error().message;
        auto update = run_domain_tool(session, "update_element", arguments);
        ASSERT_TRUE(update) << update.error().message << "\n" << json::write_compact(*read);
        EXPECT_FALSE(update->find("changed")->is_true());
        EXPECT_TRUE(session.project().undo_list.empty());
        EXPECT_EQ(manifest_text(session), opened);
    }
}

} // namespace kesmo::app::testing
