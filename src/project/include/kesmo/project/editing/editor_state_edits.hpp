#pragma once

// Edits of the edit driver that put the editor's view of a document back:
// the saved editor state of a reloaded document, and the current timeline of
// scenes. Neither records an undo entry; the caller installs a changed
// project with commit_project.

#include <cstdint>
#include <map>
#include <optional>

#include <kesmo/error.hpp>
#include <kesmo/project/document/editor_state.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// Applies the saved state (read_scene_playheads) and completes every
// timeline's display options. Unchanged when the document already matches.
// Fails with "Missing document" or the driver's errors.
[[nodiscard]] Result<EditOutcome<NoResult>>
restore_editor_state_edit(const Project& project, const SavedEditorState& state);

// Makes the mapped timeline current in each scene of `scenes` whose integer
// id the map holds (the across-scene layer is not visited). Nothing for an
// empty map (the manifest is not even written); otherwise the driver's
// outcome, or "Missing document" or the driver's errors.
[[nodiscard]] Result<std::optional<EditOutcome<NoResult>>>
set_current_timelines_edit(const Project& project,
                           const std::map<std::int64_t, std::int64_t>& timelines);

} // namespace kesmo::project
