#pragma once

// The folds of the element pane's branches that an editor session asked for,
// laid again over whatever document undo or redo brings back.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>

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

} // namespace kesmo::project
