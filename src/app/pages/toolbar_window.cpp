#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include <kesmo/app/pages/dispatch.hpp>
#include <kesmo/app/pages/toolbar_window.hpp>
#include <kesmo/app/pages/workspace_window.hpp>
#include <kesmo/app/platform/navigation.hpp>
#include <kesmo/app/shell/window_geometry.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/window_labels.hpp>

namespace kesmo::app {

namespace {

constexpr std::string_view editor_prefix = "editor-";

bool is_toolbar_name(std::string_view name) {
    return std::find(toolbar_names.begin(), toolbar_names.end(), name) != toolbar_names.end();
}

std::string toolbar_label(std::string_view name, std::string_view id) {
    return "toolbar-" + std::string(name) + "-" + std::string(id);
}

const json::Value* member(const json::Value& data, std::string_view key) {
    return data.is_object() ? data.find(key) : nullptr;
}

bool flag(const json::Value& data, std::string_view key) {
    const json::Value* value = member(data, key);
    return value != nullptr && value->is_true();
}

// A window's content origin in logical units.
Result<std::pair<double, double>> content_origin(const Platform& platform,
                                                 const std::string& label) {
    const PhysicalBounds inner = KESMO_TRY(platform.inner_bounds(label));
    const double scale = KESMO_TRY(platform.scale_factor(label));
    return std::pair{inner.x / scale, inner.y / scale};
}

Result<void> relay(App& app, const std::string& editor, std::string_view name,
                   std::string_view kind, const json::Value& data) {
    json::Object event{{"name", json::Value(std::string(name))},
                       {"kind", json::Value(std::string(kind))},
                       {"data", data}};
    return app.platform.evaluate(editor, "window.kesmoToolbarWindow?.event(" +
                                             json::write_compact(json::Value(std::move(event))) +
                                             ")");
}

void toolbar_page_loaded(App& app, const std::string& label, const std::string& editor,
                         const std::string& name, const std::string& url, PageLoad load) {
    if (load != PageLoad::finished || !is_app_origin(url))
        return;
    (void)app.platform.evaluate(label,
                                "window.kesmoToolbarWindow.start(" + json::quote(name) + ")");
    (void)app.platform.evaluate(label, "document.documentElement.classList.add('rounded')");
    if (app.platform.has_window(editor))
        (void)forward_toolbar_event(
            app, editor, json::Object{{"name", json::Value(name)}, {"kind", json::Value("ready")}});
}

void send_size(App& app, const std::string& editor, const std::string& name) {
    (void)forward_toolbar_event(
        app, editor, json::Object{{"name", json::Value(name)}, {"kind", json::Value("size")}});
}

// The window's rectangle means something only once it is shown and the
// window manager has placed it (its first move): before that its content
// reads 1 by 1, or its default size at the screen's corner. Its size is
// told then, and again whenever its view takes a new size.
void toolbar_window_event(App& app, const std::string& editor, const std::string& name,
                          const std::string& label, const WindowEvent& event, bool& placed) {
    Platform& platform = app.platform;
    if (!platform.has_window(editor))
        return;
    switch (event.kind) {
    case WindowEventKind::resized:
        if (placed && platform.is_visible(label).value_or(false))
            send_size(app, editor, name);
        return;
    case WindowEventKind::moved: {
        const auto outer = platform.outer_bounds(label);
        if (!outer)
            return;
        const auto document_scale = platform.scale_factor(editor);
        const auto own_scale = platform.scale_factor(label);
        double x = outer->x;
        double y = outer->y;
        if (document_scale && own_scale && *own_scale > 0) {
            x = std::round(x * *document_scale / *own_scale);
            y = std::round(y * *document_scale / *own_scale);
        }
        json::Value relative(nullptr);
        if (const auto inner = platform.inner_bounds(editor); inner && document_scale)
            relative = json::Array{json::Value::from_double((x - inner->x) / *document_scale),
                                   json::Value::from_double((y - inner->y) / *document_scale)};
        (void)forward_toolbar_event(
            app, editor,
            json::Object{{"name", json::Value(name)},
                         {"kind", json::Value("moved")},
                         {"screen", json::Array{json::Value::integer(rounded32(x)),
                                                json::Value::integer(rounded32(y))}},
                         {"relative", std::move(relative)}});
        if (!placed && platform.is_visible(label).value_or(false)) {
            placed = true;
            send_size(app, editor, name);
        }
        return;
    }
    case WindowEventKind::close_requested:
        (void)forward_toolbar_event(
            app, editor, json::Object{{"name", json::Value(name)}, {"kind", json::Value("close")}});
        (void)platform.focus(editor);
        return;
    case WindowEventKind::focused:
        (void)forward_toolbar_event(
            app, editor, json::Object{{"name", json::Value(name)}, {"kind", json::Value("focus")}});
        return;
    default:
        return;
    }
}

// Reports the pointer over the document window every 30 ms while the left
// button is held: "drag-over" when it moved, then "drop" (null when no
// reading came back).
void track_toolbar_drag(App& app, const std::string& editor, const std::string& name) {
    std::optional<std::pair<double, double>> last;
    for (;;) {
        app.clock().sleep_for(std::chrono::milliseconds(30));
        if (app.runtime.stopping())
            return;
        const auto probe = app.platform.pointer_position(editor);
        const bool read = probe && *probe;
        const auto point = read ? std::optional(std::pair{(*probe)->x, (*probe)->y}) : std::nullopt;
        if (!read || !(*probe)->left_button) {
            report_drag_event(app, editor, name, "drop", point, forward_toolbar_event);
            return;
        }
        if (last == point)
            continue;
        last = point;
        report_drag_event(app, editor, name, "drag-over", point, forward_toolbar_event);
    }
}

Result<void> open_toolbar(App& app, const std::string& editor, const std::string& label,
                          const std::string& name, const json::Value& data) {
    Platform& platform = app.platform;
    if (platform.has_window(label))
        return relay(app, editor, name, "ready", json::Value(nullptr));
    const PixelPoint at = KESMO_TRY(toolbar_window_position(app, editor, data));
    WindowSpec spec;
    spec.label = label;
    spec.page = "/toolbar-window/index.html";
    spec.title = name;
    spec.inner_width = 240;
    spec.inner_height = 38;
    spec.parent = editor;
    spec.visible = false;
    spec.decorated = false;
    spec.resizable = false;
    spec.takes_focus = false;
    spec.reports_hover = true;
    spec.page_load = [&app, label, editor, name](const std::string& url, PageLoad load) {
        toolbar_page_loaded(app, label, editor, name, url, load);
    };
    KESMO_TRY(platform.build_window(spec));
    const double scale = KESMO_TRY(platform.scale_factor(editor));
    KESMO_TRY(platform.set_logical_position(label, at.x / scale, at.y / scale));
    // The platforms call a copy of the handler: the flag is shared.
    platform.set_window_events(label, [&app, editor, name, placed = std::make_shared<bool>(false)](
                                          const std::string& window, const WindowEvent& event) {
        toolbar_window_event(app, editor, name, window, event, *placed);
    });
    return {};
}

// While the document page shows a modal dialog its floating windows are
// transparent and let the pointer through.
Result<void> dim_floating_windows(App& app, const std::string& id, bool open) {
    Platform& platform = app.platform;
    if (!KESMO_TRY(platform.is_visible("editor-" + id)))
        return {};
    for (const std::string& label : platform.window_labels()) {
        bool owned = label == "timeline-" + id;
        for (std::string_view name : toolbar_names)
            owned = owned || label == toolbar_label(name, id);
        if (const auto pane = parse_pane_label(label); pane && pane->id == id)
            owned = true;
        if (!owned)
            continue;
        (void)platform.set_opacity(label, open ? 0.0 : 1.0);
        (void)platform.set_input_passthrough(label, open);
    }
    return {};
}

Result<json::Value> editor_operation(App& app, const std::string& editor, const std::string& id,
                                     const std::string& name, const std::string& operation,
                                     const json::Value& data) {
    Platform& platform = app.platform;
    const std::string label = toolbar_label(name, id);
    if (operation == "open") {
        KESMO_TRY(open_toolbar(app, editor, label, name, data));
    } else if (operation == "hide") {
        if (!platform.has_window(label))
            return json::Value(nullptr);
        KESMO_TRY(platform.destroy(label));
        if (flag(data, "focus"))
            KESMO_TRY(platform.focus(editor));
    } else if (operation == "paint" || operation == "menu") {
        if (!platform.has_window(label))
            return json::Value(nullptr);
        KESMO_TRY(platform.evaluate(label, "window.kesmoToolbarWindow?." + operation + "(" +
                                               json::write_compact(data) + ")"));
    } else {
        return fail("Unknown editor toolbar operation");
    }
    return json::Value(nullptr);
}

Result<json::Value> toolbar_operation(App& app, const std::string& label, const std::string& id,
                                      const std::string& name, const std::string& operation,
                                      json::Value data) {
    Platform& platform = app.platform;
    const std::string editor = std::string(editor_prefix) + id;
    KESMO_TRY(require_window(platform, editor));
    if (operation == "dock" || operation == "close" || operation == "press" ||
        operation == "choose" || operation == "shortcut") {
        (void)platform.focus(editor);
    } else if (operation == "tooltip") {
        if (const json::Value* text = member(data, "text"); text && text->is_string()) {
            const auto [tx, ty] = KESMO_TRY(content_origin(platform, label));
            const auto [dx, dy] = KESMO_TRY(content_origin(platform, editor));
            for (const auto& [key, shift] : {std::pair<std::string_view, double>{"x", tx - dx},
                                             {"left", tx - dx},
                                             {"right", tx - dx},
                                             {"y", ty - dy},
                                             {"top", ty - dy},
                                             {"bottom", ty - dy}})
                if (const auto number = finite_number(data, key))
                    data.as_object().set(std::string(key),
                                         json::Value::from_double(*number + shift));
        }
    } else if (operation == "resize") {
        const auto width = finite_number(data, "width");
        if (!width)
            return fail("Invalid toolbar width");
        const auto height = finite_number(data, "height");
        if (!height)
            return fail("Invalid toolbar height");
        // The window tells its size once it has it (toolbar_window_event).
        KESMO_TRY(platform.set_logical_size(label, std::clamp(*width, 90.0, 2600.0),
                                            std::clamp(*height, 26.0, 900.0)));
        if (KESMO_TRY(platform.is_visible(editor)) && !KESMO_TRY(platform.is_visible(label)))
            KESMO_TRY(platform.show(label));
        return json::Value(nullptr);
    } else if (operation == "drag") {
        KESMO_TRY(platform.begin_move_drag(label));
        app.runtime.spawn_blocking([&app, editor, name] { track_toolbar_drag(app, editor, name); });
        return json::Value(nullptr);
    } else if (operation != "options") {
        return fail("Unknown floating toolbar operation");
    }
    KESMO_TRY(relay(app, editor, name, operation, data));
    return json::Value(nullptr);
}

} // namespace

bool toolbar_window_focused(const Platform& platform, std::string_view window) {
    if (!window.starts_with(editor_prefix))
        return false;
    const std::string_view id = window.substr(editor_prefix.size());
    for (std::string_view name : toolbar_names) {
        const std::string label = toolbar_label(name, id);
        if (platform.has_window(label) && platform.is_focused(label).value_or(false))
            return true;
    }
    return false;
}

Result<PixelPoint> toolbar_window_position(App& app, const std::string& editor,
                                           const json::Value& data) {
    Platform& platform = app.platform;
    const PhysicalBounds inner = KESMO_TRY(platform.inner_bounds(editor));
    const double scale = KESMO_TRY(platform.scale_factor(editor));
    json::Object offsets{{"x", json::Value::from_double(finite_number(data, "x").value_or(16))},
                         {"y", json::Value::from_double(finite_number(data, "y").value_or(32))}};
    const PixelPoint fallback =
        floating_window_position({inner.x, inner.y}, scale, {}, json::Value(std::move(offsets)));
    const json::Value* screen = member(data, "screen");
    if (screen == nullptr)
        return fallback;
    const std::vector<ScreenInfo> screens = KESMO_TRY(platform.screens());
    const std::vector<PhysicalBounds> areas = screen_work_areas(scale, screens);
    // The toolbar is smaller than a floating pane, so it needs less room.
    return fitting_screen_point(*screen, areas, 30, 20).value_or(fallback);
}

Result<void> forward_toolbar_event(App& app, const std::string& editor, json::Object event) {
    if (!editor.starts_with(editor_prefix))
        return fail("Expected editor window");
    const json::Value* name = event.find("name");
    if (name == nullptr || !name->is_string())
        return fail("Missing toolbar name");
    const std::string label =
        toolbar_label(name->as_string(), std::string_view(editor).substr(editor_prefix.size()));
    if (!app.platform.has_window(label))
        return fail("Floating toolbar unavailable");
    event.set("qt_rect", window_qt_rect(app.platform, label));
    return app.platform.evaluate(editor, "window.kesmoToolbarWindow?.event(" +
                                             json::write_compact(json::Value(std::move(event))) +
                                             ")");
}

Result<json::Value> toolbar_window_body(CommandCall& call) {
    const std::string name = *call.get<std::string>("name");
    const std::string operation = *call.get<std::string>("operation");
    const json::Value data = call.get<json::Value>("data").value_or(json::Value());
    const std::string& caller = call.label;
    if (caller.starts_with(editor_prefix)) {
        const std::string id = caller.substr(editor_prefix.size());
        if (operation == "modal") {
            KESMO_TRY(dim_floating_windows(call.app, id, flag(data, "open")));
            return json::Value(nullptr);
        }
        if (!is_toolbar_name(name))
            return fail("Unknown toolbar");
        return editor_operation(call.app, caller, id, name, operation, data);
    }
    if (!is_toolbar_name(name))
        return fail("Unknown toolbar");
    const std::string prefix = "toolbar-" + name + "-";
    if (!caller.starts_with(prefix))
        return fail("Expected the floating toolbar");
    return toolbar_operation(call.app, caller, caller.substr(prefix.size()), name, operation, data);
}

} // namespace kesmo::app
