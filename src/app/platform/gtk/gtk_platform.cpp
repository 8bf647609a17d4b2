#include "gtk_platform.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <kesmo/app/platform/dropped_files.hpp>
#include <kesmo/app/platform/gtk.hpp>
#include <kesmo/app/platform/navigation.hpp>
#include <kesmo/userdirs/private_files.hpp>
#include <kesmo/userdirs/userdirs.hpp>

#include "command_channel.hpp"
#include "main_calls.hpp"
#include "pasteboard.hpp"
#include "test_control.hpp"
#include "window_record.hpp"

namespace kesmo::app::gtk {

namespace {

bool flag_set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::string_view(value) == "1";
}

// WebKit's own menu keeps only what edits the text under the pointer; the
// pages draw every other menu themselves.
bool is_editing_action(WebKitContextMenuAction action) {
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION: // separators
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        return true;
    default:
        return false;
    }
}

// Separators left at either end or doubled by the removals go too.
void tidy_separators(WebKitContextMenu* menu) {
    bool previous_separator = true;
    std::vector<WebKitContextMenuItem*> drop;
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        const bool separator = webkit_context_menu_item_is_separator(entry);
        if (separator && previous_separator)
            drop.push_back(entry);
        previous_separator = separator;
    }
    for (WebKitContextMenuItem* entry : drop)
        webkit_context_menu_remove(menu, entry);
    if (GList* last = g_list_last(webkit_context_menu_get_items(menu));
        last != nullptr &&
        webkit_context_menu_item_is_separator(WEBKIT_CONTEXT_MENU_ITEM(last->data)))
        webkit_context_menu_remove(menu, WEBKIT_CONTEXT_MENU_ITEM(last->data));
}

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

// --- Signal handlers ---------------------------------------------------------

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

// --- Drags of files from other programs ------------------------------------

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

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, WindowRecord* window) {
    window->platform->page_load_changed(*window, event);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, WindowRecord* window) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // No page opens windows of its own.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || uri == nullptr ||
        !is_allowed_navigation(uri)) {
        window->platform->navigation_refused(window->label, uri != nullptr ? uri : "");
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// The pages draw their own tips in the theme's colours; the toolkit's would
// show the same text again over them.
gboolean on_query_tooltip(GtkWidget* view, gint, gint, gboolean, GtkTooltip*, gpointer) {
    g_signal_stop_emission_by_name(view, "query-tooltip");
    return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, WindowRecord*) {
    return nullptr; // no page opens windows of its own
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, WindowRecord*) {
    if (!webkit_hit_test_result_context_is_editable(hit))
        return TRUE;
    std::vector<WebKitContextMenuItem*> drop;
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        if (!is_editing_action(webkit_context_menu_item_get_stock_action(entry)))
            drop.push_back(entry);
    }
    for (WebKitContextMenuItem* entry : drop)
        webkit_context_menu_remove(menu, entry);
    tidy_separators(menu);
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

gboolean on_view_drawn(GtkWidget*, cairo_t*, WindowRecord* window) {
    if (window->page_finished && !window->first_paint)
        window->first_paint = std::chrono::steady_clock::now().time_since_epoch();
    return FALSE;
}

void on_title_changed(WebKitWebView* view, GParamSpec*, WindowRecord* window) {
    if (!window->spec.title_changed)
        return;
    const char* title = webkit_web_view_get_title(view);
    window->spec.title_changed(title != nullptr ? title : "");
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                               WindowRecord* window) {
    window->platform->web_process_ended(*window);
}

gboolean on_channel_message(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, WindowRecord* window) {
    window->platform->channel_message(*window, message, reply);
    return TRUE;
}

// The test seam's bare echo: a message handler that answers its text at once,
// the baseline the page-call benchmark measures the command channel against.
gboolean on_echo_message(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer) {
    std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(message), g_free);
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), text.get());
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<char, decltype(&g_free)> label(static_cast<char*>(data), g_free);
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value != nullptr)
        g_object_unref(value);
    if (error == nullptr)
        return;
    // A view taken out of its window lost its page and, with it, the answers
    // of the scripts still running there: no fault of theirs to report.
    if (gtk_widget_get_parent(GTK_WIDGET(view)) != nullptr)
        std::fprintf(stderr, "%s: %s\n", label.get(), error->message);
    g_error_free(error);
}

void add_user_script(WebKitUserContentManager* manager, const std::string& source) {
    const std::string pattern = std::string(app_page_origin) + "/*";
    const char* allowed[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

} // namespace

// --- The platform ---------------------------------------------------------------

GtkPlatform::GtkPlatform(const std::string& application_id, const std::string& data_folder) {
    m_main_thread = std::this_thread::get_id();
    // The single-instance hand-over of the application is its own; GTK's
    // would be a second one.
    m_application = gtk_application_new(application_id.c_str(), G_APPLICATION_NON_UNIQUE);
    const std::string storage = data_folder + "/data";
    const std::string cache = data_folder + "/cache";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", storage.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    m_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    register_page_schemes(m_context, m_resources);
}

GtkPlatform::~GtkPlatform() {
    m_test_control.reset();
    m_queue.close();
}

WindowRecord* GtkPlatform::find(const std::string& label) const {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

void GtkPlatform::run_on_main(std::function<void()> task) const {
    (void)on_main<void>([&]() -> Result<void> {
        task();
        return {};
    });
}

Result<void> GtkPlatform::build_window(const WindowSpec& spec) {
    return on_main<void>([&]() -> Result<void> {
        if (find(spec.label) != nullptr)
            return fail("A window labelled " + spec.label + " already exists",
                        ErrorKind::already_exists);
        auto record = std::make_unique<WindowRecord>();
        WindowRecord* window = record.get();
        window->platform = this;
        window->label = spec.label;
        window->spec = spec;
        window->key = new_bridge_key();

        window->manager = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(
            window->manager, channel_name, nullptr);
        g_signal_connect(
            window->manager,
            (std::string("script-message-with-reply-received::") + channel_name).c_str(),
            G_CALLBACK(on_channel_message), window);
        if (const char* control = std::getenv("KESMO_TEST_CONTROL"); control && *control) {
            webkit_user_content_manager_register_script_message_handler_with_reply(
                window->manager, "kesmoEcho", nullptr);
            g_signal_connect(window->manager, "script-message-with-reply-received::kesmoEcho",
                             G_CALLBACK(on_echo_message), nullptr);
        }
        add_user_script(window->manager, bridge_script(window->key, spec.label));
        if (!spec.initialization_script.empty())
            add_user_script(window->manager, spec.initialization_script);

        window->view =
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context,
                                         "user-content-manager", window->manager, nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(window->view);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        if (flag_set("KESMO_DEVELOPER_EXTRAS")) {
            webkit_settings_set_enable_developer_extras(settings, TRUE);
            webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
        }
        g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window);
        if (spec.title_changed)
            g_signal_connect(window->view, "notify::title", G_CALLBACK(on_title_changed), window);
        g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), window);
        g_signal_connect(window->view, "create", G_CALLBACK(on_create), window);
        g_signal_connect(window->view, "context-menu", G_CALLBACK(on_context_menu), window);
        g_signal_connect(window->view, "query-tooltip", G_CALLBACK(on_query_tooltip), nullptr);
        g_signal_connect(window->view, "web-process-terminated",
                         G_CALLBACK(on_web_process_terminated), window);
        g_signal_connect_after(window->view, "draw", G_CALLBACK(on_view_drawn), window);
        g_signal_connect(window->view, "drag-motion", G_CALLBACK(on_drag_motion), window);
        g_signal_connect(window->view, "drag-leave", G_CALLBACK(on_drag_leave), window);
        g_signal_connect(window->view, "drag-drop", G_CALLBACK(on_drag_drop), window);
        g_signal_connect(window->view, "drag-data-received", G_CALLBACK(on_drag_data_received),
                         window);

        window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_application(GTK_WINDOW(window->window), m_application);
        gtk_window_set_title(GTK_WINDOW(window->window), spec.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window->window), static_cast<gint>(spec.inner_width),
                                    static_cast<gint>(spec.inner_height));
        if (spec.min_width || spec.min_height) {
            GdkGeometry geometry{};
            geometry.min_width = static_cast<gint>(spec.min_width.value_or(0));
            geometry.min_height = static_cast<gint>(spec.min_height.value_or(0));
            gtk_window_set_geometry_hints(GTK_WINDOW(window->window), nullptr, &geometry,
                                          GDK_HINT_MIN_SIZE);
        }
        gtk_window_set_decorated(GTK_WINDOW(window->window), spec.decorated);
        gtk_window_set_resizable(GTK_WINDOW(window->window), spec.resizable);
        if (!spec.takes_focus) {
            gtk_window_set_accept_focus(GTK_WINDOW(window->window), FALSE);
            gtk_window_set_focus_on_map(GTK_WINDOW(window->window), FALSE);
            gtk_widget_set_can_focus(GTK_WIDGET(window->view), FALSE);
        } else if (!spec.focus_on_show) {
            gtk_window_set_focus_on_map(GTK_WINDOW(window->window), FALSE);
        }
        if (spec.reports_hover) {
            gtk_widget_add_events(GTK_WIDGET(window->view),
                                  GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK);
            g_signal_connect(window->view, "motion-notify-event", G_CALLBACK(on_view_motion),
                             window);
            g_signal_connect(window->view, "leave-notify-event", G_CALLBACK(on_view_left), window);
        }
        if (spec.parent)
            if (WindowRecord* parent = find(*spec.parent))
                gtk_window_set_transient_for(GTK_WINDOW(window->window),
                                             GTK_WINDOW(parent->window));
        gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
        g_signal_connect(window->window, "delete-event", G_CALLBACK(on_delete_event), window);
        g_signal_connect(window->window, "notify::is-active", G_CALLBACK(on_active_changed),
                         window);
        g_signal_connect(window->window, "configure-event", G_CALLBACK(on_configure), window);
        g_signal_connect(window->window, "map-event", G_CALLBACK(on_map), window);
        g_signal_connect(window->window, "unmap-event", G_CALLBACK(on_unmap), window);
        g_signal_connect(window->view, "size-allocate", G_CALLBACK(on_view_allocated), window);
        g_signal_connect(window->window, "window-state-event", G_CALLBACK(on_window_state), window);

        m_windows.emplace(spec.label, std::move(record));
        {
            std::lock_guard lock(m_registry_mutex);
            m_labels.push_back(spec.label);
        }
        if (!spec.page.empty()) // a page loads after its window exists
            webkit_web_view_load_uri(window->view,
                                     (std::string(app_page_origin) + spec.page).c_str());
        else if (!spec.url.empty())
            webkit_web_view_load_uri(window->view, spec.url.c_str());
        gtk_widget_show(GTK_WIDGET(window->view));
        if (spec.visible)
            gtk_widget_show(window->window);
        if (spec.focused)
            gtk_window_present(GTK_WINDOW(window->window));
        return {};
    });
}

std::vector<std::string> GtkPlatform::window_labels() const {
    std::lock_guard lock(m_registry_mutex);
    return m_labels;
}

bool GtkPlatform::has_window(const std::string& label) const {
    std::lock_guard lock(m_registry_mutex);
    return std::find(m_labels.begin(), m_labels.end(), label) != m_labels.end();
}

bool GtkPlatform::is_disabled(const std::string& label) const {
    std::lock_guard lock(m_registry_mutex);
    return m_disabled.contains(label);
}

Result<void> GtkPlatform::evaluate(const std::string& label, const std::string& script) {
    return on_main<void>([&]() -> Result<void> {
        WindowRecord* window = find(label);
        // A window being destroyed, as its own handlers run, has no page to
        // run a script in any more.
        if (window == nullptr || window->destroying)
            return fail(no_window(label));
        // The script's own value is not wanted (it may be no value WebKit can
        // hand over, such as a promise); its exception is.
        const std::string source = script + "\n;void 0";
        webkit_web_view_evaluate_javascript(window->view, source.c_str(),
                                            static_cast<gssize>(source.size()), nullptr, nullptr,
                                            nullptr, on_evaluated, g_strdup(label.c_str()));
        return {};
    });
}

Result<void> GtkPlatform::focus(const std::string& label) {
    return on_main<void>([&]() -> Result<void> {
        WindowRecord* window = find(label);
        if (window == nullptr)
            return fail(no_window(label));
        gtk_window_present(GTK_WINDOW(window->window));
        return {};
    });
}

Result<void> GtkPlatform::show(const std::string& label) {
    return on_main<void>([&]() -> Result<void> {
        WindowRecord* window = find(label);
        if (window == nullptr)
            return fail(no_window(label));
        gtk_widget_show(window->window);
        return {};
    });
}

Result<void> GtkPlatform::hide(const std::string& label) {
    return on_main<void>([&]() -> Result<void> {
        WindowRecord* window = find(label);
        if (window == nullptr)
            return fail(no_window(label));
        gtk_widget_hide(window->window);
        return {};
    });
}

Result<void> GtkPlatform::present_invisibly(const std::string& label) {
    return on_main<void>([&]() -> Result<void> {
        WindowRecord* window = find(label);
        if (window == nullptr)
            return fail(no_window(label));
        GtkWindow* native = GTK_WINDOW(window->window);
        // Realized first: the opacity reaches the X window only once it exists.
        gtk_widget_realize(window->window);
        gtk_widget_set_opacity(window->window, 0);
        gtk_window_set_skip_taskbar_hint(native, TRUE);
        gtk_window_set_skip_pager_hint(native, TRUE);
        gtk_window_set_accept_focus(native, FALSE);
        gtk_window_set_focus_on_map(native, FALSE);
        gtk_window_set_decorated(native, FALSE);
        gtk_window_set_type_hint(native, GDK_WINDOW_TYPE_HINT_UTILITY);
        // An empty input shape: the pointer goes through to what is below.
        cairo_region_t* nothing = cairo_region_create();
        gtk_widget_input_shape_combine_region(window->window, nothing);
        cairo_region_destroy(nothing);
        gtk_widget_show(window->window);
        return {};
    });
}

Result<void> GtkPlatform::unminimize(const std::string& label) {
    return on_main<void>([&]() -> Result<void> {
        WindowRecord* window = find(label);
        if (window == nullptr)
            return fail(no_window(label));
        gtk_window_deiconify(GTK_WINDOW(window->window));
        return {};
    });
}

Result<void> GtkPlatform::close(const std::string& label) {
    return on_main<void>([&]() -> Result<void> {
        if (find(label) == nullptr)
            return fail(no_window(label));
        const WindowEvent request{WindowEventKind::close_requested};
        deliver(label, request);
        if (!request.prevented && find(label) != nullptr)
            return destroy_on_main(label);
        return {};
    });
}

void GtkPlatform::close_requested(const std::string& label) {
    post([this, label] { (void)close(label); });
}

Result<void> GtkPlatform::destroy(const std::string& label) {
    return on_main<void>([&] { return destroy_on_main(label); });
}

Result<void> GtkPlatform::destroy_on_main(const std::string& label) {
    WindowRecord* window = find(label);
    if (window == nullptr)
        return fail(no_window(label));
    if (window->destroying)
        return {};
    window->destroying = true;
    deliver(label, WindowEvent{WindowEventKind::destroyed});
    {
        std::lock_guard lock(m_registry_mutex);
        std::erase(m_labels, label);
        m_disabled.erase(label);
    }
    g_signal_handlers_disconnect_by_data(window->manager, window);
    g_signal_handlers_disconnect_by_data(window->view, window);
    g_signal_handlers_disconnect_by_data(window->window, window);
    gtk_widget_destroy(window->window);
    g_object_unref(window->manager);
    end_file_drag(*window);
    m_windows.erase(label);
    return {};
}

Result<bool> GtkPlatform::is_focused(const std::string& label) const {
    return on_main<bool>([&]() -> Result<bool> {
        WindowRecord* window = find(label);
        if (window == nullptr)
            return fail(no_window(label));
        return gtk_window_is_active(GTK_WINDOW(window->window)) != FALSE;
    });
}

// While the window manager moves a window it holds the keyboard, which GTK
// counts as a focus change; the manager's record of the active window stays.
Result<bool> GtkPlatform::is_active_window(const std::string& label) const {
    return on_main<bool>([&]() -> Result<bool> {
        WindowRecord* window = find(label);
        if (window == nullptr)
            return fail(no_window(label));
        return gtk_window_is_active(GTK_WINDOW(window->window)) ||
               manager_active(gtk_widget_get_window(window->window));
    });
}

Result<bool> GtkPlatform::is_visible(const std::string& label) const {
    return on_main<bool>([&]() -> Result<bool> {
        WindowRecord* window = find(label);
        if (window == nullptr)
            return fail(no_window(label));
        return gtk_widget_get_visible(window->window) != FALSE;
    });
}

Result<bool> GtkPlatform::is_minimized(const std::string& label) const {
    return on_main<bool>([&]() -> Result<bool> {
        WindowRecord* window = find(label);
        if (window == nullptr)
            return fail(no_window(label));
        return window->minimized;
    });
}

Result<void> GtkPlatform::reload_page(const std::string& label) {
    return on_main<void>([&]() -> Result<void> {
        WindowRecord* window = find(label);
        if (window == nullptr)
            return fail(no_window(label));
        webkit_web_view_reload(window->view);
        return {};
    });
}

void GtkPlatform::set_window_events(const std::string& label, WindowEventHandler handler) {
    run_on_main([&] {
        if (WindowRecord* window = find(label))
            window->handler = std::move(handler);
    });
}

void GtkPlatform::set_app_window_events(WindowEventHandler handler) {
    std::lock_guard lock(m_handler_mutex);
    m_app_window_events = std::move(handler);
}

void GtkPlatform::set_content_exit_handler(std::function<void(const std::string& label)> handler) {
    std::lock_guard lock(m_handler_mutex);
    m_content_exit = std::move(handler);
}

void GtkPlatform::set_resource_handler(SchemeHandler handler) {
    m_resources.set_handler(std::move(handler));
}

void GtkPlatform::set_command_handler(std::function<Admission(const Invocation&)> admit,
                                      std::function<bool(Invocation)> handle) {
    std::lock_guard lock(m_handler_mutex);
    m_admit = std::move(admit);
    m_handle = std::move(handle);
}

void GtkPlatform::deliver(const std::string& label, const WindowEvent& event) {
    WindowEventHandler app_handler;
    {
        std::lock_guard lock(m_handler_mutex);
        app_handler = m_app_window_events;
    }
    WindowEventHandler handler;
    if (WindowRecord* window = find(label))
        handler = window->handler;
    if (app_handler)
        app_handler(label, event);
    if (handler)
        handler(label, event);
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

void GtkPlatform::window_event(const std::string& label, WindowEvent event) {
    post([this, label, event] {
        if (find(label) != nullptr)
            deliver(label, event);
    });
}

} // namespace kesmo::app::gtk

namespace kesmo::app {

Result<std::unique_ptr<Platform>> open_gtk_platform(std::string_view application_id) {
    // Global pointer positions and self-placed windows need X11; on Wayland
    // desktops XWayland serves.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr))
        return fail("cannot open the display", ErrorKind::not_found);
    gtk::watch_clipboard_owner();
    // The web views' storage: a failure here is no missing display.
    auto data = userdirs::app_data_folder();
    if (!data)
        return fail("Cannot find the web views' storage: " + data.error().message, ErrorKind::io);
    const auto folder = *data / "webkit";
    if (auto made = userdirs::create_private_folders(folder); !made)
        return fail("Cannot make the web views' storage: " + made.error().message, ErrorKind::io);
    return std::unique_ptr<Platform>(
        std::make_unique<gtk::GtkPlatform>(std::string(application_id), folder.string()));
}

} // namespace kesmo::app
