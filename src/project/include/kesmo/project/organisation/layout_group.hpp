#pragma once

// Fitting a group's box to its members again after they moved inside it,
// without anything moving on the stage: the group's box becomes the
// members' bounds, its translation makes up for its own transform, and the
// members shift back by the same amount, keys included.

#include <cstdint>
#include <span>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/records/selection.hpp>

namespace kesmo::project {

// Fits every selected group (inner groups first) in the layouts concerned:
// the current layout in responsive mode, else the base layout and every
// layout of the layer root or the group. Animated geometry is read at the
// time on the timeline. Fails with "Unknown scene", "Unknown scene layer",
// locate_element's messages, "Select a group", "Unknown timeline",
// "Missing group layout properties", "Missing base layout", "Cannot fit
// percentage geometry into a zero dimension" or "Invalid geometry keyframe".
[[nodiscard]] Result<EditOutcome<NoResult>>
layout_group_elements(const Project& project, std::int64_t scene_id, std::int64_t timeline_id,
                      std::uint32_t time, std::span<const SelectedEntry> selection);

} // namespace kesmo::project
