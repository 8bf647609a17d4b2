#pragma once

// Putting a property value into a keyframe channel at a time.
//
// A channel's keys (`keyValues`) are in ascending `time`; `keyframeSegments`
// holds one segment per pair of neighbouring keys (its easing and whether the
// value moves across it). Both operations work in place on a channel of the
// edit's document copy.

#include <cstdint>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/channel_record.hpp>

namespace kesmo::project {

// Makes the channel hold the record's value at `time`. A key already there
// is overwritten (both sides if unsplit, only its outgoing side if split; an
// equal value writes nothing); otherwise a key is inserted and joined to its
// neighbour by a new segment eased with `easing_code`. On the location
// channel the motion path is updated to match. Fails with "Keyframe and
// element units differ" (the channel's `unit` is not the record's),
// "Invalid keyframe segments" (not one segment fewer than keys), "Missing
// motion key", or the motion path's messages.
[[nodiscard]] Result<void> set_key_at_time(json::Value& channel, std::uint32_t time,
                                           const PropertyChannel& record, std::int64_t easing_code);

// Makes the channel take the record's value at a time without adding a key.
// Numbers and locations shift the whole channel by the difference to the
// value it has there (numbers within the channel type's bounds); texts,
// colours, paths and the display switch change the key that governs the
// time; the rich text is left alone. The channel must have keys and none at
// the time. Messages: "Cannot sample the motion path at this time",
// "Missing motion coordinates", "Missing motion keys", "Missing motion
// coordinate", "Missing motion anchors", "Expected numeric property",
// "Expected numeric keyframe", "Expected a numeric keyframe",
// "Keyframe value out of range".
[[nodiscard]] Result<void> offset_channel(json::Value& channel, std::uint32_t time,
                                          const PropertyChannel& record);

} // namespace kesmo::project
