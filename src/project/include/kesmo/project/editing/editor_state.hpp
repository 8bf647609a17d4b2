#pragma once

// Members of a document that record how the editor last showed it (selection,
// playheads, current timelines, auto-keyframe switches, id counters) rather
// than what it contains.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// How the editor last showed a document, kept across the document being
// reloaded: the selected scenes, each scene's current timeline and the
// playhead of each (scene, timeline).
struct SavedEditorState {
    std::vector<std::int64_t> selected;
    std::map<std::int64_t, std::int64_t> current_timelines; // scene id to timeline id
    std::map<std::pair<std::int64_t, std::int64_t>, std::uint32_t> playheads; // ms
};

// Removes the editor state from a document value in place: the document's
// `autoKeyframeMode` and `autoKeyframeRange`; `layoutBreakpoints.nextId`;
// `nextChildId` of every object in `acrossScenes`; and of every object in
// `scenes` its `isSelected` and `nextChildId`, `timelines.current_timeline`,
// and `current_time` and `auto_keyframe_time` of each of its timelines.
// Anything that is not of the expected shape is passed over.
void strip_editor_state(json::Value& document);

// Applies a saved editor state to a document value in place. For each
// element of `scenes` with an integer `id` (the across-scene layer is not
// visited): `isSelected` becomes true when the id is selected, else false
// where the scene has the member; the saved current timeline is made current
// (set_current_timeline); each timeline with an integer `id` and a saved
// playhead gets it as `current_time`.
void read_scene_playheads(const SavedEditorState& state, json::Value& document);

} // namespace kesmo::project
