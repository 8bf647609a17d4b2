#pragma once

// Expanding and collapsing branches of the element pane. A branch is a
// scene's own layer, the across-scene layer or a group with children; its
// state is the boolean `expanded_elementpane` of that object. The change is
// saved with the document but is no undoable step. Because undo and redo
// exchange whole project states, the editor session also keeps every
// expansion the user asked for in an ExpansionRecord, which the history
// steps apply again to a restored document.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/organisation/element_tree.hpp>

namespace kesmo::project {

// A branch of the pane. Keys order the across-scene layer before the
// scene's own layer, then by scene id, layer branches before group branches,
// then by element id (0 for a layer branch).
struct BranchKey {
    LayerKind layer = LayerKind::Main;
    std::int64_t scene_id = 0;
    std::optional<std::int64_t> element_id; // nothing for the layer itself

    friend bool operator==(const BranchKey&, const BranchKey&) = default;
    friend std::strong_ordering operator<=>(const BranchKey& a, const BranchKey& b);
};

// The expansions asked for during an editor session.
struct ExpansionRecord {
    std::map<BranchKey, bool> expanded;
    std::uint64_t change_count = 0; // changes committed to the project
};

// The branch object of a document: the layer root (the scene with the id, or
// the first across-scene record), or the element with the id below it; only
// when its `children` is an array with at least one element.
[[nodiscard]] json::Value* find_element_branch(json::Value& document, const BranchKey& key);

// Sets a branch's `expanded_elementpane` through the edit driver and
// commits a change without a history entry; the record counts the commit and
// keeps the state for the branch either way. `layer` is 0 for the scene's
// own layer and 1 for the across-scene layer. Fails with "Invalid element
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
