/*
 * Steps a session's project through its undo or redo list, and runs edits that are taken back when
 * they fail. The view recorded by the stepped entries reaches the session only after the pane
 * state and the canvas have been brought up to date, so a failure before that is undone by
 * stepping the other way. Guarded edits go by the undo list's length to tell what to take back.
 */
#include <optional>
#include <utility>
#include <vector>

#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/history/history_steps.hpp>

namespace kesmo::project {

namespace {

void step(Project& project, HistoryDirection direction, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (direction == HistoryDirection::Undo)
            undo_step(project);
        else
            redo_step(project);
    }
}

HistoryDirection opposite(HistoryDirection direction) {
    return direction == HistoryDirection::Undo ? HistoryDirection::Redo : HistoryDirection::Undo;
}

// The view the stepped entries recorded: the last target, and the scene
// selection with the scene of the step that recorded it.
struct RecordedView {
    std::optional<HistoryTarget> target;
    std::optional<std::vector<std::int64_t>> scenes;
    std::int64_t scenes_recorded_in = 0;

    void take(const HistoryEntry& entry, HistoryDirection direction) {
        if (!entry.has_scene)
            return;
        bool undo = direction == HistoryDirection::Undo;
        const HistoryTarget& shown = undo ? entry.before : entry.after;
        target = shown;
        if (entry.selections) {
            scenes = undo ? entry.selections->before : entry.selections->after;
            scenes_recorded_in = shown.scene_id;
        } else if (scenes && scenes_recorded_in != shown.scene_id) {
            // A selection counts only for the scene it was recorded in: if one step recorded it in
            // scene 3 and the next shows scene 5 without a selection, it is dropped; had that step
            // shown scene 3, it would stay.
            scenes.reset();
        }
    }
};

// Runs a fix-up edit on the restored state and commits a change without a
// history entry.
template <class Edit>
Result<void> apply_fixup(Project& project, Edit&& edit) {
    auto outcome = KESMO_TRY(apply_manifest_edit(project, std::forward<Edit>(edit)));
    commit_without_history(project, outcome);
    return {};
}

// Stops at the first failure, even with the lanes already committed; the caller then steps back.
Result<void> restore_pane_state(EditorSession& session) {
    Project& project = session.project();
    if (session.has_timeline_lanes())
        KESMO_TRY(apply_fixup(project, [&](json::Value& document) {
            return session.apply_timeline_lanes(document);
        }));
    const ExpansionRecord& record = session.expansion_record();
    if (!record.expanded.empty())
        KESMO_TRY(apply_fixup(project, [&](json::Value& document) {
            return apply_expansion_record(document, record);
        }));
    return {};
}

} // namespace

Result<void> apply_history_steps(EditorSession& session, HistoryDirection direction,
                                 std::size_t steps) {
    Project& project = session.project();
    auto& list = direction == HistoryDirection::Undo ? project.undo_list : project.redo_list;
    if (list.size() < steps)
        return fail("The document history changed before the edit");

    RecordedView view;
    for (std::size_t i = 0; i < steps; ++i) {
        // Read before the step, which moves the entry off this list. Later entries overwrite
        // earlier ones, so the last step decides the target.
        view.take(list.back(), direction);
        step(project, direction, 1);
    }

    // A failed follow-up takes the steps back and reports its message.
    if (auto restored = restore_pane_state(session); !restored) {
        step(project, opposite(direction), steps);
        return restored;
    }
    if (auto refreshed = session.refresh_canvas_after_edit(); !refreshed) {
        step(project, opposite(direction), steps);
        return refreshed;
    }

    if (view.target)
        session.sync_session_after_edit(*view.target);
    else
        session.stop_playback(session.current_playhead_ms());
    if (view.scenes)
        session.set_selected_scenes(std::move(*view.scenes));
    return {};
}

Result<bool> guarded_edit_step(EditorSession& session,
                               const std::function<Result<bool>(Project&)>& edit) {
    Project& project = session.project();
    // Set aside because pushing an entry clears the redo list.
    std::vector<HistoryEntry> saved_redo = std::exchange(project.redo_list, {});
    const std::size_t saved_undo_length = project.undo_list.size();
    Result<bool> changed = edit(project);
    if (changed && *changed)
        if (Result<void> shown = session.refresh_canvas_after_edit(); !shown)
            changed = fail(std::move(shown).error());
    // With 5 undo entries before and 2 pushed by the edit, a failure takes both back and, at 5
    // again, returns the saved redo list; a success stays at 7 and drops it.
    finish_history_step(project, std::move(saved_redo), saved_undo_length,
                        changed ? KeepStep::Yes : KeepStep::No);
    return changed;
}

} // namespace kesmo::project
