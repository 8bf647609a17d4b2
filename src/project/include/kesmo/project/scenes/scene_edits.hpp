#pragma once

// Edits made so often (a drag, a slider, a rename) that running the whole
// edit driver for each would be felt. They patch the project's typed indexes
// directly, and writing the manifest out later touches only those values. A
// drag in a breakpoint layout is the exception: it has to go through the
// element's properties.
//
// Every edit is a single undoable step. If the editor then fails to show the
// result, the step is taken back without a trace; whatever fails, the project
// and its redo list end as they started.

#include <cstdint>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/project/history/editor_session.hpp>

namespace kesmo::project {

// Collapses runs of white space to one space and trims both ends.
[[nodiscard]] std::string normalize_scene_name(std::string_view text);

// Renames a scene (undo label "Rename Scene"). Fails with "Enter a scene
// name", "Unknown scene", "The scene name already exists.\nPlease enter
// another name." (taken by another scene, one of this scene's elements, or
// the across-scene layer or its elements) or the refresh's message. The same
// name again records no step.
[[nodiscard]] Result<void> rename_scene_edit(EditorSession& session, std::int64_t scene_id,
                                             std::string_view name);

// Moves an element to `x`, `y` in pixels ("Change Position"). Fails with
// "Invalid position" (NaN or infinite), "Unsupported element or layout" (an
// animated position, or one not kept in pixels in this layout), the element
// change's messages or the refresh's. The same position records no step.
[[nodiscard]] Result<void> change_position_edit(EditorSession& session, std::int64_t scene_id,
                                                std::int64_t element_id, double x, double y);

// Sets the base layout's opacity key at `time_ms` ("Change Opacity"). Fails
// with "Opacity must be in the range 0..1", "Unsupported keyframe" (no key
// there) or the refresh's message. The same value records no step.
[[nodiscard]] Result<void> change_opacity_edit(EditorSession& session, std::int64_t scene_id,
                                               std::int64_t element_id, std::uint32_t time_ms,
                                               double value);

} // namespace kesmo::project
