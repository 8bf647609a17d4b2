#pragma once

// The key tracks of the six scalar properties of one element (opacity,
// left, top, scale_x, scale_y, rotation) in one timeline and layout, as the
// key tools of the pages show and key them at the playhead. Read only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

struct ScalarKey {
    std::uint32_t time = 0; // ms
    double value = 0;       // in the track's reported unit
    double minus = 0;
    // Of the segment after the key; both absent when the track has none.
    std::optional<std::int64_t> easing;
    std::optional<bool> transition;

    friend bool operator==(const ScalarKey&, const ScalarKey&) = default;
};

struct ScalarTrack {
    std::string property; // "opacity", "left", "top", "scale_x", "scale_y", "rotation"
    std::string unit;     // "", "px", "percent", "degrees"
    double base_value = 0;
    std::vector<ScalarKey> keys;

    friend bool operator==(const ScalarTrack&, const ScalarTrack&) = default;
};

// The tracks, in that order, of an element of the scene (or of the
// across-scene layer, whose animation the scene's timeline holds under
// [id]). A property the element can't key that way (no values for the
// layout, a percent or other coordinate form, a motion path, a track in
// another unit) is left out. Fails with "Unknown scene", "Unknown element",
// "Unknown timeline", "Invalid key time" or "Unsupported scalar key value".
[[nodiscard]] Result<std::vector<ScalarTrack>>
animated_property_values(LayoutPair layout, const json::Value& document, std::int64_t scene_id,
                         std::int64_t timeline_id, std::int64_t element_id, bool across);

} // namespace kesmo::project
