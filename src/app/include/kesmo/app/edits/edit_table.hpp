#pragma once

// The edit command's rows, gathered from the edits that own them, and the
// one dispatcher that picks an action's row.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <kesmo/app/edits/edit_row.hpp>

namespace kesmo::app {

// Every action's row, in the table's order.
[[nodiscard]] std::span<const EditRow> edit_rows();

// The action's row; the unknown action's for an action without one.
[[nodiscard]] const EditRow& edit_row(std::string_view action);

// Runs one action on a locked session after the playback stop. `symbol`:
// the resource id of the symbol this document edits, if it is one.
[[nodiscard]] EditRowBody dispatch_edit;

} // namespace kesmo::app
