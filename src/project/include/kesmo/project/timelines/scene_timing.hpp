#pragma once

// Read-only timing the outputs and the timeline pane share: the playing
// segments of an element, with the start at 0 an autoplaying audio element
// has unasked; how long a main timeline plays when only its autoplaying
// audio gives it a length; and a scene's length for an output size.

#include <cstdint>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/playback_timing.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// The segments of a playback list; with autoplay, an implicit media start at
// 0 goes first unless the first playback of the source is at 0 (or has no
// integer time). Fails like playback_timestamp.
[[nodiscard]] Result<json::Array> playback_times(const PlaybackSource& source,
                                                 const json::Value& playbacks, bool autoplay);

// The timeline's `respAnims` entry of the layout, else its base entry, else
// nullptr.
[[nodiscard]] const json::Value* layout_entry_or_base(const json::Value& timeline,
                                                      LayoutPair layout);

// An audio element of a scene's layer or of the across-scene layer, with
// what the timeline's layout entry plays of it.
struct AudioSource {
    const json::Value* element = nullptr;
    const json::Value* resource = nullptr;
    json::Value reference; // its `element_id` in animations: id, or [id] across
    json::Value playbacks; // its playback list (an array, maybe empty)
    bool autoplay = false;
};

// The audio elements (with an integer id and a resource) of the scene, then
// of the across-scene layer, in pre-order. Autoplay counts on the main
// timeline only, for an across-scene element only in the first scene.
[[nodiscard]] std::vector<AudioSource> audio_sources(const json::Value& document,
                                                     const json::Value& scene,
                                                     const json::Value* layout_entry,
                                                     bool main_timeline);

// A timeline's play length and, on the main timeline, the segments of its
// autoplaying audio cut to that length ({element_id, segments} each).
struct AutoplayTiming {
    std::int64_t duration = 0; // ms, 0 to 2147483647
    json::Array audio;
};

// The length is the timeline's duration in the layout; when that is 0, the
// end of the last autoplaying audio segment. Audio whose source or segments
// can't be had is left out. Never fails.
[[nodiscard]] AutoplayTiming list_timelines_with_timing(const json::Value& document,
                                                        const json::Value& scene,
                                                        const json::Value& timeline,
                                                        LayoutPair layout);

// The length of a scene for an output size: its main timeline's stored
// `duration` when the size selects the current layout, else that layout's
// content end. Fails with "Unknown scene", "Missing main timeline" or
// "Invalid scene duration" (above 4294967295).
[[nodiscard]] Result<std::int64_t>
scene_duration(const json::Value& document, std::int64_t scene_id, double width, double height);

} // namespace kesmo::project
