/*
 * Groups a project's layout state for callers, copies projects and finds scene entries by id.
 */
#include <algorithm>

#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

LayoutContext layout_context(const ProjectState& project) {
    return LayoutContext{project.responsive_mode, project.base_layout_current, project.hCurrentId,
                         project.vCurrentId};
}

Project clone_project(const Project& project) {
    return project;
}

// The first entry with the id wins. The pointer leads into project.scenes, so it must not outlive
// the project or a change to that container.
const SceneEntry* find_scene_entry(const ProjectState& project, std::int64_t id) {
    auto scene = std::find_if(project.scenes.begin(), project.scenes.end(),
                              [&](const SceneEntry& entry) { return entry.id == id; });
    return scene == project.scenes.end() ? nullptr : &*scene;
}

Result<const SceneEntry*> require_scene_entry(const ProjectState& project, std::int64_t id) {
    if (const SceneEntry* scene = find_scene_entry(project, id))
        return scene;
    return fail("Unknown scene");
}

} // namespace kesmo::project
