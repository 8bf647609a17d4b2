#pragma once

// The timeline pane's options stored in each timeline (zoom, grid,
// snapping): new records get them, and damaged ones are put right without
// touching options that are already valid.

#include <cstdint>
#include <functional>
#include <string_view>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Completes a timeline record's display options in place: `grid_size` keeps
// a stored integer among 1, 2, 4, 10, 15, 24 and 30, else becomes 1;
// `pixel_per_second` keeps a stored number from 0.01 to 21474836.47, else
// becomes 50; the snapping and display flags keep a stored boolean, else take
// their defaults. Only options whose stored value differs are written. Then
// `loop_timeline` false and `next_preset_id` 2000 are added when missing. A
// value that is not an object is left alone.
void new_timeline(json::Value& timeline);

// Calls `visit` with every timeline record (each entry of `timelines.timelines`)
// of every scene and across-scene record; members that are missing or not of
// the expected shape are passed over.
void visit_document_timelines(json::Value& document,
                              const std::function<void(json::Value& timeline)>& visit);
// The same for one scene or across-scene record.
void visit_record_timelines(json::Value& record,
                            const std::function<void(json::Value& timeline)>& visit);

// Resets the zoom of every timeline of every scene and of the across-scene
// layer: `pixel_per_second` becomes 50, whatever it held.
void set_pixel_per_second(json::Value& document);

// A new timeline record: the id and name, `duration`, `explicit_duration`,
// `current_time` and `auto_keyframe_time` 0, empty `events`, `triggers`,
// `map_label_to_ts` and `respAnims`, and the display options new_timeline
// completes.
[[nodiscard]] json::Value init_timeline_display(std::int64_t id, std::string_view name);

} // namespace kesmo::project
