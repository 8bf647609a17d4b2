#pragma once

// Edits of a selection of keyframes as a whole, as the timeline pane asks
// for them: move, scale about an outer key, align, delete, cut, copy, paste
// and the segment commands. Single keys move and go through the keyframe
// operations, one step per selected key, in an order that never lets a key
// meet a selected key that has not moved yet; the steps share one working
// document, and the timeline's duration follows the content as it would
// after each step.

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// One key as the pages name it. Ordered by layer text, element id, property
// text, then time.
struct TimelineKeyRef {
    std::string layer; // "main", "across" or "scene"
    std::int64_t element_id = 0;
    std::string property;
    std::int64_t time_ms = 0;

    friend bool operator==(const TimelineKeyRef&, const TimelineKeyRef&) = default;
    friend std::strong_ordering operator<=>(const TimelineKeyRef&, const TimelineKeyRef&) = default;
};

// Reads one reference: `layer` (missing or no text counts as "main"; another
// text fails with "Invalid timeline layer"), `element_id`, `property` and
// `time_ms`, with the member readers' messages.
[[nodiscard]] Result<TimelineKeyRef> read_key_ref(const json::Value& value);

// {element_id, layer, property, time_ms}
[[nodiscard]] json::Value key_ref_value(const TimelineKeyRef& ref);

// The id under which an owner's animation entries are found: the bare id, or
// [id] for the across-scene layer.
[[nodiscard]] json::Value key_owner_id(const TimelineKeyRef& ref);

// Whether two references name the same channel of the same owner.
[[nodiscard]] bool same_channel(const TimelineKeyRef& a, const TimelineKeyRef& b);

// Whether the element with the id below a layer container may be edited:
// fails with "A selected element no longer exists" or "A selected element or
// parent is locked" (it or a group around it).
[[nodiscard]] Result<void> check_key_element(const json::Value& container, std::int64_t id);

// Runs a command on the document in place and gives {keys: the selection
// afterwards} ("copy" and "cut" add `packet`). Arguments: `scene_id`,
// `timeline_id`, `command`, `keys`, and per command `delta_ms` and
// `merge_adjacent` ("move"), `edge_ms` and `destination_ms` ("scale"),
// `time_ms` ("align"), the paste members, or `segments` and `curve`. On
// failure the document may be half changed: callers run it inside the edit
// driver. Messages: "Expected integer <key>", "Expected string <key>",
// "Unknown object ID", "Invalid timeline layer", "Time outside the timeline
// range", "Select distinct timeline keys", "A selected element no longer
// exists", "A selected element or parent is locked", "Unknown timeline
// edit", "Invalid keyframe destination", "Select an outer keyframe to scale
// the segments", "The scaled keyframes must retain their order", "Aligning
// would put two keys on the same channel at one time", and those of the
// keyframe operations, the key clipboard and the segment edits.
[[nodiscard]] Result<json::Value> bulk_key_edit(json::Value& document,
                                                const json::Value& arguments);

} // namespace kesmo::project
