#pragma once

// The element organisation of the open document: moves between the
// scene's layer and the across-scene layer, grouping, ungrouping, stacking
// moves and drags in the element tree, and the arrangements (align,
// distribute, space, same size, original size, group layout). Runs with
// the session map locked; a failure changes nothing.

#include <string_view>

#include <kesmo/app/edits/edit_row.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// "arrange_elements" arranges the addressed elements of the shown scene
// and keeps the selection, giving {changed, elements}; the organisation
// names ("move_element", "drag_elements", "group_elements",
// "group_editor_selection", "ungroup_elements", "move_elements_to_layer")
// give the organisation's result and select what it made in the shown
// scene (a single move keeps the selection). Arguments: `scene_id`,
// `element_ids`, `layer`, `to_layer`, `operation`, `reference_id`,
// `relative_to` and the drop members. Messages: "This project is open for
// inspection", "Missing scene ID", "Missing arrangement", "Select elements
// to organize", the scene, element, lock, parent and type texts that name
// the tool to call next, and the operations' own.
[[nodiscard]] Result<json::Value> arrange_or_move_elements(Session& session,
                                                           std::string_view operation,
                                                           const json::Value& arguments);

// The element tree's drop: `dragged` ([id, layer] pairs of one layer, else
// "Choose elements on one layer"), `target_id` and `position`.
[[nodiscard]] Result<void> drag_elements(Session& session, std::int64_t scene_id,
                                         json::Value request);

// The edit command's row of the organisation and arrangement of the
// selection.
[[nodiscard]] EditRowBody organize_row;

inline constexpr EditRow organize_rows[] = {
    {"organize", organize_row, PendingStep::Finish, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
};

} // namespace kesmo::app
