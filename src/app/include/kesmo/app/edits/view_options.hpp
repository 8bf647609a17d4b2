#pragma once

// The editor's view options set from the page, with no undo step.

#include <cstdint>
#include <optional>

#include <kesmo/app/edits/edit_row.hpp>

namespace kesmo::app {

// The edit command's row of the view options.
[[nodiscard]] EditRowBody show_row;

inline constexpr EditRow view_option_rows[] = {
    {"show", show_row, PendingStep::Finish, StageWrite::Own, Relation::Unread, Playback::Keep,
     OwnSymbol::Allowed, Refresh::Document},
};

} // namespace kesmo::app
