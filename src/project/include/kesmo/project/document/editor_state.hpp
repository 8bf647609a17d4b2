#pragma once

// Members of a document that record how the editor last showed it (selection,
// playheads, current timelines, auto-keyframe switches, id counters) rather
// than what it contains.

#include <cstdint>
#include <map>
#include <string_view>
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

// Strips the view state from a document, skipping whatever is not shaped as
// expected. Removed:
//   document: `autoKeyframeMode`, `autoKeyframeRange`,
//     `layoutBreakpoints.nextId`;
//   `acrossScenes[*]`: `nextChildId`;
//   `scenes[*]`: `isSelected`, `nextChildId`, `timelines.current_timeline`,
//     and each timeline's `current_time` and `auto_keyframe_time`.
void strip_editor_state(json::Value& document);

// The same in parts: the document's own members, and one record of its
// `scenes` or `acrossScenes`.
enum class RecordLayer : std::uint8_t { Scenes, AcrossScenes };
inline constexpr std::pair<std::string_view, RecordLayer> record_layers[] = {
    {"scenes", RecordLayer::Scenes}, {"acrossScenes", RecordLayer::AcrossScenes}};
void strip_document_editor_state(json::Value& document);
void strip_record_editor_state(json::Value& record, RecordLayer layer);

// Applies a saved editor state to a document value in place. For each
// element of `scenes` with an integer `id` (the across-scene layer is not
// visited): `isSelected` becomes true when the id is selected, else false
// where the scene has the member; the saved current timeline is made current
// (set_current_timeline); each timeline with an integer `id` and a saved
// playhead gets it as `current_time`.
void read_scene_playheads(const SavedEditorState& state, json::Value& document);

// The view an editor shows of a reloaded document: read_scene_playheads, then
// every timeline's missing display options filled in (for_each_timeline).
void apply_saved_editor_state(const SavedEditorState& state, json::Value& document);

} // namespace kesmo::project
