#pragma once

// The floating pane windows `workspace-<pane>-<id>` of a document window
// `editor-<id>`: the command workspace_window of both pages, the page load
// and window events of those windows, their placement and the drag watch
// that lets one dock; the drag reports shared with the floating toolbars.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <kesmo/app/platform/platform.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

struct CommandCall;

// null, or the message of the check, window call or page call that failed:
// "Unknown editor pane", "Editor closed", the route's text, "Editor page
// unavailable", "The pane belongs to another floating window", "Unknown
// floating pane operation", "Expected the owning editor", "Unknown editor
// pane operation", "Expected a floating group host", "Floating pane
// unavailable", "A pane already belongs to another floating window",
// "Floating pane is already opening", "Invalid shape path action".
[[nodiscard]] Result<json::Value> workspace_window_body(CommandCall& call);

// open_owner_event_handlers from a floating timeline or pane window: the
// document window comes forward and its page opens the dialog. null, or
// "Expected a timestamp for a timeline trigger", "Editor closed", the
// route's text, "Expected an Event Handlers source pane", "Editor
// unavailable", or the window call's message.
[[nodiscard]] Result<json::Value> open_owner_event_handlers_body(CommandCall& call);

// Follows a floating pane window's moves and resizes. A move that only
// echoes a resize (the origin the resize left) is none of the user's; a
// user move of a shown, active window with the pointer in its title bar
// starts a drag, one at a time.
class FloatingMoveTracker {
public:
    // The move count a drag starts from, when this event starts one.
    [[nodiscard]] std::optional<std::uint64_t>
    observe(const Platform& platform, const std::string& label, const WindowEvent& event);
    [[nodiscard]] std::uint64_t moves() const;
    [[nodiscard]] bool dragging() const;
    [[nodiscard]] bool resized_while_dragging() const;
    // The drag is over: whether the window was resized during it.
    bool end_drag();

private:
    mutable std::mutex m_mutex;
    std::optional<std::pair<std::int32_t, std::int32_t>> m_position; // after a resize
    bool m_dragging = false;
    bool m_resized_while_dragging = false;
    std::uint64_t m_moves = 0;
};

// The content area as [x, y, width, height] in logical units, rounded half
// away from zero into the 32-bit range; null when it cannot be read.
[[nodiscard]] json::Value window_qt_rect(const Platform& platform, const std::string& label);

// The pointer over `label`'s content area in its logical units (not
// clipped to it); none when the window or the reading is not there.
[[nodiscard]] std::optional<std::pair<double, double>> pointer_in_window(const Platform& platform,
                                                                         const std::string& label);
// The pointer lies in the strip between the frame's top and the content.
[[nodiscard]] bool pointer_over_title_bar(const Platform& platform, const std::string& label);

// {"name", "kind", "data": {"x", "y"} or null} handed to `sink` with the
// document window, unless that window is gone; the sink's failure is
// dropped.
using DragSink = std::function<Result<void>(App&, const std::string& editor, json::Object)>;
void report_drag_event(App& app, const std::string& editor, const std::string& name,
                       std::string_view kind, std::optional<std::pair<double, double>> point,
                       const DragSink& sink);

} // namespace kesmo::app
