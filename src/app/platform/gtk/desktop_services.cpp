// The desktop's services: the pasteboard, the menus and the appearance, the
// default applications, and the window list for the test seam.

#include <gdk/gdkx.h>

#include "command_menu.hpp"
#include "gtk_platform.hpp"
#include "main_calls.hpp"
#include "pasteboard.hpp"
#include "window_record.hpp"

namespace kesmo::app::gtk {

Result<std::optional<std::string>> GtkPlatform::pasteboard_read(const std::string& type) const {
    return on_main<std::optional<std::string>>([&] { return read_clipboard(type); });
}

void GtkPlatform::pasteboard_write(const std::string& type, std::string data) {
    run_on_main([&] { write_clipboard(type, std::move(data)); });
}

void GtkPlatform::set_command_menu(CommandMenu menu) {
    run_on_main([&] {
        install_command_menu(m_application, menu, [this](const std::string& id) {
            std::function<void(const std::string&)> handler;
            {
                std::lock_guard lock(m_handler_mutex);
                handler = m_menu_handler;
            }
            if (handler)
                handler(id);
        });
    });
}

void GtkPlatform::set_menu_handler(std::function<void(const std::string& id)> handler) {
    std::lock_guard lock(m_handler_mutex);
    m_menu_handler = std::move(handler);
}

void GtkPlatform::set_dark_appearance(bool dark) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 dark ? TRUE : FALSE, nullptr);
}

void GtkPlatform::send_edit_action(std::string_view action) {
    run_on_main([&] { send_focused_edit_action(m_application, action); });
}

bool GtkPlatform::choose_menu_entry(const std::string& id) {
    bool found = false;
    run_on_main([&] { found = activate_command_menu_entry(m_application, id); });
    return found;
}

std::uint64_t GtkPlatform::pasteboard_change_count() const {
    // Raised by every change of the clipboard's owner, ours included.
    return gtk::pasteboard_change_count();
}

PasteboardOffer GtkPlatform::pasteboard_offer() const {
    return gtk::clipboard_offer();
}

Clock& GtkPlatform::clock() {
    return steady_clock();
}

Result<std::string> GtkPlatform::web_view_version() const {
    return std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

namespace {

// xdg-open picks the user's default application for an address or a file;
// glib reaps the child, so nothing waits for it.
Result<void> start_xdg_open(const std::string& target) {
    char program[] = "xdg-open";
    std::string argument = target;
    char* argv[] = {program, argument.data(), nullptr};
    GError* error = nullptr;
    if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      &error))
        return {};
    std::string message = error != nullptr ? error->message : "xdg-open could not start";
    g_clear_error(&error);
    return fail(message);
}

} // namespace

Result<void> GtkPlatform::open_in_browser(const std::string& url) {
    if (!start_xdg_open(url))
        return fail("browser not found");
    return {};
}

Result<void> GtkPlatform::open_with_default_application(const std::string& path) {
    return start_xdg_open(path);
}

std::vector<GtkPlatform::WindowInfo> GtkPlatform::window_infos() const {
    std::vector<WindowInfo> infos;
    for (const std::string& label : window_labels()) {
        WindowRecord* window = find(label);
        if (window == nullptr)
            continue;
        WindowInfo info;
        info.label = label;
        const char* uri = webkit_web_view_get_uri(window->view);
        info.url = uri != nullptr ? uri : "";
        const char* title = gtk_window_get_title(GTK_WINDOW(window->window));
        info.title = title != nullptr ? title : "";
        info.visible = gtk_widget_get_visible(window->window) != FALSE;
        info.focused = gtk_window_is_active(GTK_WINDOW(window->window)) != FALSE;
        if (GdkWindow* gdk = gtk_widget_get_window(window->window); gdk && GDK_IS_X11_WINDOW(gdk))
            info.xid = gdk_x11_window_get_xid(gdk);
        info.first_paint = window->first_paint;
        infos.push_back(std::move(info));
    }
    return infos;
}

void GtkPlatform::navigation_refused(const std::string& label, const std::string& url) {
    if (m_test_control)
        m_refused.emplace_back(label, url);
}

WebKitWebView* GtkPlatform::web_view(const std::string& label) const {
    WindowRecord* window = find(label);
    return window != nullptr ? window->view : nullptr;
}

} // namespace kesmo::app::gtk
