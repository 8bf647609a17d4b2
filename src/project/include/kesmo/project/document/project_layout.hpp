#pragma once

// Which responsive layout of an open project the editor shows.

#include <kesmo/project/document/project.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// The project's current layout pair; (0, 0) while the base layout is
// current.
[[nodiscard]] LayoutPair project_layout(const ProjectState& project);

} // namespace kesmo::project
