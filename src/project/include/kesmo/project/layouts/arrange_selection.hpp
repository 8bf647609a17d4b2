#pragma once

// The Edit menu's align, distribute, space and match-size commands on the
// selection of one scene, as the editor shows it at the playhead: elements
// are measured with their animated values at that time, in the current
// responsive layout, and what the arrangement changes is keyed there.

#include <cstdint>
#include <span>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/records/scene_layer.hpp>
#include <kesmo/project/records/selection.hpp>

namespace kesmo::project {

// A copy of the element with the values of every `respProps` entry as
// they stand at the time (ms) of the timeline; an across-layer scene
// record (type 8) is copied as stored.
[[nodiscard]] json::Value element_at_time(const json::Value& element, const json::Value& timeline,
                                          std::uint32_t time, ElementLayer layer);

// Arranges the selection (in selection order) of the scene as the
// arguments say: `operation` (the arrangement's name: an align_,
// distribute_ or space_ operation, or "same_width", "same_height",
// "same_size"), `reference` ([element id, layer] of the selected element
// the others follow; the first one otherwise), `relative_to` ("parent" to
// arrange inside the parent; not read for the same_ operations) and
// `flexible_layout` (true, with "parent": positions in percent of the
// parent). Elements either share a parent or all lie at the top of the
// scene's or the across-scene layer. Changed values are keyed at the time
// on the timeline as automatic keyframing says (never with a flexible
// layout). Nothing that keeps its value is rewritten, so an arrangement
// that moves nothing is no change.
//
// Messages: "Missing arrangement", "Not enough elements for this
// arrangement", "Missing document", "Unknown scene", "Unknown timeline",
// "Unknown layer", "Unknown scene layer", locate_element's, "Missing parent
// group", "Missing reference size", "Unknown reference layout", "Choose
// elements that share a container", those of arrange_positions and
// match_reference_size, and those of apply_property_changes_at_time.
[[nodiscard]] Result<EditOutcome<NoResult>>
arrange_selection(const Project& project, std::int64_t scene_id, std::int64_t timeline_id,
                  std::uint32_t time, std::span<const SelectedEntry> selection,
                  const json::Value& arguments);

// The undo step of an arrangement: "Set Same Size" for the same_
// operations, "Set Alignment" for the others.
[[nodiscard]] std::string_view arrange_undo_name(std::string_view operation);

} // namespace kesmo::project
