#include <algorithm>

#include <kesmo/app/assistant/tools/tool_handlers.hpp>
#include <kesmo/app/assistant/tools/tool_table.hpp>

namespace kesmo::app {

namespace {

using mcp::ToolGroup;

// A read of the target's project.
constexpr ToolGuards reads{};
// A change the executor shows in the editor and the document's windows.
constexpr ToolGuards edits{.refreshes_after = true};
// The file and resource tools refresh the windows of what they change.
constexpr ToolGuards refreshes_itself{};
// Tools that run with no project open.
constexpr ToolGuards no_project{.needs_project = false, .settles_pending_edits = false};
// Pending edits land after the synthesis, just before the speech is added.
constexpr ToolGuards speech_edit{.settles_pending_edits = false};

constexpr ToolGuards placing(ToolGuards guards) {
    guards.checks_placed_symbol = true;
    return guards;
}

constexpr ToolGuards owner_facts(ToolGuards guards) {
    guards.describes_owner = true;
    return guards;
}

constexpr ToolRow view(std::string_view name, ToolGuards guards) {
    return {name, ToolGroup::view_and_scene, guards, domain_tool};
}

// The behaviour tools run as the pages' operations of the same names.
constexpr ToolRow behaviour(std::string_view name, ToolGuards guards) {
    return {name, ToolGroup::timeline_and_behaviour, guards, domain_tool};
}

constexpr ToolRow document(std::string_view name, ToolGuards guards) {
    return {name, ToolGroup::document, guards, document_tool};
}

constexpr ToolRow file(std::string_view name, ToolGuards guards, ToolHandler handler) {
    return {name, ToolGroup::file, guards, handler};
}

constexpr ToolRow resource(std::string_view name) {
    return {name, ToolGroup::resource, refreshes_itself, resource_tool};
}

constexpr ToolRow rows[] = {
    view("show_in_editor", edits),
    view("get_element", reads),
    view("group_elements", edits),
    view("ungroup_elements", edits),
    view("arrange_elements", edits),
    view("move_element", edits),
    view("move_elements_to_layer", edits),
    view("list_scenes", reads),
    view("list_elements", reads),
    view("get_selection", reads),
    view("list_timelines", reads),
    view("add_scene", edits),
    view("duplicate_scene", edits),
    view("update_scene", edits),
    view("delete_scene", edits),
    view("add_element", placing(edits)),
    view("duplicate_element", edits),
    view("update_element", placing(edits)),
    view("delete_element", edits),
    view("undo", edits),
    view("redo", edits),

    behaviour("list_keyframes", reads),
    behaviour("add_keyframe", edits),
    behaviour("update_keyframe", edits),
    behaviour("remove_keyframe", edits),
    behaviour("list_preset_effects", reads),
    behaviour("list_timeline_preset_animations", reads),
    behaviour("add_timeline_preset_animation", edits),
    behaviour("update_timeline_preset_animation", edits),
    behaviour("remove_timeline_preset_animation", edits),
    behaviour("list_timeline_playbacks", reads),
    behaviour("add_timeline_playback", edits),
    behaviour("update_timeline_playback", edits),
    behaviour("remove_timeline_playback", edits),
    behaviour("add_timeline", edits),
    behaviour("update_timeline", edits),
    behaviour("remove_timeline", edits),
    behaviour("list_scripts", reads),
    behaviour("add_script", edits),
    behaviour("update_script", edits),
    behaviour("remove_script", edits),
    behaviour("list_event_listeners", reads),
    behaviour("add_event_listener", edits),
    behaviour("update_event_listener", edits),
    behaviour("remove_event_listener", edits),
    behaviour("add_timeline_label", edits),
    behaviour("update_timeline_label", edits),
    behaviour("remove_timeline_label", edits),
    behaviour("list_timeline_triggers", reads),
    behaviour("add_timeline_trigger", edits),
    behaviour("update_timeline_trigger", edits),
    behaviour("remove_timeline_trigger", edits),

    document("get_project_info", owner_facts(reads)),
    document("update_project", owner_facts(edits)),
    document("add_breakpoint", edits),
    document("update_breakpoint", edits),
    document("remove_breakpoint", edits),
    document("set_current_breakpoint", edits),
    document("remove_layout_overrides", edits),

    file("new_project", no_project, new_project_tool),
    file("open_project", no_project, open_project_tool),
    file("close_project", refreshes_itself, file_tool<file_close_project>),
    file("save_project", refreshes_itself, file_tool<file_save_project>),
    file("save_package", refreshes_itself, file_tool<file_save_package>),
    file("export_html", refreshes_itself, file_tool<file_export_html>),
    // Its handler comes with the video export.
    file("export_video", no_project, not_built_tool),
    // Answered through a dialog and beside a running export.
    file("get_video_export_status",
         {.refuses_while_busy = false, .needs_project = false, .settles_pending_edits = false},
         export_status_tool),

    resource("list_resources"),
    resource("add_resource"),
    resource("update_resource"),
    resource("remove_resource"),
    resource("export_symbol"),
    resource("edit_symbol"),
    resource("end_symbol_edit"),
    resource("create_symbol_from_elements"),

    {"list_speech_voices", ToolGroup::speech, no_project, speech_voices_tool},
    {"add_speech", ToolGroup::speech, speech_edit, add_speech_tool},

    // Its handler comes with the scene image.
    {"get_scene_image", ToolGroup::scene_image, no_project, not_built_tool},
};

// The reads behind the scene resources: served to the resource methods,
// never advertised.
constexpr ToolRow resource_reads[] = {
    {"get_native_scene_data", ToolGroup::view_and_scene, reads, native_scene_tool},
    {"get_native_timeline_data", ToolGroup::view_and_scene, reads, native_timelines_tool},
};

// What the executor does after the guards needs the target they found.
constexpr bool guards_hold(std::span<const ToolRow> table) {
    for (const ToolRow& row : table)
        if (!row.guards.needs_project &&
            (row.guards.settles_pending_edits || row.guards.refreshes_after))
            return false;
    return true;
}
static_assert(guards_hold(rows) && guards_hold(resource_reads));

const ToolRow* row_in(std::span<const ToolRow> table, std::string_view name) {
    const auto found = std::ranges::find(table, name, &ToolRow::name);
    return found != table.end() ? &*found : nullptr;
}

} // namespace

std::span<const ToolRow> assistant_tool_rows() {
    return rows;
}

const ToolRow* find_tool_row(std::string_view name) {
    const ToolRow* row = row_in(rows, name);
    return row != nullptr ? row : row_in(resource_reads, name);
}

} // namespace kesmo::app
