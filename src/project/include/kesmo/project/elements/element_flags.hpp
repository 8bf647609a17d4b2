#pragma once

// Hiding and locking elements (`isVisible`, `isLocked`; a locked element
// cannot be picked or changed on the stage). The element tree, the timeline
// rows and the menu commands all toggle through one operation so they agree
// on the rules: a flag goes down to every descendant, and showing or
// unlocking also goes up to the ancestors and the layer, since a hidden
// group would hide the child again. It also reports what is left of the
// selection and the undo name.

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

// The flag as stored if boolean; otherwise the default, visible and
// unlocked.
[[nodiscard]] bool element_flag(const json::Value& element, std::string_view flag);

// Sets the flag on `element` and its descendants, but stops at a child that
// already holds the value: its subtree is left as it is.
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
// driver. Targets and selection are (element id, layer) pairs: layer 0 is
// the scene, 1 the across-scene layer; duplicates count once. The value is
// a toggle: "All" with "isVisible" shows when nothing is visible, else hides;
// otherwise the flag is set if any entry lacks it, else cleared; locking
// targets, though, flips each one by itself. The caller commits a changed
// project under the undo name.
// Fails with "Invalid element flag", "No active scene", "Missing element ID"
// (a top-level element without an integer id, in "All" mode), "The element
// changed" (a target that is no longer there) or the driver's errors.
[[nodiscard]] Result<EditOutcome<FlagChange>>
set_element_tree_flags(const Project& project, std::int64_t scene_id, std::string_view flag,
                       FlagScope scope, std::span<const ElementReference> targets,
                       std::span<const ElementReference> selection);

} // namespace kesmo::project
