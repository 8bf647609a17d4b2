#pragma once

// Up to which time a timeline holds content in a responsive layout.

#include <cstdint>
#include <optional>
#include <utility>

#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// The latest content time in milliseconds of a timeline in a layout pair:
// its integer `explicit_duration` as a floor; the keys of the animation
// entries of the layout's `respAnims` entry (the base layout's when the pair
// has none) with their applied effect presets (a text effect spread over
// letters or words runs longer) and playbacks; and, in every layout, its
// labels and trigger actions. In the first timeline of its scene
// (`first_timeline`), an across-scene element (whose `element_id` is an
// array) counts its text effects without the spread and its playbacks
// without their duration. Only reads; never fails; sums saturate at the
// 64-bit limits.
[[nodiscard]] std::int64_t timeline_content_end(const json::Value& timeline, LayoutPair layout,
                                                bool first_timeline);

// (min, max) of the integer key times in the tracks' `keyValues`; nothing
// when there is none, or `tracks` is no array.
[[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>>
key_time_range(const json::Value& tracks);

} // namespace kesmo::project
