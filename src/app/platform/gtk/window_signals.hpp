#pragma once

// The toplevel window's signals (main thread).

#include <gtk/gtk.h>

namespace kesmo::app::gtk {

struct WindowRecord;

// The window manager's active window is this one (_NET_ACTIVE_WINDOW).
[[nodiscard]] bool manager_active(GdkWindow* gdk);

// Tells the platform the window's events from its window and view, once
// both exist; the handlers go with the record.
void connect_window_signals(WindowRecord& window);

} // namespace kesmo::app::gtk
