/*
 * Gives a default pair while the base layout is current, otherwise both stored ids.
 */
#include <kesmo/project/document/project_layout.hpp>

namespace kesmo::project {

LayoutPair project_layout(const ProjectState& project) {
    if (project.base_layout_current)
        return {};
    return {project.hCurrentId, project.vCurrentId};
}

} // namespace kesmo::project
