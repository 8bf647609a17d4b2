#pragma once

// How far a timeline holds content.

#include <cstdint>
#include <optional>
#include <utility>

#include <kesmo/project/json.hpp>
#include <kesmo/project/properties/overrides.hpp>

namespace kesmo::project {

// The earliest and latest integer key `time` over every key of a list of
// keyframe channels; nothing when no key has an integer time.
[[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>>
key_time_range(const json::Value& channels);

// The latest time in milliseconds that a timeline uses in a layout: at least
// its integer `explicit_duration`; the keys of the animation entries of the
// layout's `respAnims` entry (else of the base layout's) with their applied
// effect presets (a text effect spread over letters or words runs longer)
// and playbacks; and, in every layout, its labels and trigger actions.
// Across-scene elements in the first timeline of their scene (`first`)
// contribute no text spread and no playback durations. Reads only; never
// fails; sums saturate at the 64-bit limits.
[[nodiscard]] std::int64_t timeline_content_end(const json::Value& timeline, LayoutPair layout,
                                                bool first_timeline);

} // namespace kesmo::project
