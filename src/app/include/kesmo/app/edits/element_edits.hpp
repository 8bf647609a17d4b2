#pragma once

// Editor operations on a few elements or scenes of the open document:
// deleting and duplicating across-scene elements, renaming an element of
// the element tree and taking one property override out of the selected
// scenes. Each runs with the session map locked and commits one undo step;
// a failure leaves project, history and selection as they were.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/app/edits/edit_row.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// Whether an element operation chooses the selection afterwards.
enum class KeepSelection : bool { No, Yes };

// "delete_element" or "duplicate_element" on across-scene elements (the
// across-layer operation's messages for other names). Gives the first row
// of the result; a delete's row carries the result's `changed`. Duplicates
// become the selection when the operation's scene is shown and the caller
// does not keep it. "This project is open for inspection", "Missing
// across-layer result" and the operation's and the commit's messages.
[[nodiscard]] Result<json::Value> element_operation(Session& session, std::string_view operation,
                                                    std::int64_t scene_id,
                                                    const std::vector<std::int64_t>& element_ids,
                                                    KeepSelection keep);

// Names the target, one of the selection the page saw: "The selection
// changed before the edit" unless that selection is the session's, in
// order, in the shown scene; "Unknown element layer"; the property
// update's messages (the duplicate-name question among them).
[[nodiscard]] Result<void> rename_element(Session& session, std::int64_t scene_id,
                                          const std::vector<ElementPair>& expected,
                                          std::int64_t target_id, std::int64_t target_layer,
                                          const std::string& name);

// Removes the override `field` names from the selected scenes that list it
// (the arguments' `scene_ids` must be that selection, in any order). Gives
// {cleared}. "The selection or playhead has changed", "There is no override
// for the current selection", "No active scene" and the removal's messages.
[[nodiscard]] Result<json::Value> remove_scene_property_override(Session& session,
                                                                 const json::Value& arguments,
                                                                 const json::Value& field);

// The edit command's rows of names and properties: a scene's name from the
// scene list, an element's or a scene's from the element tree, and the
// Properties pane's change of the selection.
[[nodiscard]] EditRowBody rename_row, rename_element_row, element_properties_row;

inline constexpr EditRow element_edit_rows[] = {
    {"rename", rename_row, PendingStep::Skip, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"rename-element", rename_element_row, PendingStep::Finish, StageWrite::Document,
     Relation::Unread, Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"element-properties", element_properties_row, PendingStep::Skip, StageWrite::Document,
     Relation::Read, Playback::Stop, OwnSymbol::Refused, Refresh::Document},
};

} // namespace kesmo::app
