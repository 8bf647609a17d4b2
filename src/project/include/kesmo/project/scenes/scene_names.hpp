#pragma once

// Whether a scene or element name is taken, answered from the scene index so
// that renames never read the document tree. Scenes and elements share one
// name space per scene, across-scene layer included.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// What is being named.
enum class NamedLayer : bool {
    Scene = false, // a scene, or an element of a scene's own layer
    Across = true, // the across-scene layer, or one of its elements
};
enum class NamedThing : bool {
    Layer = false,  // the scene or the across-scene layer itself
    Element = true, // an element (its id is exempt)
};

// True when `name` is taken for the scene (the own scene is the one with
// `scene_id`):
//   - for each scene of the index: the own scene (or every scene, when
//     naming on the across-scene layer) clashes by its name when an element
//     or the across-scene layer is named, and by each of its element names
//     except, for an element of the scene's own layer, the element itself;
//     any other scene clashes by its name;
//   - the across-scene layer clashes by its name, unless the layer itself is
//     being renamed, and by each of its element names except, for an element
//     of that layer, the element itself.
[[nodiscard]] bool find_scene_by_name(const ProjectState& project, std::int64_t scene_id,
                                      NamedLayer layer, NamedThing thing, std::int64_t element_id,
                                      std::string_view name);

// The name of a new scene: for an empty base Scene_1, Scene_2, ...; else the
// base itself, then base_1, base_2, ...; the first that no scene has
// (exact, case-sensitive). Element names do not count.
[[nodiscard]] std::string default_scene_name(std::span<const std::string> scene_names,
                                             std::string_view base);

// Renames a scene (layer 0) or the across-scene layer (layer 1) through the
// edit driver; the name is normalised first and the same name again is no
// change. Fails with "Unknown scene", "Unknown scene layer", "Invalid scene
// name", "The scene name already exists.\nPlease enter another name.",
// "Missing document" or the driver's messages.
[[nodiscard]] Result<EditOutcome<NoResult>> rename_scene(const Project& project,
                                                         std::int64_t scene_id, std::int64_t layer,
                                                         std::string_view name);

// The (id, name) of each scene record in order, for the scene clipboard: a
// text `name`, else "". Fails with "Missing id in clipboard data" for a
// record without an integer `id`.
[[nodiscard]] Result<std::vector<std::pair<std::int64_t, std::string>>>
scene_name_list(const json::Array& scenes);

} // namespace kesmo::project
