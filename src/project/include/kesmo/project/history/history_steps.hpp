#pragma once

// The editor's undo and redo: one step from the menu, or several when the
// user picks an entry further back in the history list. Besides exchanging
// project states, a step puts back what a restored state does not carry (the
// timeline pane's lanes and the element-pane expansions chosen since),
// rebuilds the stage and shows the scene, elements and time the last stepped
// entry recorded. A failing follow-up takes the steps back, so the document
// is then exactly as before.

#include <cstddef>

#include <kesmo/error.hpp>
#include <kesmo/project/history/editor_session.hpp>

namespace kesmo::project {

enum class HistoryDirection : bool { Undo, Redo };

// Performs `steps` (at least 1) undo or redo steps on the session's project.
// Fails with "The document history changed before the edit" when the list
// holds fewer entries (nothing changes), or with the message of the lanes
// edit, the expansion edit or the stage rebuild after the opposite steps
// have restored the document.
[[nodiscard]] Result<void> apply_history_steps(EditorSession& session, HistoryDirection direction,
                                               std::size_t steps);

} // namespace kesmo::project
