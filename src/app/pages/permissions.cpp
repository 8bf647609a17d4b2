#include <kesmo/app/pages/permissions.hpp>

namespace kesmo::app {

namespace {

using sv = std::string_view;

constexpr sv editor[] = {"editor-*"};
constexpr sv editor_shell[] = {"editor-*", "shell"};
constexpr sv editor_workspace[] = {"editor-*", "workspace-*"};
constexpr sv editor_timeline_workspace[] = {"editor-*", "timeline-*", "workspace-*"};
constexpr sv editor_timeline[] = {"editor-*", "timeline-*"};
constexpr sv timeline_workspace[] = {"timeline-*", "workspace-*"};
constexpr sv editor_shell_workspace[] = {"editor-*", "shell", "workspace-*"};
constexpr sv editor_shell_timeline_workspace[] = {"editor-*", "shell", "timeline-*", "workspace-*"};
constexpr sv editor_backup_shell_workspace[] = {"editor-*", "backup-preferences", "shell",
                                                "workspace-*"};
constexpr sv editor_backup_timeline_workspace[] = {"editor-*", "backup-preferences", "timeline-*",
                                                   "workspace-*"};
constexpr sv editor_import_backup_shell[] = {"editor-*", "import-*", "backup-preferences", "shell"};
constexpr sv editor_overwrite_shell_workspace[] = {"editor-*", "overwrite-import-*", "shell",
                                                   "workspace-*"};
constexpr sv editor_toolbar[] = {"editor-*", "toolbar-*"};
constexpr sv edit_action_windows[] = {"editor-*", "backup-preferences", "import-*",   "recovery-*",
                                      "shell",    "timeline-*",         "workspace-*"};
constexpr sv menu_windows[] = {"editor-*",   "backup-preferences", "import-*",
                               "recovery-*", "overwrite-import-*", "shell",
                               "timeline-*"};
constexpr sv all_but_toolbars[] = {"editor-*", "license-agreement", "backup-preferences",
                                   "import-*", "recovery-*",        "overwrite-import-*",
                                   "shell",    "timeline-*",        "workspace-*"};
constexpr sv prompt_windows[] = {"backup-preferences", "import-*", "recovery-*"};
constexpr sv prompt_and_overwrite_windows[] = {"backup-preferences", "import-*", "recovery-*",
                                               "overwrite-import-*"};
constexpr sv shell[] = {"shell"};
constexpr sv backup[] = {"backup-preferences"};
constexpr sv agreement[] = {"license-agreement"};

constexpr sv editor_commands[] = {"acknowledge_page", "canvas_move",         "canvas_text",
                                  "close_project",    "document_tab_action", "document_tabs",
                                  "export_project",   "html_export_dialog",  "open_symbol_level",
                                  "symbol_stack",     "video_dialog"};
constexpr sv editor_shell_commands[] = {"choose_appearance", "connect_ai_agent", "create_project",
                                        "open_project",      "product_help",     "product_update",
                                        "quit_application",  "recent_projects"};
constexpr sv editor_workspace_commands[] = {
    "export_functions",      "layout_command",      "open_related_document",
    "read_canvas_clipboard", "read_text_clipboard", "related_documents",
    "resource_action",       "set_code_feature",    "speech_accounts",
    "speech_audio",          "speech_batch",        "speech_sources_for_selection",
    "speech_stop",           "speech_voices",       "workspace_window"};
constexpr sv editor_timeline_workspace_commands[] = {
    "audio_peaks",     "edit",        "editor_behavior",  "editor_info",
    "select_elements", "select_time", "timeline_finished"};
constexpr sv editor_timeline_commands[] = {"timeline_values", "toggle_timeline"};
constexpr sv timeline_workspace_commands[] = {"forward_editor_command",
                                              "open_owner_event_handlers"};
constexpr sv editor_shell_workspace_commands[] = {"save_workspace_preference",
                                                  "show_backup_preferences"};
constexpr sv window_frame_commands[] = {"window_frame"};
constexpr sv screen_color_commands[] = {"screen_color"};
constexpr sv editor_profile_commands[] = {"editor_profile"};
constexpr sv folder_commands[] = {"choose_project_folder", "new_project_location"};
constexpr sv file_prompt_commands[] = {"answer_file_prompt"};
constexpr sv toolbar_commands[] = {"toolbar_window"};
constexpr sv edit_action_commands[] = {"edit_action"};
constexpr sv menu_commands[] = {"sync_command_menu"};
constexpr sv interface_commands[] = {"interface_settings"};
constexpr sv prompt_commands[] = {"backup_preferences", "choose_recovery", "get_project_prompt",
                                  "import_package", "set_backup_preferences"};
constexpr sv fit_commands[] = {"fit_project_prompt"};
constexpr sv shell_commands[] = {"recent_project_info", "show_recent_folder", "update_recent",
                                 "welcome_preferences"};
constexpr sv voice_commands[] = {"voice_preference"};
constexpr sv agreement_commands[] = {"answer_license_agreement"};

constexpr CommandGrant grants[] = {
    {editor, editor_commands},
    {editor_shell, editor_shell_commands},
    {editor_workspace, editor_workspace_commands},
    {editor_timeline_workspace, editor_timeline_workspace_commands},
    {editor_timeline, editor_timeline_commands},
    {timeline_workspace, timeline_workspace_commands},
    {editor_shell_workspace, editor_shell_workspace_commands},
    {editor_shell_timeline_workspace, window_frame_commands},
    {editor_backup_shell_workspace, screen_color_commands},
    {editor_backup_timeline_workspace, editor_profile_commands},
    {editor_import_backup_shell, folder_commands},
    {editor_overwrite_shell_workspace, file_prompt_commands},
    {editor_toolbar, toolbar_commands},
    {edit_action_windows, edit_action_commands},
    {menu_windows, menu_commands},
    {all_but_toolbars, interface_commands},
    {prompt_windows, prompt_commands},
    {prompt_and_overwrite_windows, fit_commands},
    {shell, shell_commands},
    {backup, voice_commands},
    {agreement, agreement_commands},
};

} // namespace

std::span<const CommandGrant> command_grants() {
    return grants;
}

bool label_matches(std::string_view pattern, std::string_view label) {
    // The patterns hold at most one "*".
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos)
        return pattern == label;
    const std::string_view head = pattern.substr(0, star);
    const std::string_view tail = pattern.substr(star + 1);
    return label.size() >= head.size() + tail.size() && label.starts_with(head) &&
           label.ends_with(tail);
}

bool is_page_command(std::string_view command) {
    for (const CommandGrant& grant : grants)
        for (const std::string_view name : grant.commands)
            if (name == command)
                return true;
    return false;
}

bool command_permitted(std::string_view label, std::string_view command) {
    for (const CommandGrant& grant : grants)
        for (const std::string_view name : grant.commands)
            if (name == command) {
                for (const std::string_view pattern : grant.patterns)
                    if (label_matches(pattern, label))
                        return true;
                return false;
            }
    return false;
}

} // namespace kesmo::app
