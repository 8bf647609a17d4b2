#pragma once

// What the editor's organisation controls do to where elements stand in
// their layer without changing their look: display order moves, adding
// elements to a group, taking them out, and ungrouping. Each membership
// move is one full edit through organize_elements, so geometry and keys are
// kept by its rules.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/records/selection.hpp>

namespace kesmo::project {

// A selection entry found in the document.
struct SelectedElement {
    std::int64_t element_id = 0;
    int layer = 0;
    std::int64_t parent_id = 0; // 0 at the top of its layer
    std::size_t position = 0;   // in the parent's `children`
    bool is_group = false;
};

// Fails with "Missing scene layer" or locate_element's messages.
[[nodiscard]] Result<SelectedElement> resolve_selected_element(const json::Value& document,
                                                               std::int64_t scene_id, int layer,
                                                               std::int64_t element_id);

// "front", "back", "forward" or "backward" for the selected elements of
// each list they stand in ("Invalid display order" for another word, before
// anything is read), as one edit: "Unknown scene", "Missing across layer",
// "Missing element" and locate_element's messages.
[[nodiscard]] Result<EditOutcome<NoResult>>
set_display_order(const Project& project, std::int64_t scene_id,
                  std::span<const SelectedEntry> selection, std::string_view order);

// A membership change: the new project (nothing when nothing changed) and
// the selection the editor shows afterwards.
struct MembershipChange {
    std::optional<Project> changed;
    std::vector<SelectedEntry> selection;
};

// Adds the selected elements to the selected group ("Select a group and
// its siblings", "Could not change scene layer", "Missing moved element"),
// or takes the selected members out of their groups, each directly in
// front of its former group ("Select children of a group"). The given
// project is never changed.
[[nodiscard]] Result<MembershipChange>
change_group_membership(const Project& project, std::int64_t scene_id, std::uint32_t time,
                        std::span<const SelectedEntry> selection, bool add);

// Dissolves the selected groups of each layer; the new selection is their
// former members and the selected non-groups, by id then layer.
[[nodiscard]] Result<MembershipChange> ungroup_elements(const Project& project,
                                                        std::int64_t scene_id, std::uint32_t time,
                                                        std::span<const SelectedEntry> selection);

} // namespace kesmo::project
