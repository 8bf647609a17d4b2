#pragma once

// The application's menu bar as a GMenu of app actions. Desktops with a
// global menu show it; our windows draw their own menus in their pages.

#include <functional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include <kesmo/app/platform/command_menu.hpp>

namespace kesmo::app::gtk {

// Main thread only. Each command entry gets an action "app.kesmo-item-<n>"
// that hands its id to `chosen`; the window entries act on the focused window.
void install_command_menu(GtkApplication* application, const CommandMenu& menu,
                          std::function<void(const std::string&)> chosen);

// Activates the entry whose id is `id`, as a click would; false when the
// installed menu has none.
bool activate_command_menu_entry(GtkApplication* application, std::string_view id);

// The standard edit action on the focused widget of the active window: the
// web view's editing command, or a text field's clipboard signal.
void send_focused_edit_action(GtkApplication* application, std::string_view action);

} // namespace kesmo::app::gtk
