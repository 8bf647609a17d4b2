#pragma once

// Deleting the editor's selection in one step when it spans both layers of a
// scene: the scene's own elements through the scene operation, the
// across-scene ones with their animations in every scene.

#include <cstdint>
#include <span>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/records/selection.hpp>

namespace kesmo::project {

// Deletes a selection of either or both layers; the new project, or "No
// elements were removed".
[[nodiscard]] Result<Project> delete_across_elements(const Project& project, std::int64_t scene_id,
                                                     std::span<const SelectedEntry> selection);

} // namespace kesmo::project
