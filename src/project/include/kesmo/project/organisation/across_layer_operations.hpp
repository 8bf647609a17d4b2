#pragma once

// Deleting and duplicating elements of the across-scene layer, whose
// animations live in every scene's timelines, and deleting a selection that
// spans both layers of a scene in one step.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/records/selection.hpp>

namespace kesmo::project {

// The selection split by layer, each in selection order. Fails with
// "Unknown scene", or "Select editable elements" for an empty selection or
// an entry that is not an unlocked element of its layer.
struct EditableSelection {
    std::vector<std::int64_t> main_ids;
    std::vector<std::int64_t> across_ids;
};
[[nodiscard]] Result<EditableSelection>
check_editable_selection(const ProjectState& project, std::int64_t scene_id,
                         std::span<const SelectedEntry> selection);

// "delete_element" or "duplicate_element" on across-scene elements, with
// their animations in every scene. Result {elements, changed: true}.
// Checked first: "No across layer", "Unknown scene", "Select distinct
// elements"; then locate_element's messages, "Unknown across-layer
// operation", "No available IDs", "Unable to allocate unique element IDs",
// "Another element still refers to this across-layer element", and the
// preset-id messages of the timeline update.
[[nodiscard]] Result<EditOutcome<json::Value>>
across_layer_operation(const Project& project, std::string_view operation, std::int64_t scene_id,
                       std::span<const std::int64_t> element_ids);

} // namespace kesmo::project
