#pragma once

// Deleting and duplicating elements when the scenes' timelines refer to
// them. An across-scene element is animated from every scene's timelines
// (as `element_id` [id]), so its removal or copy touches all of them, and
// copied effect presets need ids of their own in each timeline.

#include <cstdint>
#include <set>
#include <span>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// The ids that deleting the listed elements removes below a layer root:
// each listed element with its whole subtree, and every group all of whose
// children go, repeated upwards (a group without children goes only when
// it is listed).
[[nodiscard]] std::set<std::int64_t> collect_removed_ids(const json::Value& layer_root,
                                                         std::span<const std::int64_t> listed);

// Drops every element whose integer id is in the set from the container's
// `children`, at every depth, keeping the others' order.
void remove_elements_by_id(json::Value& container, const std::set<std::int64_t>& ids);

// The element references (layer "across") of the across-scene elements at
// the selected paths below the layer record, leaving out those inside
// another selected element.
[[nodiscard]] json::Array across_element_records(std::span<const std::string> paths,
                                                 const json::Value& across_layer,
                                                 std::int64_t scene_id);

// Rewrites every across-scene reference ([id] with the id in the map) below
// the value to the mapped id; other references stay.
void renumber_across_references(json::Value& value, const ElementIdMap& ids);

// Deletes (`duplicate` false: the map's keys are the removed ids) or copies
// (`duplicate` true: old id to new) the across-scene elements' animations
// in every timeline of every scene. Copies get fresh effect-preset ids from
// the larger of the timeline's `next_preset_id` (2000 when missing) and its
// highest `effectId` + 1; a timeline's duration follows its content end.
// Fails with "Invalid preset ID" or "No available preset IDs".
[[nodiscard]] Result<void> update_across_timelines(json::Value& document, const ElementIdMap& ids,
                                                   bool duplicate, LayoutPair layout);

} // namespace kesmo::project
