#include <algorithm>

#include <kesmo/project/scenes/scene_names.hpp>

namespace kesmo::project {

namespace {

bool names_element(const SceneEntry& entry, std::string_view name,
                   std::optional<std::int64_t> exempt) {
    return std::any_of(
        entry.element_name_map.begin(), entry.element_name_map.end(),
        [&](const auto& element) { return element.second == name && element.first != exempt; });
}

} // namespace

bool find_scene_by_name(const ProjectState& project, std::int64_t scene_id, NamedLayer layer,
                        NamedThing thing, std::int64_t element_id, std::string_view name) {
    bool across = layer == NamedLayer::Across;
    bool element = thing == NamedThing::Element;
    for (const SceneEntry& scene : project.scenes) {
        if (across || scene.id == scene_id) {
            if (scene.name == name && (element || across))
                return true;
            auto exempt = element && !across ? std::optional(element_id) : std::nullopt;
            if (names_element(scene, name, exempt))
                return true;
        } else if (scene.name == name) {
            return true;
        }
    }
    if (const auto& layer_entry = project.across_scene) {
        if (layer_entry->name == name && !(across && !element))
            return true;
        auto exempt = element && across ? std::optional(element_id) : std::nullopt;
        if (names_element(*layer_entry, name, exempt))
            return true;
    }
    return false;
}

} // namespace kesmo::project
