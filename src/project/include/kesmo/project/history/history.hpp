#pragma once

// Undo and redo, one history per open document (pages and assistant tools
// share it because it lives in the Project).
//
// A step through the edit driver keeps only the splices that take the
// manifest text back, plus the small state beside the text; an in-place step
// keeps its snapshot whole, which shares the text and all but the one index
// it changed. So a long history of edits on a large manifest costs about what
// the edits changed, and a step back costs one parse of the rebuilt text.
// Stepping keeps the user's working context (selected breakpoint with its
// stage size, auto-keyframe switches). Nothing here fails.

#include <cstddef>
#include <functional>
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

// Tags the newest step with `merge_key`. If the step below carries the same
// tag and label and was recorded in the same layout, the two become one: the
// older keeps its state to go back to and takes the newer's `after` view.
void merge_last_history_entry(Project& project, std::string merge_key);

// One step back or forward; nothing when the list is empty.
void undo_step(Project& project);
void redo_step(Project& project);

// Puts the entry's state in the project and the project's in the entry. The
// breakpoint in use (if the restored document still has it) and the
// auto-keyframe switches stay as the user had them.
void swap_history_state(Project& project, HistoryEntry& entry);

enum class KeepStep : bool { No, Yes };

// Closes a guarded step: the caller set the redo list aside and noted the
// undo list's length first. KeepStep::No rolls back and drops whatever the
// step pushed. The set-aside redo list returns only if nothing was pushed.
void finish_history_step(Project& project, std::vector<HistoryEntry> saved_redo,
                         std::size_t saved_undo_length, KeepStep keep);

// Hands `visit` the manifest text of each entry's state with its index,
// newest first (each is rebuilt from the one above it), or nothing where it
// cannot be written. One text is held at a time.
void visit_history_texts(
    const std::vector<HistoryEntry>& list,
    const std::function<void(std::size_t, const std::optional<SharedText>&)>& visit);

// A copy of a list of entries, each snapshot a value of its own (sharing
// the text and indexes until one side changes them).
[[nodiscard]] std::vector<HistoryEntry> clone_history(const std::vector<HistoryEntry>& entries);

} // namespace kesmo::project
