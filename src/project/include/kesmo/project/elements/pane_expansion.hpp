#pragma once

// Open and closed branches of the element pane (a layer, or a group with
// children; stored as its `expanded_elementpane`). Folding a branch is saved
// but must not be undone with the edits around it, so it is no history step;
// and since undo puts back an older document, the session remembers each
// fold in an ExpansionRecord and lays it over whatever undo or redo restores.

#include <cstdint>
#include <optional>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/expansion_record.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// The object a key names: the layer root (the scene, or the first
// across-scene record) or an element under it. Null unless it has a
// non-empty `children` array, since a leaf has nothing to fold.
[[nodiscard]] json::Value* find_element_branch(json::Value& document, const BranchKey& key);

// Folds or unfolds a branch via the edit driver, committed with no history
// step; the record keeps the wanted state (changed or not) and counts a
// commit. `layer`: 0 scene, 1 across-scene. Fails with "Invalid element
// layer", "The element branch changed" (no such branch, or it has no
// children) or the driver's errors; then record and project are unchanged.
[[nodiscard]] Result<void> set_element_tree_expansion(ExpansionRecord& record, Project& project,
                                                      std::int64_t scene_id, std::int64_t layer,
                                                      std::optional<std::int64_t> element_id,
                                                      bool expanded);

// Writes every recorded state, in key order, onto the branch it names;
// branches no longer in the document are passed over. An edit for the edit
// driver.
[[nodiscard]] Result<void> apply_expansion_record(json::Value& document,
                                                  const ExpansionRecord& record);

} // namespace kesmo::project
