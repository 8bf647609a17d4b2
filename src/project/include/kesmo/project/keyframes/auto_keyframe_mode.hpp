#pragma once

// The auto-keyframe switch (`autoKeyframeMode`): while on, every property
// edit made at the playhead also keys it. It is a working mode rather than
// content, so it is saved but never undone.

#include <functional>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>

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

} // namespace kesmo::project
