#pragma once

// Shapes, vector images and text copied on the stage itself, pasted back
// into the scene the window shows as one "Paste" step.

#include <cstdint>
#include <optional>

#include <kesmo/app/edits/edit_row.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// `content` is what the stage gave: {revision, kind "shapes" with `items`,
// "image" with SVG `value`, or "text" with `value`, `x`, `y`}. Fails with
// "The displayed scene changed", "Canvas closed", "The Canvas changed before
// paste", "Invalid Canvas paste", "No pasted shapes", "Missing pasted SVG",
// "Missing pasted SVG resource", "Missing pasted text", "Missing pasted
// element ID" and the insertion's and the commit's messages; nothing
// changes then.
[[nodiscard]] Result<void> paste_canvas_items(Session& session,
                                              std::optional<std::int64_t> shown_scene,
                                              const json::Value& content);

// The edit command's row of the stage's own paste.
[[nodiscard]] EditRowBody stage_paste_row;

inline constexpr EditRow stage_paste_rows[] = {
    {"paste-canvas-content", stage_paste_row, PendingStep::Finish, StageWrite::Own,
     Relation::Unread, Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
};

} // namespace kesmo::app
