#pragma once

// A scene's timelines as the player's timeline records: per layout one
// animation record per animated element (and one for the scene itself),
// the triggers sorted by time, the labels and the timeline's handlers.
// An animation record [element_id, channel items, preset options] holds
// ["pb", spans] first for a played medium or symbol, then one item
// [compact key, segment records, [[effect id, records], ...]?] per channel
// in ascending code.

#include <cstdint>
#include <map>
#include <set>

#include <kesmo/error.hpp>
#include <kesmo/export/player/export_context.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// Audio and video element ids to the layouts in which the scene's first
// timeline starts them by a playback while they autoplay.
using LayoutAutoplayMap = std::map<std::int64_t, std::set<project::LayoutPair>>;

// The records of `scene.timelines.timelines` (an array or missing), filling
// the map from the first timeline when one is given. Fails (invalid data)
// with "Expected an array", "Missing integer " and the member, "Invalid
// timeline label", "Missing playback element <id>", "Missing playback
// symbol data", "Playback target must be audio, video or symbol",
// "Unsupported animated property <code>", "Time outside the timeline
// range", the segment, action and playback timing failures.
[[nodiscard]] Result<json::Array> export_timelines(const json::Value& scene,
                                                   const ExportContext& context,
                                                   LayoutAutoplayMap* autoplay);

} // namespace kesmo::html_export
