#pragma once

// The spans between selected keys, edited as a whole: played backwards
// ("invert"), given an easing curve, or given or stripped of their
// transition. On the motion path the path between two keys follows.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/timelines/bulk_key_edit.hpp>

namespace kesmo::project {

// The anchors of the motion segment from time `start` to time `end`: the
// last point at `start` and the first point after it at `end`. Fails with
// "Missing start motion anchor" or "Missing end motion anchor".
[[nodiscard]] Result<std::pair<std::size_t, std::size_t>>
segment_motion_anchors(const json::Array& points, std::int64_t start, std::int64_t end);

// Makes the motion path between two keys a straight line: the points
// between the anchors go, and the anchors' inner handles fall onto the
// anchors. Fails with "Missing motion path" and the anchor messages.
[[nodiscard]] Result<void> straighten_motion_segment(json::Value& track, std::int64_t start,
                                                     std::int64_t end);

// Runs "invert", "easing" (with the `curve` argument), "create-transition"
// or "remove-transition" on the segments between selected keys; all but
// "invert" act only on segments whose first key is listed in `segments`.
// The edit reaches the base layout and every breakpoint layout that follows
// it for the channel, or in responsive mode the current layout alone. Gives
// {keys: the selection, with inverted times mirrored}. Messages: "Unknown
// keyframe channel", "Missing animation layouts", "Missing selected
// layout", "The selected channel changed", "The selected animation segment
// changed", "Invalid inheritance flags", "Missing motion path", the anchor
// messages, "Expected integer curve", "Invalid easing curve", and the key
// reference readers' messages.
[[nodiscard]] Result<json::Value> edit_key_segments(json::Value& document, std::size_t scene_index,
                                                    std::size_t timeline_index,
                                                    std::span<const TimelineKeyRef> keys,
                                                    const json::Value& arguments,
                                                    std::string_view command);

} // namespace kesmo::project
