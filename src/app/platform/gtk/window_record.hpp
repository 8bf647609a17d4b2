#pragma once

// One window of the GTK platform, touched on the main thread only.

#include <cstdint>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <kesmo/app/platform/platform.hpp>

namespace kesmo::app::gtk {

class GtkPlatform;

struct WindowRecord {
    GtkPlatform* platform = nullptr;
    std::string label;
    WindowSpec spec;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* manager = nullptr;
    std::string key; // the bridge's, for this view's life
    WindowEventHandler handler;
    bool minimized = false;
    std::uint64_t load_serial = 0; // loads started so far
    bool destroying = false;
    // The last configure event, to tell moves from resizes.
    bool configured = false;
    gint x = 0;
    gint y = 0;
    gint width = 0;
    gint height = 0;
};

} // namespace kesmo::app::gtk
