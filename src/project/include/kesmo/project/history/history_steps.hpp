#pragma once

// Undo and redo as the editor runs them: the history steps plus the view
// around them (pane lanes and expansions the stored states lack, the stage,
// the shown scene and playhead). If the view cannot follow, the steps are
// reversed so the document never ends half-stepped.

#include <cstddef>
#include <functional>

#include <kesmo/error.hpp>
#include <kesmo/project/history/editor_session.hpp>

namespace kesmo::project {

enum class HistoryDirection : bool { Undo, Redo };

// Takes `steps` (at least 1) steps in one direction. Fails with "The
// document history changed before the edit" if the list is shorter (nothing
// happens then). If putting the lanes or expansions back or rebuilding the
// stage fails, the steps are reversed first and that failure is returned.
[[nodiscard]] Result<void> apply_history_steps(EditorSession& session, HistoryDirection direction,
                                               std::size_t steps);

// One guarded edit of the session's project: the redo list is set aside and
// the undo list's length noted, then `edit` runs and answers whether it
// changed the project; a change is shown on the stage. The step is kept
// unless the edit or the stage fails, and then whatever it pushed is taken
// back. Gives the edit's answer.
[[nodiscard]] Result<bool> guarded_edit_step(EditorSession& session,
                                             const std::function<Result<bool>(Project&)>& edit);

} // namespace kesmo::project
