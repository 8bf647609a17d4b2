#pragma once

// Copied keyframes: a packet of the selected keys of each selected channel,
// with the segments between them and their motion path points, moved so
// that the earliest selected key lies at 0. The packet does not depend on
// the document it came from, so it pastes into any document.

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/timelines/bulk_key_edit.hpp>

namespace kesmo::project {

// A copy of the track with only the keys at the selected times, each moved
// by -origin; neighbouring copied keys keep their source segment when they
// were neighbours in the source too, else get a linear segment without
// transition. On the motion path channel (6) the points of each copied key
// come along. Fails with "Expected integer time", "Invalid copied keyframe
// segment", "Missing motion path anchor", "Invalid motion path" and "A
// selected keyframe no longer exists".
[[nodiscard]] Result<json::Value>
copy_track_keys(const json::Value& track, const std::set<std::int64_t>& times, std::int64_t origin);

// The packet of a selection in the timeline's current layout: one record
// {layer, element_id, channel, auto_orient, auto_morph} per selected
// channel, in reference order. Fails with "Missing timeline layout",
// "Missing source track", "Unknown keyframe channel", "Missing source
// channel" and the messages of copy_track_keys.
[[nodiscard]] Result<json::Value> copy_key_packet(const json::Value& timeline, LayoutPair current,
                                                  std::span<const TimelineKeyRef> keys);

// Pastes a packet at `time_ms` onto every destination of `elements` ([id,
// layer 0 or 1] each), every channel of the packet on every destination
// (the first record of a channel wins), in the current layout and, from the
// base layout, in every layout of the element that follows it for the
// channel; lengths convert between px and % where a layout animates the
// channel in the other unit. Gives {keys: the pasted keys of the current
// layout}. The duration grows with the content when it followed it or the
// content passes it. Messages: "No timeline keys on the clipboard", "Select
// destination elements", "Invalid destination", "Invalid destination
// layer", "A selected element no longer exists", "A selected element or
// parent is locked", "Missing parent", "Missing parent group", "Expected
// integer <key>", "Pasted keyframes exceed the timeline", "Unknown pasted
// channel", "The copied channel cannot animate this element style", the
// time messages, and those of convert_key_units, layout_animations and
// apply_preset_keys.
[[nodiscard]] Result<json::Value> paste_key_packet(json::Value& document, std::size_t scene_index,
                                                   std::size_t timeline_index,
                                                   const json::Value& arguments);

} // namespace kesmo::project
