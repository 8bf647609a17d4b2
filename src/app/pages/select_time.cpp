// The select_time command: the scene, playhead and key element chosen.

#include <algorithm>

#include <kesmo/app/pages/edit.hpp>
#include <kesmo/app/pages/snapshot.hpp>
#include <kesmo/app/state/window_refreshes.hpp>

#include "editor_calls.hpp"

namespace kesmo::app {

namespace {

// Returns whether the windows need a refresh. The checks run before the first write, so an error
// leaves scene, playhead and selection untouched.
Result<bool> select_time_in(Session& session, const CommandCall& call) {
    const std::int64_t scene = *call.get<std::int64_t>("scene");
    const auto scene_selection = list_argument<std::int64_t>(call, "sceneSelection");
    std::optional<std::uint32_t> time;
    if (auto given = call.get<std::uint64_t>("time"))
        time = static_cast<std::uint32_t>(*given);
    const auto key_element = call.get<std::int64_t>("keyElement");
    const bool extend = call.get<bool>("extend").value_or(false);
    // Canvas focus does no more than collapse a multiple scene selection onto the current scene:
    // with scenes 1, 2 and 3 selected and 2 current, it leaves 2 and returns true. Otherwise
    // nothing changes, and time and key element are ignored.
    if (call.get<bool>("canvasFocus").value_or(false)) {
        if (session.current_scene == scene && selected_scene_ids(session).size() > 1) {
            session.scene_selection = {scene};
            return true;
        }
        return false;
    }
    const bool current = session.current_scene == scene;
    // An empty list, unlike an absent one, asks for no scene at all. It must name the current
    // scene and bring neither a time nor a key element.
    if (scene_selection && scene_selection->empty()) {
        if (!current || time || key_element)
            return fail("Invalid scene selection");
        // Comes before the resets, since it has just the session to tell it which scene and
        // playhead to store.
        store_scene_playhead(session);
        session.current_scene.reset();
        session.playback.reset();
        session.playhead_ms = 0;
        session.selection.clear();
        session.presets.reset();
        session.scene_selection.clear();
        return true;
    }
    KESMO_TRY(project::require_scene_entry(session.project(), scene));
    if (scene_selection)
        KESMO_TRY(check_scene_selection(session, scene, *scene_selection));
    auto document = KESMO_TRY(session.document_view());
    const json::Value* scene_view = scene_in_view(*document, scene);
    const json::Value* timeline = scene_view ? current_timeline_of(session, *scene_view) : nullptr;
    constexpr std::uint32_t cap = 2147483647;
    std::uint32_t new_time = 0;
    if (time) {
        // With a duration of 5000, a time of 8000 is cut to 5000, but stays 8000 when an editable
        // session extends the timeline. Without a timeline and without extending, the limit is 0.
        const std::uint32_t limit =
            extend && session.editable()
                ? cap
                : (timeline ? timeline_editor_duration(session, *scene_view, *timeline) : 0);
        new_time = std::min(*time, limit);
    } else if (current) {
        // With no time given, the current scene keeps its playhead. Another scene takes the time
        // current_time_of gives for its timeline, or 0 if it has none.
        new_time = std::min(session.current_playhead_ms(), cap);
    } else if (timeline) {
        new_time = current_time_of(session, scene, *timeline);
    }
    std::optional<std::vector<ElementPair>> selection;
    if (key_element) {
        // The project's opacity keys are the ones a key element is chosen by.
        const auto& keys = *session.project().opacity_keys;
        // The key must sit exactly at the time after clamping, so one lying beyond the limit is
        // not found.
        const bool listed =
            std::any_of(keys.begin(), keys.end(), [&](const project::OpacityKey& key) {
                return key.scene_id == scene && key.element_id == *key_element &&
                       key.time == new_time;
            });
        if (!listed)
            return fail("Unknown keyframe");
        selection = std::vector<ElementPair>{{*key_element, 0}};
    } else if (!(current && !scene_selection)) {
        // Moving the playhead within the current scene keeps the selected elements; changing scene
        // or sending a scene selection clears them.
        selection = std::vector<ElementPair>{};
    }
    if (selection) {
        session.selection = std::move(*selection);
        session.presets.reset();
        if (scene_selection)
            session.scene_selection = *scene_selection;
        else if (!current)
            session.scene_selection = {scene};
    }
    // Must precede the two assignments below, or the playhead of the scene being left would be
    // lost.
    store_scene_playhead(session);
    session.playback.reset();
    session.current_scene = scene;
    session.playhead_ms = new_time;
    return true;
}

} // namespace

Result<json::Value> select_time_body(CommandCall& call) {
    bool refresh = false;
    auto answer = with_session(call, [&](Session& session) -> Result<json::Value> {
        refresh = KESMO_TRY(select_time_in(session, call));
        // A canvas focus that changed nothing is thus the one successful call that leaves the
        // other windows without a refresh.
        if (!call.get<bool>("canvasFocus").value_or(false))
            refresh = true;
        return snapshot_answer(
            KESMO_TRY(build_editor_snapshot(session, call.label, call.app.platform)));
    });
    if (answer && refresh)
        refresh_document_windows(call.app, call.label);
    return answer;
}

} // namespace kesmo::app
