#pragma once

// One window of the GTK platform, touched on the main thread only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <kesmo/app/platform/platform.hpp>

namespace kesmo::app::gtk {

class GtkPlatform;

struct WindowRecord {
    WindowRecord() = default;
    WindowRecord(const WindowRecord&) = delete;
    WindowRecord& operator=(const WindowRecord&) = delete;
    ~WindowRecord() {
        if (move_follower != 0)
            g_source_remove(move_follower);
    }

    GtkPlatform* platform = nullptr;
    std::string label;
    WindowSpec spec;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* manager = nullptr;
    std::string key; // the bridge's, for this view's life
    WindowEventHandler handler;
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    std::uint64_t load_serial = 0; // loads started so far
    // The first frame drawn after the first page finished loading, on the
    // monotonic clock (for the test seam's start-up figures).
    bool page_finished = false;
    std::optional<std::chrono::nanoseconds> first_paint;
    bool destroying = false;
    // The last configure event's position and the view's last size, to
    // tell moves from resizes.
    bool configured = false;
    // The server has mapped the window, so the manager has placed it.
    bool mapped = false;
    gint x = 0;
    gint y = 0;
    gint width = 0;
    gint height = 0;
    // Follows the frame while the window manager moves the window: it tells
    // the window of the move only once the move is over.
    guint move_follower = 0;
    // A drag of files from another program over the view, which WebKit never
    // sees: its list is asked for on entering and at the drop, answered in
    // that order (true: the drop's). A leave waits for the main queue, as
    // GTK sends one just before every drop.
    GdkDragContext* file_drag = nullptr; // a reference, compared only
    std::deque<bool> drag_requests;
    bool drag_entered = false;
    bool drag_leaving = false;
};

} // namespace kesmo::app::gtk
