#pragma once

// The display options a timeline record carries for the timeline pane (zoom,
// grid and snapping), and their completion to valid values.

#include <cstdint>
#include <string_view>

#include <kesmo/project/json.hpp>

namespace kesmo::project {

// Completes a timeline record's display options in place: `grid_size` keeps
// a stored integer among 1, 2, 4, 10, 15, 24 and 30, else becomes 1;
// `pixel_per_second` keeps a stored number from 0.01 to 21474836.47, else
// becomes 50; the snapping and display flags keep a stored boolean, else take
// their defaults. Only options whose stored value differs are written. Then
// `loop_timeline` false and `next_preset_id` 2000 are added when missing. A
// value that is not an object is left alone.
void new_timeline(json::Value& timeline);

// A new timeline record: the id and name, `duration`, `explicit_duration`,
// `current_time` and `auto_keyframe_time` 0, empty `events`, `triggers`,
// `map_label_to_ts` and `respAnims`, and the display options new_timeline
// completes.
[[nodiscard]] json::Value init_timeline_display(std::int64_t id, std::string_view name);

} // namespace kesmo::project
