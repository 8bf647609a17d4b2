#pragma once

// The tools the application serves, one entry each: the name the catalogue
// advertises, the group whose handlers run it, and the rule its arguments
// keep beyond their schema. The catalogue, the dispatcher's checks and the
// application's own rows all read this one table.

#include <span>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::mcp {

// The handler group that owns a tool.
enum class ToolGroup {
    view_and_scene,
    timeline_and_behaviour,
    document,
    file,
    resource,
    speech,
    scene_image,
};

// A rule on arguments that passed the schema check; it reads only them.
using ArgumentRule = Result<void> (*)(const json::Value& arguments);

// The rules of the tools that have one, named for what they hold. Their
// messages are those the argument check answers.
namespace argument_rules {
[[nodiscard]] Result<void> local_path(const json::Value& arguments);
[[nodiscard]] Result<void> package_path(const json::Value& arguments);
[[nodiscard]] Result<void> symbol_path(const json::Value& arguments);
[[nodiscard]] Result<void> video_path(const json::Value& arguments);
[[nodiscard]] Result<void> html_export(const json::Value& arguments);
[[nodiscard]] Result<void> changes_given(const json::Value& arguments);
[[nodiscard]] Result<void> scene_changes(const json::Value& arguments);
[[nodiscard]] Result<void> new_element(const json::Value& arguments);
[[nodiscard]] Result<void> element_changes(const json::Value& arguments);
[[nodiscard]] Result<void> element_move(const json::Value& arguments);
[[nodiscard]] Result<void> arrangement(const json::Value& arguments);
[[nodiscard]] Result<void> distinct_elements(const json::Value& arguments);
[[nodiscard]] Result<void> symbol_to_edit(const json::Value& arguments);
[[nodiscard]] Result<void> breakpoint_to_remove(const json::Value& arguments);
[[nodiscard]] Result<void> resource_source(const json::Value& arguments);
[[nodiscard]] Result<void> resource_changes(const json::Value& arguments);
[[nodiscard]] Result<void> speech_text(const json::Value& arguments);
[[nodiscard]] Result<void> view_request(const json::Value& arguments);
[[nodiscard]] Result<void> trigger_actions(const json::Value& arguments);
[[nodiscard]] Result<void> trigger_changes(const json::Value& arguments);
[[nodiscard]] Result<void> playback(const json::Value& arguments);
[[nodiscard]] Result<void> playback_changes(const json::Value& arguments);
[[nodiscard]] Result<void> listener(const json::Value& arguments);
[[nodiscard]] Result<void> new_listener(const json::Value& arguments);
[[nodiscard]] Result<void> listener_changes(const json::Value& arguments);
[[nodiscard]] Result<void> script(const json::Value& arguments);
[[nodiscard]] Result<void> script_changes(const json::Value& arguments);
} // namespace argument_rules

struct ToolEntry {
    std::string_view name;
    ToolGroup group;
    // Nothing when the schema says all.
    ArgumentRule rule = nullptr;
};

namespace tool_table_detail {

using enum ToolGroup;
namespace rule = argument_rules;

// Group after group, in the catalogue's order.
inline constexpr ToolEntry entries[] = {
    {"show_in_editor", view_and_scene, rule::view_request},
    {"get_element", view_and_scene},
    {"group_elements", view_and_scene},
    {"ungroup_elements", view_and_scene},
    {"arrange_elements", view_and_scene, rule::arrangement},
    {"move_element", view_and_scene, rule::element_move},
    {"move_elements_to_layer", view_and_scene},
    {"list_scenes", view_and_scene},
    {"list_elements", view_and_scene},
    {"get_selection", view_and_scene},
    {"list_timelines", view_and_scene},
    {"add_scene", view_and_scene},
    {"duplicate_scene", view_and_scene},
    {"update_scene", view_and_scene, rule::scene_changes},
    {"delete_scene", view_and_scene},
    {"add_element", view_and_scene, rule::new_element},
    {"duplicate_element", view_and_scene},
    {"update_element", view_and_scene, rule::element_changes},
    {"delete_element", view_and_scene},
    {"undo", view_and_scene},
    {"redo", view_and_scene},

    {"list_keyframes", timeline_and_behaviour},
    {"add_keyframe", timeline_and_behaviour},
    {"update_keyframe", timeline_and_behaviour, rule::changes_given},
    {"remove_keyframe", timeline_and_behaviour},
    {"list_preset_effects", timeline_and_behaviour},
    {"list_timeline_preset_animations", timeline_and_behaviour},
    {"add_timeline_preset_animation", timeline_and_behaviour},
    {"update_timeline_preset_animation", timeline_and_behaviour, rule::changes_given},
    {"remove_timeline_preset_animation", timeline_and_behaviour},
    {"list_timeline_playbacks", timeline_and_behaviour},
    {"add_timeline_playback", timeline_and_behaviour, rule::playback},
    {"update_timeline_playback", timeline_and_behaviour, rule::playback_changes},
    {"remove_timeline_playback", timeline_and_behaviour},
    {"add_timeline", timeline_and_behaviour},
    {"update_timeline", timeline_and_behaviour, rule::changes_given},
    {"remove_timeline", timeline_and_behaviour},
    {"list_scripts", timeline_and_behaviour},
    {"add_script", timeline_and_behaviour, rule::script},
    {"update_script", timeline_and_behaviour, rule::script_changes},
    {"remove_script", timeline_and_behaviour},
    {"list_event_listeners", timeline_and_behaviour, rule::listener},
    {"add_event_listener", timeline_and_behaviour, rule::new_listener},
    {"update_event_listener", timeline_and_behaviour, rule::listener_changes},
    {"remove_event_listener", timeline_and_behaviour, rule::listener},
    {"add_timeline_label", timeline_and_behaviour},
    {"update_timeline_label", timeline_and_behaviour, rule::changes_given},
    {"remove_timeline_label", timeline_and_behaviour},
    {"list_timeline_triggers", timeline_and_behaviour},
    {"add_timeline_trigger", timeline_and_behaviour, rule::trigger_actions},
    {"update_timeline_trigger", timeline_and_behaviour, rule::trigger_changes},
    {"remove_timeline_trigger", timeline_and_behaviour},

    {"get_project_info", document},
    {"update_project", document, rule::changes_given},
    {"add_breakpoint", document},
    {"update_breakpoint", document},
    {"remove_breakpoint", document, rule::breakpoint_to_remove},
    {"set_current_breakpoint", document},
    {"remove_layout_overrides", document, rule::distinct_elements},

    {"new_project", file},
    {"open_project", file, rule::local_path},
    {"close_project", file},
    {"save_project", file, rule::local_path},
    {"save_package", file, rule::package_path},
    {"export_html", file, rule::html_export},
    {"export_video", file, rule::video_path},
    {"get_video_export_status", file},

    {"list_resources", resource},
    {"add_resource", resource, rule::resource_source},
    {"update_resource", resource, rule::resource_changes},
    {"remove_resource", resource},
    {"export_symbol", resource, rule::symbol_path},
    {"edit_symbol", resource, rule::symbol_to_edit},
    {"end_symbol_edit", resource},
    {"create_symbol_from_elements", resource},

    {"list_speech_voices", speech},
    {"add_speech", speech, rule::speech_text},

    {"get_scene_image", scene_image},
};

} // namespace tool_table_detail

// Every tool, in the catalogue's order.
inline constexpr std::span<const ToolEntry> tool_entries{tool_table_detail::entries};

// The entry of `name`, or nullptr. In a constant expression, a name the
// table lacks is no entry to build on.
[[nodiscard]] constexpr const ToolEntry* find_tool_entry(std::string_view name) {
    for (const ToolEntry& entry : tool_entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

} // namespace kesmo::mcp
