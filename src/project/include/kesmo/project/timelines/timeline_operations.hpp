#pragma once

// A scene's timelines (`timelines.timelines`, the first one the main
// timeline) added, changed and removed, and the length of a timeline in a
// layout. The operations edit the document they are given (the caller's
// working copy) and give a JSON result; after each, every timeline of the
// scene whose `duration` followed its content end keeps following it, and
// one the content outgrew grows.

#include <cstdint>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// The length of a timeline in a layout, in 0 to 2147483647 ms: its content
// end, or the larger of that and its stored `duration` when it has no
// `explicit_duration` member and animates the base layout only.
[[nodiscard]] std::int64_t timeline_duration_in_layout(const json::Value& timeline,
                                                       LayoutPair layout, bool main_timeline);

// {scene_id, name?, duration_ms?, loop?, is_main?, make_current?}: appends a
// timeline with the next free id (above every timeline id of the scene and
// every `timeline_id` an action names) and the first free name
// "Timeline_<n>", with empty playback lists for the scene's audio, video and
// symbol elements in every layout, and makes it current unless
// `make_current` is false. Gives the timeline's summary. Messages: "Expected
// integer scene_id", "Unknown object ID", "Malformed timeline list" (a
// `timelines` that is no object, or its list no array), "No remaining
// timeline IDs",
// "Enter a timeline name", "Duplicate timeline name", "Invalid timeline
// duration", "Invalid loop setting", "Choose another main timeline before
// clearing this one", and the animation lookups' messages.
[[nodiscard]] Result<json::Value> add_timeline(json::Value& document, const json::Value& arguments);

// {scene_id, timeline_id, changes?}: changes `name`, `duration_ms`, `loop`
// and `is_main` (true moves the timeline first). Gives the summary with
// `changed`. Messages as add_timeline's.
[[nodiscard]] Result<json::Value> update_timeline(json::Value& document,
                                                  const json::Value& arguments);

// {scene_id, timeline_id}: removes the timeline; the first one left becomes
// current when the removed one was. Fails with "A scene needs one timeline"
// for the last one, or the readers' messages.
[[nodiscard]] Result<json::Value> remove_timeline(json::Value& document,
                                                  const json::Value& arguments);

} // namespace kesmo::project
