#pragma once

// The frequent edits that bypass the edit driver: renaming a scene, moving an
// element and changing an opacity key. Each changes one typed index of the
// project in place (a scene name, a position, a key value); the next
// write_manifest_text rewrites only those numbers and strings. A move while a
// breakpoint layout is current cannot be done in place and goes through the
// element's properties instead.
//
// Each runs as one history step: when the editor cannot show the result,
// the step is undone and leaves no trace; after any error the project and its
// redo list are as they were.

#include <cstdint>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/project/history/editor_session.hpp>

namespace kesmo::project {

// The words of a text (split at white space) joined by single spaces.
[[nodiscard]] std::string normalize_scene_name(std::string_view text);

// Renames a scene ("Rename Scene"). Fails with "Enter a scene name", "Unknown
// scene", "The scene name already exists.\nPlease enter another name." (the
// name of another scene, of an element of this scene, of the across-scene
// layer or of one of its elements), or the refresh's message. Renaming to the
// current name records nothing.
[[nodiscard]] Result<void> rename_scene_edit(EditorSession& session, std::int64_t scene_id,
                                             std::string_view name);

// Moves an element to a position in pixels ("Change Position"). Fails with
// "Invalid position" (not finite), "Unsupported element or layout" (the
// element has no position that can be edited so: it is animated, or not in
// pixels in the current layout), the element change's messages, or the
// refresh's message. An equal position records nothing.
[[nodiscard]] Result<void> change_position_edit(EditorSession& session, std::int64_t scene_id,
                                                std::int64_t element_id, double x, double y);

// Sets the value of an opacity key ("Change Opacity"). Fails with "Opacity
// must be in the range 0..1", "Unsupported keyframe" (no such key of the
// base layout) or the refresh's message. An equal value records nothing.
[[nodiscard]] Result<void> change_opacity_edit(EditorSession& session, std::int64_t scene_id,
                                               std::int64_t element_id, std::uint32_t time_ms,
                                               double value);

} // namespace kesmo::project
