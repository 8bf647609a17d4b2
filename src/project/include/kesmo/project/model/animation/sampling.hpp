#pragma once

// An element's property values at a time of a timeline.
//
// A layout's stored `values` are the element at rest; an edit made at a
// playhead must start from how the element looks there instead. Sampling
// overlays each animated property with its channel's (or an effect preset's
// channel's) eased value at that time; colours blend with alpha. It reads
// only and never fails: anything missing or malformed leaves the stored
// value in place, and no sample is ever NaN or infinite.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

struct SampledValues {
    json::Value values;                // the values record with animated members replaced
    std::optional<json::Value> volume; // the volume channel (34) at the time
};

// The values of one layout of an element at a time (milliseconds) of a
// timeline: a copy of `values` in which each property that a governing
// channel animates holds that channel's value, stored in the channel's
// document form at the property's place (the location channel moves
// `translateX` and `translateY`; display and integer properties are rounded
// to integers). The animation is found in the timeline's `respAnims` entry
// of the layout, else in that of the base layout.
[[nodiscard]] SampledValues sample_properties(const json::Value& timeline, LayoutPair layout,
                                              ElementLayer layer, const json::Value& element,
                                              const json::Value& values, std::uint32_t time);

// The values of one layout at a time under a given animation entry (steps
// of sample_properties after it found the entry): for callers that sample
// many elements of one timeline and look their entries up once.
[[nodiscard]] SampledValues sample_animation_entry(const json::Value& animation_entry,
                                                   const json::Value& values, std::uint32_t time);

// The channel that governs each channel type at a time, types ascending.
// Candidates are the entry's `keyframes`, then those of each of its
// `preset_anims`; only channels with an integer `type` and keys whose first
// and last time are unsigned integers take part. The last channel active at
// the time (between its first and last key) wins; without one, the channel
// that ended latest (the earlier on equal ends); a channel whose keys are
// all later holds the place only while nothing else does.
class GoverningChannels {
public:
    struct Entry {
        std::int64_t type;
        const json::Value* channel;
    };

    [[nodiscard]] const json::Value* find(std::int64_t type) const;
    [[nodiscard]] const std::vector<Entry>& entries() const { return m_entries; }

private:
    friend GoverningChannels governing_channels(const json::Value&, std::uint32_t);
    std::vector<Entry> m_entries;
};

[[nodiscard]] GoverningChannels governing_channels(const json::Value& animation_entry,
                                                   std::uint32_t time);

// A channel's value at a time: before its first key the value arriving at
// that key; at or after a key the key's value (the later of keys that share
// a time); between keys the earlier key's value when the span has no
// transition, else the eased blend of numbers or colours (texts switch at
// the end of the span). Nothing when the keys or values needed are missing.
[[nodiscard]] std::optional<json::Value> sample_key_values(const json::Value& channel,
                                                           std::uint32_t time);

// The colour between two stored colours (0xAARRGGBB in their low 32 bits)
// at an eased progress, blending premultiplied components; a transparent end
// is kept as it is at its own end. The result is the signed 32-bit integer
// the document stores.
[[nodiscard]] std::int32_t interpolate_colour(std::int64_t a, std::int64_t b, double eased);

} // namespace kesmo::project
