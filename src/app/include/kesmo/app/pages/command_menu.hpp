#pragma once

// The pages' command menu: sync_command_menu turns the focused page's
// description into the application's menu, a chosen entry runs in the page
// that built it (or, with no such page focused, as an edit action on the
// focused field), and forward_editor_command runs a command of a floating
// window in its document window.

#include <string>
#include <string_view>

#include <kesmo/app/pages/dispatch.hpp>
#include <kesmo/app/platform/command_menu.hpp>

namespace kesmo::app {

// Appends the entries of one item list; "Invalid command menu" at a sixth
// level or beyond 200 items, or for an unknown predefined entry, "Invalid
// command ID" for an id of other characters than letters, digits, "-" and
// "_".
[[nodiscard]] Result<void> build_command_menu_items(std::vector<CommandMenuEntry>& parent,
                                                    std::string_view window,
                                                    const json::Value& items, bool app_menu,
                                                    int depth);

// "Shift+Meta+?" in GTK's notation: "<Shift><Super>slash".
[[nodiscard]] std::string menu_accelerator(std::string_view shortcut);

// A label shown as written.
[[nodiscard]] std::string menu_title(std::string_view label);

[[nodiscard]] Result<json::Value> sync_command_menu_body(CommandCall& call);
[[nodiscard]] Result<json::Value> forward_editor_command_body(CommandCall& call);

// A chosen entry, by its id.
void run_native_menu_command(App& app, std::string_view id);

} // namespace kesmo::app
