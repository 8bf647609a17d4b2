/*
 * Runs scripts in the app's windows to pass on events and to make related windows refresh. A
 * document refresh reaches the windows that share one session label, a general one reaches the
 * whole editor family, and both leave out the window that asked. A separate round trip blocks the
 * calling thread until a posted task has run.
 */
#include <future>
#include <memory>

#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/app/state/window_refreshes.hpp>

namespace kesmo::app {

namespace {

// The optional call makes this a no-op in a page that defines no refreshEditor.
constexpr std::string_view refresh_script = "window.refreshEditor?.()";

bool is_editor_family(std::string_view label) {
    return label.starts_with("editor-") || label.starts_with("timeline-") ||
           parse_pane_label(label).has_value();
}

} // namespace

Result<void> workspace_native_event(App& app, const std::string& label, const json::Value& event) {
    return app.platform.evaluate(label, "window.kesmoWorkspace?.nativeEvent(" +
                                            json::write_compact(event) + ")");
}

void refresh_document_windows(App& app, const std::string& label) {
    // From `timeline-7` the key is `editor-7`, so the editor and its panes match whichever of them
    // asks.
    const std::string key = session_label(label);
    const std::string timeline = replace_editor_label(key);
    for (const std::string& other : app.platform.window_labels()) {
        if (other == label)
            continue;
        const auto pane = parse_pane_label(other);
        if (other == key || other == timeline || (pane && "editor-" + pane->id == key))
            (void)app.platform.evaluate(other, std::string(refresh_script));
    }
}

void refresh_all_editor_windows(App& app, const std::string& label) {
    for (const std::string& other : app.platform.window_labels())
        if (other != label && is_editor_family(other))
            (void)app.platform.evaluate(other, std::string(refresh_script));
}

void sync_window_round_trip(App& app, const std::string& label) {
    if (app.platform.on_main_thread())
        return;
    // The wait has no timeout, so the thread that must run the posted task may not reach it.
    // Waiting also keeps the captured `app` reference valid while the task uses it.
    auto answered = std::make_shared<std::promise<void>>();
    auto done = answered->get_future();
    app.platform.post([&app, label, answered] {
        (void)app.platform.is_visible(label);
        answered->set_value();
    });
    done.wait();
}

} // namespace kesmo::app
