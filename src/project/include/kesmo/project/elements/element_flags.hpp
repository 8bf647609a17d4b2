#pragma once

// Locking and hiding elements. The flags are the element members `isLocked`
// (no longer selectable or editable on the stage) and `isVisible`. One
// operation serves the element tree, the timeline rows and the lock and hide
// commands: it toggles a flag on a list of targets or on every top-level
// element of a scene and of the across-scene layer, carries the change down
// to the targets' descendants and, for a show or an unlock, up to their
// ancestors and their layer, and tells which selected elements stay
// selectable and which undo name the step carries.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// The value of a flag: the member when it is a boolean, else true for
// "isVisible" and false for "isLocked" (a missing member means visible and
// unlocked).
[[nodiscard]] bool element_flag(const json::Value& element, std::string_view flag);

// Sets the flag on the element and, recursively, on each child whose flag
// differs from the value; a child that already has the value is skipped with
// its whole subtree.
void set_flag_recursive(json::Value& element, std::string_view flag, bool value);

// Finds the element with the id below the layer root (depth first, document
// order) and sets the flag on it with set_flag_recursive. For a show or an
// unlock every ancestor between the root and the element gets the value too.
// Gives whether the element was found.
bool set_flag_in_subtree(json::Value& root, std::int64_t id, std::string_view flag, bool value);

// What a flag change leaves: the selected elements that stay selectable and
// the step's undo name.
struct FlagChange {
    std::vector<ElementReference> remaining_selection;
    std::string undo_name;
};

enum class FlagScope : bool {
    Targets = false, // the listed targets
    All = true,      // every top-level element of both layers
};

// Changes "isVisible" or "isLocked" of the scene's elements through the edit
// driver. Targets and selection are (element id, layer) pairs, layer 0 for
// the scene's own layer and 1 for the across-scene layer; a target listed
// twice counts once. The new value is a toggle: for "All" with "isVisible",
// show when nothing is visible, else hide; otherwise set when any entry lacks
// the flag's true value, else clear; except that locking targets toggles each
// one on its own. The caller commits a changed project under the undo name.
// Fails with "Invalid element flag", "No active scene", "Missing element ID"
// (a top-level element without an integer id, in "All" mode), "The element
// changed" (a target that is no longer there) or the driver's errors.
[[nodiscard]] Result<EditOutcome<FlagChange>>
set_element_tree_flags(const Project& project, std::int64_t scene_id, std::string_view flag,
                       FlagScope scope, std::span<const ElementReference> targets,
                       std::span<const ElementReference> selection);

} // namespace kesmo::project
