/*
 * Opens a document's timeline in a window of its own, and focuses or removes that window again.
 * The command first checks the calling page against its session under the lock, then works on the
 * windows with the lock released. A new window is built hidden, placed, given its event handler
 * and only then shown. The editor window has to exist throughout, since it is the parent, the
 * reference for the position and the place focus returns to.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include <kesmo/app/documents/window_events.hpp>
#include <kesmo/app/pages/dispatch.hpp>
#include <kesmo/app/pages/timeline_window.hpp>
#include <kesmo/app/shell/window_geometry.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_labels.hpp>

namespace kesmo::app {

namespace {

// The accepted names, checked before any window is touched. A name added here without a branch of
// its own would destroy an open timeline window, as "toggle", "dock" and "hide" do.
constexpr std::array<std::string_view, 6> operations = {"toggle", "open",       "dock",
                                                        "hide",   "focus-time", "close-pane"};

double number_or(const json::Value& bounds, std::string_view key, double fallback) {
    const json::Value* value = bounds.is_object() ? bounds.find(key) : nullptr;
    return value != nullptr && value->is_number() ? value->as_double().value_or(fallback)
                                                  : fallback;
}

// Limiting comes before rounding, so the conversion to unsigned gets no negative number. With a
// least value of 240, a width of 100 becomes 240, 520.5 becomes 521 and 20000 becomes 10000.
std::uint32_t content_extent(const json::Value& bounds, std::string_view key, double fallback,
                             double least) {
    return static_cast<std::uint32_t>(
        std::lround(std::clamp(number_or(bounds, key, fallback), least, 10000.0)));
}

Result<void> open_timeline_window(App& app, const std::string& editor, const std::string& label,
                                  const std::string& id, const json::Value& bounds,
                                  bool focus_time) {
    Platform& platform = app.platform;
    const PhysicalBounds owner = KESMO_TRY(platform.inner_bounds(editor));
    const double scale = KESMO_TRY(platform.scale_factor(editor));
    const std::vector<ScreenInfo> screens = KESMO_TRY(platform.screens());
    // Worked out in physical pixels from the editor's content area, and turned into logical units
    // further down.
    const PixelPoint at = floating_window_position({owner.x, owner.y}, scale,
                                                   screen_work_areas(scale, screens), bounds);

    WindowSpec spec;
    spec.label = label;
    spec.page = "/editor/index.html";
    const json::Value* title = bounds.is_object() ? bounds.find("title") : nullptr;
    spec.title = title != nullptr && title->is_string() ? title->as_string() : "Timeline";
    // The lower limits here are the same as the minimum size set below, so the window does not
    // start smaller than it may be made.
    spec.inner_width = content_extent(bounds, "width", 520, 240);
    spec.inner_height = content_extent(bounds, "height", 300, 100);
    spec.min_width = 240;
    spec.min_height = 100;
    spec.parent = editor;
    // Hidden at first, so the user does not see it move into place.
    spec.visible = false;
    // The callback can run after this function has returned, so the strings are captured by value.
    // The app is held by reference and must outlive the window.
    spec.page_load = [&app, label, id, focus_time](const std::string& url, PageLoad event) {
        timeline_page_load(app, label, id, focus_time, url, event);
    };
    KESMO_TRY(platform.build_window(spec));
    // With a scale of 2, the physical point 600, 400 becomes the logical point 300, 200.
    double x = at.x / scale;
    double y = at.y / scale;
    KESMO_TRY(platform.set_logical_position(label, x, y));
    const json::Value* client = bounds.is_object() ? bounds.find("qt_client") : nullptr;
    if (client != nullptr && client->is_true()) {
        // The saved point is the content area's: the frame goes above it.
        const PhysicalBounds outer = KESMO_TRY(platform.outer_bounds(label));
        const PhysicalBounds inner = KESMO_TRY(platform.inner_bounds(label));
        // The frame can be measured only once the window exists, hence the second placement. If
        // the content starts at 156 and the frame at 100 with a scale of 2, the window moves up by
        // 28.
        x -= (double(inner.x) - outer.x) / scale;
        y -= (double(inner.y) - outer.y) / scale;
        KESMO_TRY(platform.set_logical_position(label, x, y));
    }
    // Shared by the copies of the handler, so what one event records is there for the next.
    auto had_focus = std::make_shared<std::atomic<bool>>(false);
    platform.set_window_events(
        label, [&app, editor, had_focus](const std::string& window, const WindowEvent& event) {
            timeline_window_event(app, editor, had_focus, window, event);
        });
    // Shown after the handler is set, so that events caused by showing and focusing reach it.
    KESMO_TRY(platform.show(label));
    if (focus_time)
        KESMO_TRY(platform.focus(label));
    return {};
}

} // namespace

Result<json::Value> toggle_timeline_body(CommandCall& call) {
    App& app = call.app;
    const std::string document = *call.get<std::string>("document");
    const std::string page = *call.get<std::string>("page");
    const std::string operation = call.get<std::string>("operation").value_or("toggle");
    const json::Value bounds = call.get<json::Value>("bounds").value_or(json::Value());
    const std::string key = session_label(call.label);
    {
        // The lock ends with this block, and the session reference must not be used beyond it.
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session& session = *KESMO_TRY(require_session(*sessions, key));
        KESMO_TRY(check_page_route(session, call.label, document, page));
    }
    // Both labels are built from the document name only after the route check has accepted it: "7"
    // gives "timeline-7" and "editor-7".
    const std::string label = "timeline-" + document;
    if (std::find(operations.begin(), operations.end(), operation) == operations.end())
        return fail("Unknown Timeline window operation");
    const std::string editor = "editor-" + document;
    KESMO_TRY(require_window(app.platform, editor));
    Platform& platform = app.platform;

    if (!platform.has_window(label)) {
        // Without a window, the three remaining operations have nothing to close and simply answer
        // null.
        if (operation == "open" || operation == "toggle" || operation == "focus-time")
            KESMO_TRY(open_timeline_window(app, editor, label, document, bounds,
                                           operation == "focus-time"));
        return json::Value(nullptr);
    }
    if (operation == "focus-time") {
        // A hidden window is not given the focus, but its page still gets the script below.
        if (KESMO_TRY(platform.is_visible(label)))
            KESMO_TRY(platform.focus(label));
        KESMO_TRY(platform.evaluate(label, "window.kesmoWorkspace?.focusTimelineClock()"));
    } else if (operation == "close-pane") {
        // The window itself is left alone here; the editor page gets the close event and acts on
        // it.
        KESMO_TRY(platform.evaluate(
            editor, R"(window.kesmoWorkspace?.nativeEvent({"kind":"close","name":"timeline"}))"));
    } else if (operation != "open") {
        // Not a close request: that is the user's closing, which hides the
        // timeline, where these dock it or follow its hiding.
        const bool focused = KESMO_TRY(platform.is_focused(label));
        // The focus was read beforehand because a destroyed window can no longer be asked. The
        // editor gets it only if the timeline had it, so work in another window is not
        // interrupted.
        KESMO_TRY(platform.destroy(label));
        if (focused)
            KESMO_TRY(platform.focus(editor));
    }
    return json::Value(nullptr);
}

} // namespace kesmo::app
