#pragma once

// The animated properties of the player document: each keyframe channel
// code with its compact key, the place in a layout's values where the
// value at time 0 is written, and the form its key values take. The codes,
// keys and forms are a format the runtime shares.

#include <cstdint>
#include <span>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// Where a channel's value at time 0 goes.
enum class ChannelPlace : std::uint8_t {
    Values,    // `member` of the layout values
    Group,     // `member` of the values' `container` object
    Transform, // `member` of the values' transform object (`transform`, else `transform2d`)
    Size,      // `path.w` or `path.h`, never below 0
    Position,  // `translateX` and `translateY` of the transform object
    Volume,    // the element's own `volume`
    ShapePath, // `bzpath`, from a track of one key at time 0 only
};

// How a key value is written in segment records.
enum class ChannelForm : std::uint8_t {
    General,       // a number with its track's unit, or a colour
    PercentNumber, // as General, but "%" values stay numbers (× 100)
    WholeNumber,   // an integer
    Copy,          // the stored value
    Point,         // [x, y]
};

struct AnimatedChannel {
    int code = 0;
    std::string_view key; // compact key
    ChannelPlace place = ChannelPlace::Values;
    std::string_view container; // "path", "border", ...; "transform" for the transform object
    std::string_view member;
    ChannelForm form = ChannelForm::General;
    bool colour = false; // the value's `rgba` is written, else its `val`
};

// The 72 channels, ascending by code.
[[nodiscard]] std::span<const AnimatedChannel> animated_channels();

// The channel of a code; fails with "Unsupported animated property <code>"
// for a code without one (22, 39 to 59, 62, 70, 90 to 93, 97 to 99, above
// 102, any negative).
[[nodiscard]] Result<const AnimatedChannel*> animated_channel(std::int64_t code);

// The compact key of a code, with animated_channel's failure.
[[nodiscard]] Result<std::string_view> compact_channel_key(std::int64_t code);

// A key value (a key's `value` or `valueMinus` object) of a track as the
// player reads it: [x, y] on the position channel; path data on a "path"
// track; the rounded integer of `val` for whole numbers; a copy of `val`
// for copies; the colour components of `rgba` on a "color" track;
// otherwise `val` must be a finite number ("Missing numeric keyframe
// value"): on a "%" track its hundredfold (a number for percent-number
// channels, else the percent text), on any other track its rounded value
// followed by the unit ("12px", "45deg", "3").
[[nodiscard]] Result<json::Value> convert_key_value(const AnimatedChannel& channel,
                                                    const json::Value& track,
                                                    const json::Value& value);

// Fails with "Expected an object" when the group of the layout values that
// the channel's value at time 0 goes into exists and is no object.
[[nodiscard]] Result<void> check_initial_value_place(const AnimatedChannel& channel,
                                                     const json::Value& values);

// Writes the value in force at time 0 (a key's value object) of a track of
// the channel into an element's layout values, or for the volume channel
// into the element itself. Fails with "Expected an object" when the group
// it goes into exists and is no object.
[[nodiscard]] Result<void> write_initial_value(const AnimatedChannel& channel,
                                               const json::Value& track, const json::Value& key,
                                               const json::Value& value, json::Value& values,
                                               json::Value& element);

} // namespace kesmo::html_export
