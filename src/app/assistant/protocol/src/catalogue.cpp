#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include <kesmo/json/embedded_json.hpp>
#include <kesmo/mcp/protocol/catalogue.hpp>

#include "embedded_catalogue.hpp"

namespace kesmo::mcp {

namespace {

using namespace std::string_view_literals;

struct GroupRow {
    ToolGroup group;
    std::size_t count;
};

// The routing table: names in group order, with the size of each group.
constexpr std::array routed_names = {
    // view and scene
    "show_in_editor"sv,
    "get_element"sv,
    "group_elements"sv,
    "ungroup_elements"sv,
    "arrange_elements"sv,
    "move_element"sv,
    "move_elements_to_layer"sv,
    "list_scenes"sv,
    "list_elements"sv,
    "get_selection"sv,
    "list_timelines"sv,
    "add_scene"sv,
    "duplicate_scene"sv,
    "update_scene"sv,
    "delete_scene"sv,
    "add_element"sv,
    "duplicate_element"sv,
    "update_element"sv,
    "delete_element"sv,
    "undo"sv,
    "redo"sv,
    // timeline and behaviour
    "list_keyframes"sv,
    "add_keyframe"sv,
    "update_keyframe"sv,
    "remove_keyframe"sv,
    "list_preset_effects"sv,
    "list_timeline_preset_animations"sv,
    "add_timeline_preset_animation"sv,
    "update_timeline_preset_animation"sv,
    "remove_timeline_preset_animation"sv,
    "list_timeline_playbacks"sv,
    "add_timeline_playback"sv,
    "update_timeline_playback"sv,
    "remove_timeline_playback"sv,
    "add_timeline"sv,
    "update_timeline"sv,
    "remove_timeline"sv,
    "list_scripts"sv,
    "add_script"sv,
    "update_script"sv,
    "remove_script"sv,
    "list_event_listeners"sv,
    "add_event_listener"sv,
    "update_event_listener"sv,
    "remove_event_listener"sv,
    "add_timeline_label"sv,
    "update_timeline_label"sv,
    "remove_timeline_label"sv,
    "list_timeline_triggers"sv,
    "add_timeline_trigger"sv,
    "update_timeline_trigger"sv,
    "remove_timeline_trigger"sv,
    // document
    "get_project_info"sv,
    "update_project"sv,
    "add_breakpoint"sv,
    "update_breakpoint"sv,
    "remove_breakpoint"sv,
    "set_current_breakpoint"sv,
    "remove_layout_overrides"sv,
    // file
    "new_project"sv,
    "open_project"sv,
    "close_project"sv,
    "save_project"sv,
    "save_package"sv,
    "export_html"sv,
    "export_video"sv,
    "get_video_export_status"sv,
    // resource
    "list_resources"sv,
    "add_resource"sv,
    "update_resource"sv,
    "remove_resource"sv,
    "export_symbol"sv,
    "edit_symbol"sv,
    "end_symbol_edit"sv,
    "create_symbol_from_elements"sv,
    // speech
    "list_speech_voices"sv,
    "add_speech"sv,
    // scene image
    "get_scene_image"sv,
};

constexpr std::array group_rows = {
    GroupRow{ToolGroup::view_and_scene, 21}, GroupRow{ToolGroup::timeline_and_behaviour, 31},
    GroupRow{ToolGroup::document, 7},        GroupRow{ToolGroup::file, 8},
    GroupRow{ToolGroup::resource, 8},        GroupRow{ToolGroup::speech, 2},
    GroupRow{ToolGroup::scene_image, 1},
};

static_assert([] {
    std::size_t total = 0;
    for (const GroupRow& row : group_rows)
        total += row.count;
    return total == routed_names.size();
}());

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
    return routed_names;
}

std::optional<ToolGroup> tool_group_of(std::string_view name) {
    const auto found = std::find(routed_names.begin(), routed_names.end(), name);
    if (found == routed_names.end())
        return std::nullopt;
    auto index = static_cast<std::size_t>(found - routed_names.begin());
    for (const GroupRow& row : group_rows) {
        if (index < row.count)
            return row.group;
        index -= row.count;
    }
    return std::nullopt;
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
