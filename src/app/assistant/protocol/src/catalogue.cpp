#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include <kesmo/json/embedded_json.hpp>
#include <kesmo/mcp/protocol/catalogue.hpp>

#include "embedded_catalogue.hpp"

namespace kesmo::mcp {

namespace {

// The table's names alone, as the catalogue is loaded by name.
constexpr auto entry_names = [] {
    std::array<std::string_view, tool_entries.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = tool_entries[i].name;
    return names;
}();

static_assert(
    [] {
        for (std::size_t i = 0; i < entry_names.size(); ++i)
            for (std::size_t j = i + 1; j < entry_names.size(); ++j)
                if (entry_names[i] == entry_names[j])
                    return false;
        return true;
    }(),
    "a tool is named once");

[[noreturn]] void broken_document(const char* what) {
    std::fprintf(stderr, "valid MCP snapshot: %s\n", what);
    std::abort();
}

} // namespace

const json::Value* ToolCatalogue::find(std::string_view name) const {
    for (const json::Value& tool : tools) {
        const json::Value* tool_name = tool.find("name");
        if (tool_name != nullptr && tool_name->is_string() && tool_name->as_string() == name)
            return &tool;
    }
    return nullptr;
}

std::span<const std::string_view> tool_groups() {
    return entry_names;
}

std::optional<ToolGroup> tool_group_of(std::string_view name) {
    const ToolEntry* entry = find_tool_entry(name);
    return entry != nullptr ? std::optional(entry->group) : std::nullopt;
}

ToolCatalogue load_tool_catalogue(std::span<const std::string_view> names) {
    auto document = json::parse(json::read_embedded_json(embedded::tool_catalogue_stream()));
    if (!document)
        broken_document(document.error().message.c_str());
    json::Value* tools = document->find("tools");
    json::Value* initialize = document->find("initialize");
    if (tools == nullptr || !tools->is_array() || initialize == nullptr)
        broken_document("the document needs a tools array and an initialize object");

    ToolCatalogue catalogue;
    catalogue.initialize = std::move(*initialize);
    for (json::Value& tool : tools->as_array()) {
        const json::Value* name = tool.find("name");
        if (name != nullptr && name->is_string() &&
            std::find(names.begin(), names.end(), name->as_string()) != names.end())
            catalogue.tools.push_back(std::move(tool));
    }
    return catalogue;
}

} // namespace kesmo::mcp
