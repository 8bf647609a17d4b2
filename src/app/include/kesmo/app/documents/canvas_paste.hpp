#pragma once

// Content that the stage made of what another program copied (freeform
// shapes, a text, a vector image), pasted into the shown scene as one
// "Paste" step.

#include <cstdint>
#include <optional>

#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// `scene`: the scene the requesting window shows. Messages: "The displayed
// scene changed", "Canvas closed", "The Canvas changed before paste",
// "Invalid Canvas paste", "No pasted shapes", "Missing pasted text",
// "Missing pasted element ID", and those of the insertion and the commit.
// Nothing changes on a failure.
[[nodiscard]] Result<void> paste_canvas_items(Session& session, std::optional<std::int64_t> scene,
                                              const json::Value& content);

} // namespace kesmo::app
