#pragma once

// Undo and redo from the page: one step, or the steps the page listed by
// their labels, most recent first, refused once the history differs.

#include <cstdint>
#include <optional>

#include <kesmo/app/edits/edit_row.hpp>

namespace kesmo::app {

// The edit command's rows of the history; "The document history has
// changed" and the steps' messages.
[[nodiscard]] EditRowBody undo_row, redo_row;

inline constexpr EditRow history_rows[] = {
    {"undo", undo_row, PendingStep::Finish, StageWrite::Document, Relation::Unread, Playback::Stop,
     OwnSymbol::Allowed, Refresh::Document},
    {"redo", redo_row, PendingStep::Finish, StageWrite::Document, Relation::Unread, Playback::Stop,
     OwnSymbol::Allowed, Refresh::Document},
};

} // namespace kesmo::app
