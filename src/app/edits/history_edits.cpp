#include <kesmo/app/edits/history_edits.hpp>
#include <kesmo/project/history/history_steps.hpp>

namespace kesmo::app {

namespace {

using project::HistoryDirection;

RowOutcome history_row(Session& session, EditRequest& request, bool redo) {
    if (!request.history) {
        KESMO_TRY(history_step(session, redo));
        return std::nullopt;
    }
    const auto& list = redo ? session.project().redo_list : session.project().undo_list;
    const auto& labels = *request.history;
    if (labels.empty() || list.size() < labels.size())
        return fail("The document history has changed");
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (list[list.size() - 1 - i].label != labels[i])
            return fail("The document history has changed");
    KESMO_TRY(project::apply_history_steps(
        session, redo ? HistoryDirection::Redo : HistoryDirection::Undo, labels.size()));
    return std::nullopt;
}

} // namespace

RowOutcome undo_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    return history_row(session, request, false);
}

RowOutcome redo_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    return history_row(session, request, true);
}

} // namespace kesmo::app
