#pragma once

// Undo and redo.
//
// Every undoable step keeps a whole copy of the project as it was before the
// step (HistoryEntry, project.hpp); a copy shares the text and the indexes
// it does not change, so the step of an in-place edit costs little. The
// lists live in the Project, so the pages and the assistant tools share one
// history per open document. Undo and redo exchange the project's state with
// a stored copy but keep the user's working context: the selected
// breakpoint, the responsive mode with its stage size, and the auto-keyframe
// switches. Steps with the same merge key, label and layout merge into one;
// a step whose follow-up work fails can be taken back without a trace.
// Nothing here fails.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// A copy of the project with empty history lists, taken before a change.
[[nodiscard]] Project history_snapshot(const Project& project);

// How a step is listed: its undo label, the views before and after, whether
// it names a scene, and the key it merges by (see merge_last_history_entry).
struct UndoRecord {
    std::string label;
    HistoryTarget before;
    HistoryTarget after;
    bool names_scene = false;
    std::optional<std::string> merge_key;
};

// A step shown at one view; it names no scene.
[[nodiscard]] UndoRecord undo_record(HistoryTarget target, std::string label);
// A step between two views; it names a scene when either scene id is not 0.
[[nodiscard]] UndoRecord undo_record(HistoryTarget before, HistoryTarget after, std::string label);

// Records a step (the snapshot is the state before it), clears the redo
// list and, with a merge key, merges it into the step before.
void push_history_record(Project& project, Project snapshot, UndoRecord record);

// Records a step made by the edit driver: `replaced` is the state before
// it, whose manifest text `base` the splices turned into the project's text.
// The step keeps only the splices back and the state beside the text.
void push_history_change(Project& project, const ProjectState& replaced, const SharedText& base,
                         std::vector<TextSplice> splices, UndoRecord record);

// Records a step whose targets before and after are the same; the entry
// names no scene. Clears the redo list.
void push_history_entry(Project& project, Project snapshot, HistoryTarget target,
                        std::string label);

// Records a step with its targets before and after; the entry names a scene
// when either target's scene id is not 0. Clears the redo list.
void push_history_entry_with_targets(Project& project, Project snapshot, HistoryTarget before,
                                     HistoryTarget after, std::string label);

// Gives the newest step the merge key and merges it into the step before
// when that has the same key, the same label and the same layout context:
// the earlier step then ends at the newer one's `after` target and keeps its
// own snapshot.
void merge_last_history_entry(Project& project, std::string merge_key);

// One step back or forward; nothing when the list is empty.
void undo_step(Project& project);
void redo_step(Project& project);

// Exchanges the project's state with the entry's snapshot, keeping the
// current breakpoint selection (while it exists in the restored document)
// and auto-keyframe switches.
void swap_history_state(Project& project, HistoryEntry& entry);

enum class KeepStep : bool { No, Yes };

// Ends a step that began by taking the redo list out of the project and
// noting the length of the undo list. KeepStep::No undoes and discards what
// the step recorded. When the step left entries, the saved redo list is
// dropped; otherwise it is put back.
void finish_history_step(Project& project, std::vector<HistoryEntry> saved_redo,
                         std::size_t saved_undo_length, KeepStep keep);

// A copy of a list of entries, each snapshot a value of its own (sharing
// the text and indexes until one side changes them).
[[nodiscard]] std::vector<HistoryEntry> clone_history(const std::vector<HistoryEntry>& entries);

} // namespace kesmo::project
