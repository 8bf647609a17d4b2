#pragma once

// The document's auto-keyframe switch (`autoKeyframeMode`): when on, changing
// a property at the playhead creates keyframes. Switching it is saved with
// the document but is no step of the undo history.

#include <functional>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// Rebuilds the editor's stage from the session after its project changed.
using CanvasRefresh = std::function<Result<void>()>;

// Sets `autoKeyframeMode` of the session's project to the requested state by
// patching the manifest text (the value's bytes, or the member inserted as
// the document's first), installs the new project with the history and side
// state of the old one, and refreshes the stage. Nothing changes when the
// flag already has that state. Fails with the reading error of the manifest
// text (a document that is not an object, or names `autoKeyframeMode`
// twice), the error of parsing the patched text, or the refresh's message;
// the session then keeps the project it had.
[[nodiscard]] Result<void> toggle_auto_keyframe_mode(Project& session, bool requested,
                                                     const CanvasRefresh& refresh_canvas);

} // namespace kesmo::project
