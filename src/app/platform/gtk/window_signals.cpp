// The toplevel window's signals, told to the platform as window events:
// the close button, focus, moves (those the window manager makes too),
// sizes, states, and the pointer over a window that never takes the focus.

#include "window_signals.hpp"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include "gtk_platform.hpp"
#include "window_record.hpp"

namespace kesmo::app::gtk {

// The window manager's active window is this one (_NET_ACTIVE_WINDOW).
bool manager_active(GdkWindow* gdk) {
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk))
        return false;
    GdkDisplay* display = gdk_window_get_display(gdk);
    GdkWindow* root = gdk_screen_get_root_window(gdk_window_get_screen(gdk));
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(display);
    const int status =
        XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(root),
                           gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW"), 0,
                           1, False, XA_WINDOW, &type, &format, &count, &left, &data);
    gdk_x11_display_error_trap_pop_ignored(display);
    bool active = false;
    if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
        active = *reinterpret_cast<const unsigned long*>(data) == GDK_WINDOW_XID(gdk);
    if (data != nullptr)
        XFree(data);
    return active;
}

namespace {

gboolean on_delete_event(GtkWidget*, GdkEvent*, WindowRecord* window) {
    window->platform->close_requested(window->label);
    return TRUE; // the window goes once nobody kept it
}

// A move by the window manager: the window hears of it once it is over (a
// single configure event), and GTK reports it unfocused meanwhile, as the
// manager holds the keyboard. Its root origin is read until the manager
// lets the keyboard go, and each change told as a move.
gboolean follow_manager_move(gpointer data) {
    auto* window = static_cast<WindowRecord*>(data);
    GdkWindow* gdk = gtk_widget_get_window(window->window);
    if (window->destroying || gtk_window_is_active(GTK_WINDOW(window->window)) ||
        !gtk_widget_get_mapped(window->window) || !manager_active(gdk)) {
        window->move_follower = 0;
        return G_SOURCE_REMOVE;
    }
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    if (window->configured && (x != window->x || y != window->y)) {
        window->x = x;
        window->y = y;
        window->platform->window_event(window->label, WindowEvent{WindowEventKind::moved});
    }
    return G_SOURCE_CONTINUE;
}

void on_active_changed(GObject*, GParamSpec*, WindowRecord* window) {
    const bool active = gtk_window_is_active(GTK_WINDOW(window->window));
    if (!active && window->move_follower == 0 && gtk_widget_get_mapped(window->window) &&
        manager_active(gtk_widget_get_window(window->window)))
        window->move_follower = g_timeout_add(30, follow_manager_move, window);
    window->platform->window_event(
        window->label, WindowEvent{active ? WindowEventKind::focused : WindowEventKind::unfocused});
}

void configured_at(WindowRecord* window, gint x, gint y) {
    const bool moved = !window->configured || x != window->x || y != window->y;
    window->configured = true;
    window->x = x;
    window->y = y;
    if (moved)
        window->platform->window_event(window->label, WindowEvent{WindowEventKind::moved});
}

// Until the server has mapped a window the manager has not placed it, and a
// configure event can carry the screen's corner: the window's place is told
// from its map on.
gboolean on_configure(GtkWidget*, GdkEventConfigure* event, WindowRecord* window) {
    if (window->mapped)
        configured_at(window, event->x, event->y);
    return FALSE;
}

gboolean on_map(GtkWidget* widget, GdkEvent*, WindowRecord* window) {
    window->mapped = true;
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    configured_at(window, x, y);
    return FALSE;
}

gboolean on_unmap(GtkWidget*, GdkEvent*, WindowRecord* window) {
    window->mapped = false;
    return FALSE;
}

// A resize is told once the view has its new size: at the configure event
// the content size read back is still the old one, and a reading taken then
// would record it.
void on_view_allocated(GtkWidget*, GdkRectangle* allocation, WindowRecord* window) {
    if (allocation->width == window->width && allocation->height == window->height)
        return;
    window->width = allocation->width;
    window->height = allocation->height;
    window->platform->window_event(window->label, WindowEvent{WindowEventKind::resized});
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, WindowRecord* window) {
    const GdkWindowState state = event->new_window_state;
    window->minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    window->maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    window->fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if ((event->changed_mask & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED |
                                GDK_WINDOW_STATE_FULLSCREEN)) != 0)
        window->platform->window_event(window->label, WindowEvent{WindowEventKind::state_changed});
    return FALSE;
}

// The page of a window that never has the focus hears the pointer from
// here; the event still goes on to the web view.
gboolean on_view_motion(GtkWidget*, GdkEventMotion* event, WindowRecord* window) {
    const std::string script = "window.kesmoToolbarWindow?.hover(" + json::number_text(event->x) +
                               "," + json::number_text(event->y) + ")";
    webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return FALSE;
}

gboolean on_view_left(GtkWidget*, GdkEventCrossing*, WindowRecord* window) {
    webkit_web_view_evaluate_javascript(window->view, "window.kesmoToolbarWindow?.hover()", -1,
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return FALSE;
}

} // namespace

void connect_window_signals(WindowRecord& window) {
    if (window.spec.reports_hover) {
        gtk_widget_add_events(GTK_WIDGET(window.view),
                              GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK);
        g_signal_connect(window.view, "motion-notify-event", G_CALLBACK(on_view_motion), &window);
        g_signal_connect(window.view, "leave-notify-event", G_CALLBACK(on_view_left), &window);
    }
    g_signal_connect(window.window, "delete-event", G_CALLBACK(on_delete_event), &window);
    g_signal_connect(window.window, "notify::is-active", G_CALLBACK(on_active_changed), &window);
    g_signal_connect(window.window, "configure-event", G_CALLBACK(on_configure), &window);
    g_signal_connect(window.window, "map-event", G_CALLBACK(on_map), &window);
    g_signal_connect(window.window, "unmap-event", G_CALLBACK(on_unmap), &window);
    g_signal_connect(window.view, "size-allocate", G_CALLBACK(on_view_allocated), &window);
    g_signal_connect(window.window, "window-state-event", G_CALLBACK(on_window_state), &window);
}

} // namespace kesmo::app::gtk
