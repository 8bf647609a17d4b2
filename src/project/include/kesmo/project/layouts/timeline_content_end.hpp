#pragma once

// Up to which time a timeline holds content in a responsive layout.

#include <cstdint>
#include <optional>
#include <utility>

#include <kesmo/project/json.hpp>

namespace kesmo::project {

// The latest content time in milliseconds of a timeline in a layout pair:
// its `explicit_duration` as a floor, the keys, text effects and playbacks of
// the layout's `respAnims` entry (the base layout's when the pair has none),
// and in every layout its labels and trigger actions. `first_timeline` is
// true for the first timeline of its scene, where playbacks of across-scene
// elements do not count their length. Only reads; never fails.
[[nodiscard]] std::int64_t timeline_content_end(const json::Value& timeline,
                                                std::int64_t horizontal, std::int64_t vertical,
                                                bool first_timeline);

// The earliest and latest integer key `time` over the `keyValues` of a list
// of tracks; nothing when no key has one.
[[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>>
key_time_range(const json::Value* tracks);

} // namespace kesmo::project
