#include <kesmo/app/pages/dispatch.hpp>
#include <kesmo/app/pages/window_frame.hpp>
#include <kesmo/app/shell/window_geometry.hpp>
#include <kesmo/app/state/states.hpp>

namespace kesmo::app {

namespace {

bool is_main_window(std::string_view label) {
    return label == "shell" || label.starts_with("editor-");
}

bool is_floating_window(std::string_view label) {
    return label.starts_with("timeline-") || label.starts_with("workspace-");
}

// A window counts as busy while maximised, else while minimised; a query
// that fails counts as not.
bool zoomed_or_minimized(const Platform& platform, const std::string& label) {
    if (auto maximized = platform.is_maximized(label); maximized && *maximized)
        return true;
    auto minimized = platform.is_minimized(label);
    return minimized && *minimized;
}

} // namespace

Result<json::Value> window_frame_body(CommandCall& call) {
    const std::string action = call.get<std::string>("action").value_or("");
    const std::string& label = call.label;
    const bool allowed =
        is_main_window(label) || (action == "minimum" && is_floating_window(label));
    if (!allowed)
        return fail("Expected a main window");
    Platform& platform = call.app.platform;
    if (action == "zoom") {
        const bool maximized = KESMO_TRY(platform.is_maximized(label));
        KESMO_TRY(platform.set_maximized(label, !maximized));
        // A window manager answers the request later: reading the state now
        // would give the old one, and the page would draw the wrong button.
        return json::Value(!maximized);
    } else if (action == "drag") {
        KESMO_TRY(platform.begin_move_drag(label));
    } else if (action == "minimize") {
        KESMO_TRY(platform.minimize(label));
    } else if (action == "minimum") {
        const MinimumSize size =
            KESMO_TRY(minimum_size_request(call.get<double>("width"), call.get<double>("height")));
        App& app = call.app;
        platform.post([&app, label, size] { apply_minimum_size(app, label, size); });
    } else if (action != "state") {
        return fail("Unknown window action");
    }
    return json::Value(KESMO_TRY(platform.is_maximized(label)));
}

void apply_minimum_size(App& app, const std::string& label, MinimumSize size) {
    const bool busy = zoomed_or_minimized(app.platform, label);
    {
        auto pending = lock_shared(app.states.get<PendingMinimum>().shared);
        if (busy) {
            (*pending)[label] = size;
            return;
        }
        if (auto it = pending->find(label); it != pending->end())
            it->second.reset();
    }
    (void)app.platform.set_minimum_size(label, size.width, size.height);
}

void apply_pending_minimum(App& app, const std::string& label, const WindowEvent& event) {
    auto& state = app.states.get<PendingMinimum>();
    if (event.kind == WindowEventKind::destroyed) {
        lock_shared(state.shared)->erase(label);
        return;
    }
    if (event.kind != WindowEventKind::resized)
        return;
    {
        auto pending = lock_shared(state.shared);
        auto it = pending->find(label);
        if (it == pending->end() || !it->second)
            return;
    }
    const auto maximized = app.platform.is_maximized(label);
    const auto minimized = app.platform.is_minimized(label);
    if (!maximized || !minimized || *maximized || *minimized)
        return;
    std::optional<MinimumSize> size;
    {
        auto pending = lock_shared(state.shared);
        if (auto it = pending->find(label); it != pending->end())
            size = std::exchange(it->second, std::nullopt);
    }
    if (size)
        (void)app.platform.set_minimum_size(label, size->width, size->height);
}

} // namespace kesmo::app
