#pragma once

// The structural commands of the Edit, Scene and Insert menus, the stage's
// context menu and the element tree, on the selection the page saw, as rows
// of the edit command.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/app/edits/edit_row.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>

namespace kesmo::app {

// The menu's rows first check the request: "Missing scene", "Missing
// selection", and "The selection changed before the edit" unless scene and
// elements are what the session shows. Then each commits one step named
// after it, or fails with "Select editable elements on the main scene
// layer", "Select one element to rename", "Missing name", "Missing text" or
// the operations' messages. An action without a row of its own fails with
// "Unknown editor action".
[[nodiscard]] EditRowBody delete_elements_row, duplicate_elements_row, duplicate_scene_row;
[[nodiscard]] EditRowBody rectangle_row, text_row, unknown_action_row;
// The rename of "rename-element" and the new scene of "new-scene" when
// they come from the menu.
[[nodiscard]] EditRowBody menu_rename_row, menu_new_scene_row;

inline constexpr EditRow menu_edit_rows[] = {
    {"delete-elements", delete_elements_row, PendingStep::Finish, StageWrite::Document,
     Relation::Unread, Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"duplicate-elements", duplicate_elements_row, PendingStep::Finish, StageWrite::Document,
     Relation::Unread, Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"duplicate-scene", duplicate_scene_row, PendingStep::Finish, StageWrite::Document,
     Relation::Unread, Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"rectangle", rectangle_row, PendingStep::Finish, StageWrite::Document, Relation::Unread,
     Playback::Stop, OwnSymbol::Allowed, Refresh::Document},
    {"text", text_row, PendingStep::Finish, StageWrite::Document, Relation::Unread, Playback::Stop,
     OwnSymbol::Allowed, Refresh::Document},
};

// Every action without a row of its own.
inline constexpr EditRow unknown_action_edit{"",
                                             unknown_action_row,
                                             PendingStep::Finish,
                                             StageWrite::Document,
                                             Relation::Unread,
                                             Playback::Stop,
                                             OwnSymbol::Allowed,
                                             Refresh::Document};

} // namespace kesmo::app
