#pragma once

// The auto-keyframe switch (`autoKeyframeMode`): while on, every property
// edit made at the playhead also keys it. It is a working mode rather than
// content, so it is saved but never undone.

#include <cstdint>
#include <functional>
#include <optional>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// Rebuilds the editor's stage from the session after its project changed.
using CanvasRefresh = std::function<Result<void>()>;

// Switches `autoKeyframeMode` through the edit driver without a history
// step (its stored value is replaced, or it becomes the first member of
// `document`) and refreshes the stage; no-op if already in that state. Fails
// with the driver's error or the refresh's message, leaving the session's
// project as it was.
[[nodiscard]] Result<void> toggle_auto_keyframe_mode(Project& session, bool requested,
                                                     const CanvasRefresh& refresh_canvas);

// The auto-keyframe range switch: off, on (which also turns auto-keyframe
// on), or left as it is.
enum class RangeSwitch : std::uint8_t { Off, On, Keep };

// Writes the range switch and, when given, the timeline's anchor time
// (`auto_keyframe_time`, -1 for none) in a document copy. Fails with
// "Missing document scenes", "Unknown scene" or "Unknown timeline" (a
// timeline of another scene included).
[[nodiscard]] Result<void> set_auto_keyframe_in(json::Value& document, std::int64_t scene_id,
                                                std::int64_t timeline_id, RangeSwitch range,
                                                const std::optional<json::Value>& anchor);

// The same through the edit driver, as one undoable edit; no new project
// when nothing changed.
[[nodiscard]] Result<EditOutcome<NoResult>>
set_auto_keyframe(const Project& project, std::int64_t scene_id, std::int64_t timeline_id,
                  RangeSwitch range, const std::optional<json::Value>& anchor);

// The number a key stores (`val`); "Unsupported scalar key value" for
// anything but a JSON number.
[[nodiscard]] Result<double> scalar_key_value(const json::Value& key);

} // namespace kesmo::project
