#pragma once

// Keeping an element's box keys (channels 0 to 5) honest when its units or
// pin corner change: the keys are re-expressed so the animation shows the
// same pixels as before, and a size that became automatic loses its keys.

#include <cstdint>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// One box channel of one layout that changes unit or side.
struct GeometryChannelChange {
    int source_channel = 0;       // type the keys are stored under now (0 to 5)
    int target_channel = 0;       // type they must be stored under
    std::int64_t source_unit = 0; // 0 pixels, 1 percent, 2 automatic
    std::int64_t target_unit = 0;
    double parent_extent = 0; // the parent's pixels on the member's axis
    double outer_extent = 0;  // the element's pixels on that axis, border included
};

enum class PresetChannels { Leave, Convert };

// A property change of one element, as the geometry keys need it.
struct GeometryKeysChange {
    LayoutPair current_layout;
    const TimelineEasings& easings;
    std::int64_t scene_id = 0;
    ElementLayer layer = ElementLayer::Main;
    std::int64_t current_timeline_id = 0;
    std::uint32_t time_ms = 0; // the playhead
    const json::Value& before;
    const json::Value& after;
    // The parent's size per layout; a layout without one uses the base's.
    const ContainerSizes& parent_sizes;
    PresetChannels presets = PresetChannels::Leave;
};

// Converts the box channels of every layout whose units or pin the change
// altered, in every timeline of the element's scene (of every scene for the
// across-scene layer), and lets a timeline's `duration` follow its content
// end when it did before or the content outgrew it. Fails with the messages
// of convert_geometry_channels.
[[nodiscard]] Result<void> update_geometry_keys(json::Value& document,
                                                const GeometryKeysChange& change);

// Whether a scene takes part: every scene for the across-scene layer, else
// the scene whose `id` is the integer scene id.
[[nodiscard]] bool scene_selected(ElementLayer layer, std::int64_t scene_id,
                                  const json::Value& scene);

// Converts the channels of one animation entry, change by change; gives
// whether any change found its channel. `current_layout` is set for a
// non-base layout that is current in responsive mode (its `inherit` then
// lists every converted channel). Messages: "The element already has both
// coordinate channels on one axis", "Invalid keyframes", "Invalid geometry
// keyframes", "Expected numeric keyframes", "Expected a numeric geometry
// keyframe", "Keyframe conversion produced a non-finite value", "Coordinate
// conversion produced a non-finite value", "Cannot convert keyframes for
// this dimension" (a percent side against a parent without size), and
// "Invalid inheritance flags".
[[nodiscard]] Result<bool>
convert_geometry_channels(json::Value& animation_entry,
                          const std::vector<GeometryChannelChange>& changes,
                          std::int64_t easing_code, bool current_layout);

} // namespace kesmo::project
