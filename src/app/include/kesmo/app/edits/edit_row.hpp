#pragma once

// One row of the edit command: its action, its body and the facts of what
// the command does around the body. Each edit names its rows beside its
// operation; `edit_table` gathers them.

#include <cstdint>
#include <optional>
#include <string_view>

#include <kesmo/app/edits/edit_request.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>

namespace kesmo::app {

using RowOutcome = Result<std::optional<EditNotice>>;

// Each fact has no zero value, so a row that leaves one out fails the
// table's check.
enum class PendingStep { Finish = 1, Skip }; // the page's pending edits first
enum class StageWrite { Document = 1, Own }; // a stage write finishes only its own
enum class Relation { Unread = 1, Read };    // the symbol this document edits
enum class Playback { Stop = 1, Keep };
enum class OwnSymbol { Allowed = 1, Refused }; // changes naming the edited symbol
enum class Refresh { Document = 1, Every };    // the windows refreshed after

// A row's body runs on the locked session after the playback stop.
// `symbol`: the resource id of the symbol this document edits, when its row
// reads it. Bodies are declared by their type: `EditRowBody show_row;`.
using EditRowBody = RowOutcome(Session& session, EditRequest& request,
                               std::optional<std::int64_t> symbol);

struct EditRow {
    std::string_view action;
    EditRowBody* run;
    PendingStep pending;
    StageWrite stage_write;
    Relation relation;
    Playback playback;
    OwnSymbol own_symbol;
    Refresh refresh;
};

// What an edit tells the page when it left out `count` items that contain
// the symbol this document edits.
[[nodiscard]] inline EditNotice own_symbol_notice(std::uint64_t count) {
    return {"Cannot insert an element that contains the current symbol.", count};
}

} // namespace kesmo::app
