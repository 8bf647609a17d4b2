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
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/model/tree/expansion_record.hpp>

namespace kesmo::project {

// Folds or unfolds a branch via the edit driver, committed with no history
// step; the record keeps the wanted state (changed or not) and counts a
// commit. `layer`: 0 scene, 1 across-scene. Fails with "Invalid element
// layer", "The element branch changed" (no such branch, or it has no
// children) or the driver's errors; then record and project are unchanged.
[[nodiscard]] Result<void> set_element_tree_expansion(ExpansionRecord& record, Project& project,
                                                      std::int64_t scene_id, std::int64_t layer,
                                                      std::optional<std::int64_t> element_id,
                                                      bool expanded);

} // namespace kesmo::project
