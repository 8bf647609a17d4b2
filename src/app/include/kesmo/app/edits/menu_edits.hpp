#pragma once

// The structural commands of the Edit, Scene and Insert menus, the stage's
// context menu and the element tree, on the selection the page saw.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/app/edits/edit_row.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>

namespace kesmo::app {

// Runs the action ("delete-elements", "duplicate-elements",
// "rename-element", "new-scene", "duplicate-scene", "rectangle", "text")
// and commits one step named after it. "The selection changed before the
// edit" unless scene and elements are what the session shows; "Select
// editable elements on the main scene layer", "Select one element to
// rename", "Missing name", "Missing text", "Unknown editor action" and the
// operations' messages.
[[nodiscard]] Result<void> run_menu_edit(Session& session, const std::string& action,
                                         std::int64_t scene_id,
                                         const std::vector<ElementPair>& elements,
                                         const std::optional<std::string>& name);

// The edit command's row of the menu's edits: every action without a row
// of its own.
[[nodiscard]] RowOutcome menu_row(Session& session, EditRequest& request,
                                  std::optional<std::int64_t> symbol);

inline constexpr EditRow menu_edit_row{"",
                                       menu_row,
                                       PendingStep::Finish,
                                       StageWrite::Document,
                                       Relation::Unread,
                                       Playback::Stop,
                                       OwnSymbol::Allowed,
                                       Refresh::Document};

} // namespace kesmo::app
