#pragma once

// What the project's editing operations need of the editor session that
// shows a project: the project itself, the element-pane expansions the user
// asked for, and the editor's view (its stage, playhead, selections and the
// timeline pane's lanes). The editor windows implement it; the operations
// here run on the caller's thread with the session locked.

#include <cstdint>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/elements/pane_expansion.hpp>

namespace kesmo::project {

class EditorSession {
public:
    virtual ~EditorSession() = default;

    // The open project with its history.
    [[nodiscard]] virtual Project& project() = 0;
    [[nodiscard]] virtual const ExpansionRecord& expansion_record() const = 0;

    // Rebuilds the stage document from the project, which it does not
    // change. Fails with "Canvas unavailable" when the session has no stage,
    // else with the stage rebuild's message.
    [[nodiscard]] virtual Result<void> refresh_canvas_after_edit() = 0;

    // The playhead now: the stored time, or while playback runs the stored
    // time plus the time elapsed, wrapped or held at the timeline's end.
    [[nodiscard]] virtual std::uint32_t current_playhead_ms() const = 0;
    // Stores the time as the playhead and marks playback as not running.
    virtual void stop_playback(std::uint32_t time_ms) = 0;

    // Stops playback, shows the target's scene (the scene selection becomes
    // that scene alone when it changes), selects its elements and moves the
    // playhead to its time.
    virtual void sync_session_after_edit(const HistoryTarget& target) = 0;
    virtual void set_selected_scenes(std::vector<std::int64_t> scene_ids) = 0;

    // Whether the timeline pane holds lane state, and the edit that writes it
    // into a document copy (rows that no longer exist are passed over).
    [[nodiscard]] virtual bool has_timeline_lanes() const = 0;
    [[nodiscard]] virtual Result<void> apply_timeline_lanes(json::Value& document) const = 0;

protected:
    EditorSession() = default;
    EditorSession(const EditorSession&) = default;
    EditorSession& operator=(const EditorSession&) = default;
};

} // namespace kesmo::project
