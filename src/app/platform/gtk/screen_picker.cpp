#include "screen_picker.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtk/gtk.h>

namespace kesmo::app::gtk {

namespace {

// --- X11: a grab of our own --------------------------------------------------

struct GrabPicker {
    ScreenColorReply reply;
    GtkWidget* window = nullptr;
    GdkSeat* seat = nullptr;
};

void finish_grab(GrabPicker* picker, Result<std::optional<ScreenColor>> answer) {
    std::unique_ptr<GrabPicker> owned(picker);
    if (picker->seat != nullptr)
        gdk_seat_ungrab(picker->seat);
    // Signals of the window end with it, so no second answer can come.
    gtk_widget_destroy(picker->window);
    picker->reply(std::move(answer));
}

std::optional<ScreenColor> root_pixel(double x_root, double y_root) {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixel = gdk_pixbuf_get_from_window(root, static_cast<gint>(x_root),
                                                  static_cast<gint>(y_root), 1, 1);
    if (pixel == nullptr)
        return std::nullopt;
    const guchar* bytes = gdk_pixbuf_read_pixels(pixel);
    const ScreenColor color{bytes[0] / 255.0, bytes[1] / 255.0, bytes[2] / 255.0};
    g_object_unref(pixel);
    return color;
}

gboolean grab_pressed(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* picker = static_cast<GrabPicker*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY)
        return TRUE;
    const auto color = root_pixel(event->x_root, event->y_root);
    if (!color)
        finish_grab(picker, fail("Could not read the screen color"));
    else
        finish_grab(picker, std::optional(*color));
    return TRUE;
}

gboolean grab_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    if (event->keyval == GDK_KEY_Escape)
        finish_grab(static_cast<GrabPicker*>(data), std::optional<ScreenColor>());
    return TRUE;
}

gboolean grab_broken(GtkWidget*, GdkEvent*, gpointer data) {
    finish_grab(static_cast<GrabPicker*>(data), std::optional<ScreenColor>());
    return TRUE;
}

void show_grab_picker(ScreenColorReply reply) {
    auto* picker = new GrabPicker{std::move(reply), nullptr, nullptr};
    // An input-only stand-in off screen takes the grabbed events.
    picker->window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_default_size(GTK_WINDOW(picker->window), 1, 1);
    gtk_window_move(GTK_WINDOW(picker->window), -100, -100);
    gtk_widget_add_events(picker->window, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK);
    g_signal_connect(picker->window, "button-press-event", G_CALLBACK(grab_pressed), picker);
    g_signal_connect(picker->window, "key-press-event", G_CALLBACK(grab_key), picker);
    g_signal_connect(picker->window, "grab-broken-event", G_CALLBACK(grab_broken), picker);
    gtk_widget_show(picker->window);
    GdkWindow* window = gtk_widget_get_window(picker->window);
    GdkDisplay* display = gdk_window_get_display(window);
    GdkCursor* crosshair = gdk_cursor_new_for_display(display, GDK_CROSSHAIR);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    const GdkGrabStatus status = gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL, FALSE,
                                               crosshair, nullptr, nullptr, nullptr);
    if (crosshair != nullptr)
        g_object_unref(crosshair);
    if (status != GDK_GRAB_SUCCESS) {
        finish_grab(picker, fail("The eyedropper could not take the pointer"));
        return;
    }
    picker->seat = seat;
}

// --- The desktop portal -------------------------------------------------------

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* screenshot_interface = "org.freedesktop.portal.Screenshot";

struct PortalPick {
    ScreenColorReply reply;
    GDBusConnection* bus = nullptr;
    guint subscription = 0;
    std::string token;
};

void end_portal(PortalPick* pick) {
    if (pick->subscription != 0)
        g_dbus_connection_signal_unsubscribe(pick->bus, pick->subscription);
    g_object_unref(pick->bus);
    delete pick;
}

void portal_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant* parameters, gpointer data) {
    auto* pick = static_cast<PortalPick*>(data);
    guint32 response = 2;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    std::optional<ScreenColor> color;
    double red = 0;
    double green = 0;
    double blue = 0;
    if (response == 0 && results != nullptr &&
        g_variant_lookup(results, "color", "(ddd)", &red, &green, &blue))
        color = ScreenColor{red, green, blue};
    if (results != nullptr)
        g_variant_unref(results);
    ScreenColorReply reply = std::move(pick->reply);
    end_portal(pick);
    reply(color);
}

void portal_picked(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pick = static_cast<PortalPick*>(data);
    GError* error = nullptr;
    GVariant* handle = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (handle != nullptr) {
        g_variant_unref(handle);
        return; // the answer comes as the request's Response
    }
    g_error_free(error);
    ScreenColorReply reply = std::move(pick->reply);
    end_portal(pick);
    show_grab_picker(std::move(reply));
}

void pick_with_portal(PortalPick* pick) {
    static unsigned counter = 0;
    pick->token = "kesmo" + std::to_string(++counter);
    // The request's object path is known before the call: subscribe first,
    // so that no answer is missed.
    std::string sender = g_dbus_connection_get_unique_name(pick->bus) + 1;
    for (char& c : sender)
        if (c == '.')
            c = '_';
    const std::string request = std::string(portal_path) + "/request/" + sender + "/" + pick->token;
    pick->subscription = g_dbus_connection_signal_subscribe(
        pick->bus, portal_name, "org.freedesktop.portal.Request", "Response", request.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, portal_response, pick, nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token",
                          g_variant_new_string(pick->token.c_str()));
    g_dbus_connection_call(pick->bus, portal_name, portal_path, screenshot_interface, "PickColor",
                           g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, portal_picked, pick);
}

void portal_version(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pick = static_cast<PortalPick*>(data);
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    guint32 version = 0;
    if (answer != nullptr) {
        GVariant* value = nullptr;
        g_variant_get(answer, "(v)", &value);
        if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
            version = g_variant_get_uint32(value);
        if (value != nullptr)
            g_variant_unref(value);
        g_variant_unref(answer);
    } else {
        g_error_free(error);
    }
    // PickColor came with the interface's second version.
    if (version >= 2) {
        pick_with_portal(pick);
        return;
    }
    ScreenColorReply reply = std::move(pick->reply);
    end_portal(pick);
    show_grab_picker(std::move(reply));
}

// Only a session bus that is already there: asking GLib for one when there
// is none would start a bus daemon.
GDBusConnection* existing_session_bus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    const bool present = (address != nullptr && *address != '\0') ||
                         (runtime != nullptr && *runtime != '\0' &&
                          std::filesystem::exists(std::filesystem::path(runtime) / "bus", error));
    if (!present)
        return nullptr;
    return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

} // namespace

void show_screen_picker(ScreenColorReply reply) {
    GDBusConnection* bus = existing_session_bus();
    if (bus == nullptr) {
        show_grab_picker(std::move(reply));
        return;
    }
    auto* pick = new PortalPick{std::move(reply), bus, 0, {}};
    g_dbus_connection_call(bus, portal_name, portal_path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", screenshot_interface, "version"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                           portal_version, pick);
}

} // namespace kesmo::app::gtk
