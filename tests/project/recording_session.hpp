#pragma once

// An editor session for the tests: it holds a project and an expansion
// record, records every call of the editor's view, and can be told to fail
// its stage rebuild or to carry lane state.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <kesmo/project/history/editor_session.hpp>

namespace kesmo::project::testing {

class RecordingSession final : public EditorSession {
public:
    explicit RecordingSession(Project project) : m_project(std::move(project)) {}

    Project& project() override { return m_project; }
    const ExpansionRecord& expansion_record() const override { return expansions; }

    Result<void> refresh_canvas_after_edit() override {
        ++refreshes;
        if (refresh_failure)
            return fail(*refresh_failure);
        return {};
    }

    std::uint32_t current_playhead_ms() const override { return playhead_now; }
    void stop_playback(std::uint32_t time_ms) override { stopped_at.push_back(time_ms); }
    void sync_session_after_edit(const HistoryTarget& target) override { synced.push_back(target); }
    void set_selected_scenes(std::vector<std::int64_t> scene_ids) override {
        selected_scenes = std::move(scene_ids);
    }

    bool has_timeline_lanes() const override { return static_cast<bool>(lanes); }
    Result<void> apply_timeline_lanes(json::Value& document) const override {
        return lanes(document);
    }

    ExpansionRecord expansions;
    std::optional<std::string> refresh_failure;
    std::function<Result<void>(json::Value&)> lanes;
    std::uint32_t playhead_now = 0;

    int refreshes = 0;
    std::vector<std::uint32_t> stopped_at;
    std::vector<HistoryTarget> synced;
    std::optional<std::vector<std::int64_t>> selected_scenes;

private:
    Project m_project;
};

} // namespace kesmo::project::testing
