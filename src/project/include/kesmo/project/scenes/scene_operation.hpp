#pragma once

// The structural edits of one scene: new, inserted, duplicated and deleted
// scenes, a scene's name, auto-advance and place, and the elements of its
// own layer (insert, rename, change, delete, paste, duplicate). They run
// through the edit driver, so only the members they change move in the
// manifest text and every other scene keeps its bytes.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/elements/copied_elements.hpp>

namespace kesmo::project::scene_edit {

struct NewScene {};
struct InsertScene {
    std::uint64_t position = 0;
};
struct DuplicateScene {};
struct DeleteScene {};
struct InsertRectangle {};
struct InsertText {
    std::string text;
};
struct RenameElement {
    std::string name;
    std::int64_t element_id = 0;
};
struct ChangeElement {
    json::Value changes;
    std::int64_t element_id = 0;
};
struct UpdateScene {
    json::Value changes; // `auto_advance`, `name`, `index`
};
struct DeleteElements {
    std::vector<std::int64_t> element_ids;
};
struct PasteElements {
    CopiedLayer copy;
};
struct DuplicateElements {
    CopiedLayer copy;
};

} // namespace kesmo::project::scene_edit

namespace kesmo::project {

using SceneOperation =
    std::variant<scene_edit::NewScene, scene_edit::InsertScene, scene_edit::DuplicateScene,
                 scene_edit::DeleteScene, scene_edit::InsertRectangle, scene_edit::InsertText,
                 scene_edit::RenameElement, scene_edit::ChangeElement, scene_edit::UpdateScene,
                 scene_edit::DeleteElements, scene_edit::PasteElements,
                 scene_edit::DuplicateElements>;

// What the editor shows after the edit: the new scene (new, inserted,
// duplicated), the scene that took a deleted one's place, else the given
// one; and the elements to select (an inserted element, the renamed or
// changed one, the new top-level elements of a paste or duplicate).
struct SceneEdit {
    std::int64_t scene_id = 0;
    std::vector<std::int64_t> selection;

    friend bool operator==(const SceneEdit&, const SceneEdit&) = default;
};

// Applies the operation to the scene `scene_id` of a document copy; the
// project is the state before the edit (its scene index and scene-id
// counter). `across_ids` are the across-scene elements a deletion takes
// along, whose animations go too. Messages: "Unknown scene", "No available
// object IDs", "Scene index is outside the project", "Keep at least one
// scene in the project", "Missing object ID", "Expected scene changes",
// "Expected a boolean", "Enter a scene name", "The scene name already
// exists.\nPlease enter another name.", "Invalid scene index",
// "Unsupported scene property: " and the key, "Missing scene children",
// "Enter an element name", "Unknown element", "The element name already
// exists.\nPlease enter another name.", "Expected element changes", "Edit
// the animated " + channel + " on its timeline", "Another element still
// references this selection", and those of the container sizes, the
// property writer and the paste.
[[nodiscard]] Result<SceneEdit>
apply_scene_operation(json::Value& document, const ProjectState& project, std::int64_t scene_id,
                      const SceneOperation& operation,
                      const std::set<std::int64_t>& across_ids = {});

// apply_scene_operation through the edit driver; no new project when the
// document stays as it was.
[[nodiscard]] Result<EditOutcome<SceneEdit>>
scene_operation(const Project& project, std::int64_t scene_id, const SceneOperation& operation,
                const std::set<std::int64_t>& across_ids = {});

// A new rectangle (no text) or text element with the id, 20, 20, 180 x 80
// px in every layout of the scene; the text is escaped (&, <, >, line feeds
// as <br>) and coloured to contrast with each layout's background.
[[nodiscard]] json::Value new_scene_element(const json::Value& scene, std::int64_t id,
                                            const std::optional<std::string>& text);

} // namespace kesmo::project
