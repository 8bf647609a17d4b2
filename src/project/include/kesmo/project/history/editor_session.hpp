#pragma once

// The editor session as the model sees it, so that editing and history code
// can be tested without windows: the open project, the pane state the user
// chose, and the few view operations an edit triggers. Called on the
// caller's thread with the session locked.

#include <cstdint>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/model/tree/expansion_record.hpp>

namespace kesmo::project {

class EditorSession {
public:
    virtual ~EditorSession() = default;

    // The open project with its history.
    [[nodiscard]] virtual Project& project() = 0;
    [[nodiscard]] virtual const ExpansionRecord& expansion_record() const = 0;

    // Brings the stage up to date with the project (read only). Fails with
    // "Canvas unavailable" if there is no stage, else with the rebuild's own
    // message.
    [[nodiscard]] virtual Result<void> refresh_canvas_after_edit() = 0;

    // The playhead now: the stored time, or while playback runs the stored
    // time plus the time elapsed, wrapped or held at the timeline's end.
    [[nodiscard]] virtual std::uint32_t current_playhead_ms() const = 0;
    // Stores the time as the playhead and marks playback as not running.
    virtual void stop_playback(std::uint32_t time_ms) = 0;

    // Brings the view to the target: playback stopped, its scene shown (and
    // made the only selected scene if the scene changes), its elements
    // selected, the playhead at its time.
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
