// The edit command's rows in one table, checked as it is built.

#include <algorithm>
#include <array>
#include <cstddef>

#include <kesmo/app/edits/arrange_or_move.hpp>
#include <kesmo/app/edits/edit_table.hpp>
#include <kesmo/app/edits/element_edits.hpp>
#include <kesmo/app/edits/element_pastes.hpp>
#include <kesmo/app/edits/history_edits.hpp>
#include <kesmo/app/edits/insert_element.hpp>
#include <kesmo/app/edits/keyframe_bar.hpp>
#include <kesmo/app/edits/menu_edits.hpp>
#include <kesmo/app/edits/scene_clipboard.hpp>
#include <kesmo/app/edits/stage_paste.hpp>
#include <kesmo/app/edits/view_options.hpp>

namespace kesmo::app {

namespace {

template <std::size_t... N>
constexpr auto joined(const EditRow (&... parts)[N]) {
    std::array<EditRow, (N + ...)> rows{};
    auto next = rows.begin();
    ((next = std::copy(std::begin(parts), std::end(parts), next)), ...);
    return rows;
}

constexpr auto built_rows = joined(
    view_option_rows, history_rows, element_edit_rows, keyframe_bar_rows, insert_element_rows,
    stage_paste_rows, scene_clipboard_rows, element_paste_rows, organize_rows, menu_edit_rows);

// Dispatch takes the first row of an action, so a second could never run.
constexpr bool each_action_once() {
    for (std::size_t i = 0; i < built_rows.size(); ++i)
        for (std::size_t j = i + 1; j < built_rows.size(); ++j)
            if (built_rows[i].action == built_rows[j].action)
                return false;
    return true;
}
static_assert(each_action_once());

// Every fact is set; whether each row has its body is asked at run time
// (EditRows.EveryRowHasItsBody), since a body defined in another unit has no constant address
// in every build.
constexpr bool facts_set(const EditRow& row) {
    return row.pending != PendingStep{} && row.stage_write != StageWrite{} &&
           row.relation != Relation{} && row.playback != Playback{} &&
           row.own_symbol != OwnSymbol{} && row.refresh != Refresh{};
}
constexpr bool every_row_set() {
    for (const EditRow& row : built_rows)
        if (row.action.empty() || !facts_set(row))
            return false;
    return facts_set(unknown_action_edit);
}
static_assert(every_row_set());

} // namespace

std::span<const EditRow> edit_rows() {
    return built_rows;
}

const EditRow& edit_row(std::string_view action) {
    for (const EditRow& row : built_rows)
        if (row.action == action)
            return row;
    return unknown_action_edit;
}

RowOutcome dispatch_edit(Session& session, EditRequest& request,
                         std::optional<std::int64_t> symbol) {
    return edit_row(request.action).run(session, request, symbol);
}

} // namespace kesmo::app
