#pragma once

// The read-only model of the timeline pane's rows for one timeline in one
// layout: per animated element its channels with keys and segments, its
// effect bars, its playback lane and overrides; the scene's own rows; the
// trigger row; the audio lanes; the display options. Nothing here changes
// or fails: what cannot be read is left out or empty.

#include <cstdint>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/model/animation/playback_timing.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// {property, unit, keys, split_keys, segments} per track that plays a
// channel (played_channel_by_code), in track order.
[[nodiscard]] json::Array channel_rows(const json::Value& animation);

// {preset_id, layer, name, start, base_end, end, easing, icon, text_units,
// animate_element, motion_path, auto_orient} per applied effect; with
// `base_ends` every `end` is its `base_end` (no text delay).
[[nodiscard]] json::Array preset_effect_rows(const json::Value& animation, bool base_ends);

// Where the element's playing ends, ms: the end of the last playing segment
// of the list, as the export plays it; 0 when it plays nothing.
[[nodiscard]] std::int64_t compute_playback_end(const PlaybackSource& source,
                                                const json::Value& playbacks);

// The `track_view` record of a timeline in a layout; `main_timeline` when
// it is the scene's first. `files` gives symbol documents (nullptr: none).
[[nodiscard]] json::Value timing_overview(const json::Value& document, const json::Value& scene,
                                          const json::Value& timeline, LayoutPair layout,
                                          bool main_timeline, const ProjectState* files);

// The value of every animated channel at a time, per owner ("0:12" for
// element 12 of the main layer, "1:12" across, "scene").
[[nodiscard]] json::Value element_animation_rows(const json::Value& timeline, LayoutPair layout,
                                                 std::uint32_t time);

} // namespace kesmo::project
