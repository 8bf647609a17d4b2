#pragma once

// Pasting or duplicating elements copied from a scene of the same project.
// Every copy gets a fresh id, references between the copied elements follow
// the new ids, and the copied animation entries go into the destination's
// matching timelines and layouts with fresh effect-preset ids.

#include <cstdint>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// One animation entry of a copied element or of one of its descendants.
struct CopiedAnimation {
    std::int64_t timeline_id = 0;
    LayoutPair layout;
    json::Value entry; // the ElementAnimation as stored
};

// Where a copied element came from: inside a group that was not copied
// itself (`nested`, with that group's id), or the top of its layer.
struct CopiedOrigin {
    bool nested = false;
    std::int64_t group_id = 0;
};

struct CopiedLayer {
    json::Array elements; // whole subtrees, in tree order
    std::vector<CopiedAnimation> animations;
    std::vector<CopiedOrigin> origins; // one per element
    std::int64_t source_scene_id = 0;
    bool foreign = false; // counts as another scene even when the ids match
};

// The integer ids of the element and its descendants, depth first.
[[nodiscard]] std::vector<std::int64_t> collect_tree_ids(const json::Value& element);

// Gives the element and every descendant its mapped id; fails with "Missing
// object ID" for one without an integer id.
[[nodiscard]] Result<void> assign_copied_ids(json::Value& element, const ElementIdMap& ids);

// Replaces every plain `element_id` (a non-negative integer) in the map by
// its new id; one outside the copy stays within the same scene and fails
// with "The copied element refers to another element in its original
// scene" elsewhere. Other `element_id` forms are left alone.
[[nodiscard]] Result<void> remap_element_refs(json::Value& value, const ElementIdMap& ids,
                                              bool same_scene);

// Puts the copy into `scene` (changed in place): at the end of its
// container (paste) or right after each original (`duplicate`), and sets
// the scene's `nextChildId` past the new ids. Gives the new ids of the
// copied top-level elements. Messages: "Missing object ID", "No available
// object IDs", remap_element_refs's, "Missing target timelines", "The
// destination has no matching timeline", "Invalid preset ID", "Missing
// target timeline layouts", "The destination has no matching timeline
// layout", "Missing animation tracks", "Paste nested elements in their
// source group or copy the whole group", "The copied group no longer
// exists", "Missing scene children", "Original element no longer exists".
[[nodiscard]] Result<std::vector<std::int64_t>>
paste_copied_elements(json::Value& scene, const CopiedLayer& copy, bool duplicate);

} // namespace kesmo::project
