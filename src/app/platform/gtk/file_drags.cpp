// Drags of files from other programs over a web view, which WebKit never
// sees: told to the platform as the window's drag and drop events.

#include "file_drags.hpp"

#include <algorithm>

#include <kesmo/app/platform/dropped_files.hpp>

#include "gtk_platform.hpp"
#include "window_record.hpp"

namespace kesmo::app::gtk {

namespace {

constexpr const char* uri_list_type = "text/uri-list";

// Drags within the application, and drags of anything but files, stay
// WebKit's.
bool is_file_drag(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context) != nullptr)
        return false;
    const GdkAtom uri_list = gdk_atom_intern_static_string(uri_list_type);
    for (GList* target = gdk_drag_context_list_targets(context); target != nullptr;
         target = target->next)
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list)
            return true;
    return false;
}

} // namespace

// Held while the drag lasts, so that a later drag's context is never taken
// for this one.
void end_file_drag(WindowRecord& window) {
    if (window.file_drag != nullptr)
        g_object_unref(window.file_drag);
    window.file_drag = nullptr;
    window.drag_requests.clear();
    window.drag_entered = false;
    window.drag_leaving = false;
}

namespace {

void request_drag_list(GtkWidget* widget, GdkDragContext* context, guint time, WindowRecord* window,
                       bool drop) {
    window->drag_requests.push_back(drop);
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(uri_list_type), time);
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                        WindowRecord* window) {
    if (window->file_drag != context) {
        if (!is_file_drag(context))
            return FALSE;
        end_file_drag(*window);
        window->file_drag = GDK_DRAG_CONTEXT(g_object_ref(context));
        request_drag_list(widget, context, time, window, false);
    } else if (window->drag_leaving) { // back in before the leave was told
        window->drag_leaving = false;
    } else if (window->drag_entered) {
        window->platform->window_event(window->label, WindowEvent{WindowEventKind::drag_over});
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, WindowRecord* window) {
    if (window->file_drag != context)
        return;
    g_signal_stop_emission_by_name(widget, "drag-leave");
    window->drag_leaving = true;
    window->platform->post(
        [platform = window->platform, label = window->label] { platform->drag_left(label); });
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                      WindowRecord* window) {
    if (window->file_drag != context)
        return FALSE;
    window->drag_leaving = false;
    request_drag_list(widget, context, time, window, true);
    return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                           GtkSelectionData* data, guint, guint time, WindowRecord* window) {
    if (window->file_drag != context || window->drag_requests.empty())
        return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    const bool drop = window->drag_requests.front();
    window->drag_requests.pop_front();
    std::vector<std::string> paths;
    if (const gint length = gtk_selection_data_get_length(data); length > 0)
        paths = dropped_file_paths(
            std::string_view(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                             static_cast<std::size_t>(length)));
    if (!drop) {
        window->drag_entered = true;
        window->platform->window_event(
            window->label, WindowEvent{WindowEventKind::drag_entered, false, std::move(paths)});
        return;
    }
    const double scale = std::max(1, gtk_widget_get_scale_factor(widget));
    gtk_drag_finish(context, paths.empty() ? FALSE : TRUE, FALSE, time);
    window->platform->window_event(
        window->label,
        WindowEvent{WindowEventKind::files_dropped, false, std::move(paths), x * scale, y * scale});
    end_file_drag(*window);
}

} // namespace

void connect_file_drags(WindowRecord& window) {
    g_signal_connect(window.view, "drag-motion", G_CALLBACK(on_drag_motion), &window);
    g_signal_connect(window.view, "drag-leave", G_CALLBACK(on_drag_leave), &window);
    g_signal_connect(window.view, "drag-drop", G_CALLBACK(on_drag_drop), &window);
    g_signal_connect(window.view, "drag-data-received", G_CALLBACK(on_drag_data_received), &window);
}

void GtkPlatform::drag_left(const std::string& label) {
    WindowRecord* window = find(label);
    if (window == nullptr || !window->drag_leaving)
        return;
    const bool entered = window->drag_entered;
    end_file_drag(*window);
    if (entered)
        deliver(label, WindowEvent{WindowEventKind::drag_left});
}

} // namespace kesmo::app::gtk
