#pragma once

// The two ways a change reaches the open project. Every caller that installs
// a result goes through one of them, so that what a history step keeps and
// how steps merge is decided in one place.

#include <optional>
#include <utility>

#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/history.hpp>

namespace kesmo::project {

namespace detail {

bool install_without_history(Project& project, std::optional<Project>& changed);
bool install_with_history(Project& project, std::optional<Project>& changed, const SharedText& base,
                          std::vector<TextSplice>& splices, UndoRecord record);

} // namespace detail

// Installs a changed outcome with no history step (fix-ups after undo,
// migrations at open, working settings) and gives whether it changed. The
// outcome then holds the state it replaced: installing it again puts that
// state back.
template <class R>
bool commit_without_history(Project& project, EditOutcome<R>& outcome) {
    return detail::install_without_history(project, outcome.changed);
}

// Installs a changed outcome as one undoable step listed as `record`,
// clearing the redo list and merging by the record's key; gives whether it
// changed. The outcome's result stays; its project is taken.
template <class R>
bool commit_undoable(Project& project, EditOutcome<R>& outcome, UndoRecord record) {
    return detail::install_with_history(project, outcome.changed, outcome.base, outcome.splices,
                                        std::move(record));
}

// The same for an edit of the indexes in place: `change` writes the project
// (take SharedIndex::change() inside it, after the snapshot), and the step
// is recorded as above.
template <class Change>
void commit_undoable(Project& project, UndoRecord record, Change&& change) {
    Project snapshot = history_snapshot(project);
    std::forward<Change>(change)(static_cast<ProjectState&>(project));
    push_history_record(project, std::move(snapshot), std::move(record));
}

} // namespace kesmo::project
