#pragma once

// The folds of the element pane's branches (a layer, or a group with
// children; stored as its `expanded_elementpane`) that an editor session asked
// for, laid again over whatever document undo or redo brings back.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/scene_layer.hpp>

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

// The object a key names: the layer root (the scene, or the first
// across-scene record) or an element under it. Null unless it has a
// non-empty `children` array, since a leaf has nothing to fold.
[[nodiscard]] json::Value* find_element_branch(json::Value& document, const BranchKey& key);

// Writes the state onto the branch the key names; false when there is none.
[[nodiscard]] bool set_branch_expanded(json::Value& document, const BranchKey& key, bool expanded);

// Writes every recorded state, in key order, onto the branch it names;
// branches no longer in the document are passed over. An edit for the edit
// driver.
[[nodiscard]] Result<void> apply_expansion_record(json::Value& document,
                                                  const ExpansionRecord& record);

} // namespace kesmo::project
