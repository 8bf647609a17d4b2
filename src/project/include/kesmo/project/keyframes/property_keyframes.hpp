#pragma once

// The keyframe half of a property change: after the values are written,
// the element's animation must still make sense. Channels for a fill, image
// kind or border style the element no longer has are dropped; unit changes
// convert keys; a resized freeform box rescales its channels and path keys;
// and the current timeline gets keys at the playhead for the new values
// (new channels too, with auto-keyframe mode on).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

struct PropertyKeyframeChange {
    const TimelineEasings& easings; // easing codes of new key segments
    std::int64_t scene_id = 0;      // of the edited element
    ElementLayer layer = ElementLayer::Main;
    std::int64_t current_timeline_id = 0;
    std::uint32_t time_ms = 0;        // the playhead
    bool auto_keyframe_mode = false;  // the document's `autoKeyframeMode`
    bool auto_keyframe_range = false; // the document's `autoKeyframeRange`
    LayoutPair current_layout;
    // The change in interface names, as the caller received it.
    const json::Value& change;
    // The property paths ("opacity", "border.width") that may receive new
    // channels, when the caller limits them (an effect preset).
    std::optional<std::span<const std::string>> new_channel_names;
    const json::Value& before; // the element before the change (a copy)
    const json::Value& after;  // and after it
    // The parent's size per layout; a layout without one has none (0 x 0).
    const ContainerSizes* parent_sizes = nullptr;
};

// The length in pixels that a fraction of 1 of a measure channel stands
// for, within the element's pixel rectangle: crop offsets what the image
// leaves free, crop sizes and clip lengths a side, corner radii the shorter
// side, the circle radius the root mean square of the sides. Nothing for
// channels whose keys never change unit.
[[nodiscard]] std::optional<double> conversion_basis(std::int64_t type, PixelRect rect,
                                                     const json::Value& values);

// Brings the element's channels in every timeline of its scene (every scene
// for the across-scene layer; only the current timeline for the scene
// record) in step with the change, in place. Messages: "Expected a property
// object", "Missing scenes", "Invalid animation inheritance", "Invalid
// property channels", "Invalid keyframes", "Missing freeform keys",
// "Expected numeric keyframes", "Keyframe conversion produced a non-finite
// value", "Cannot convert keyframes for this dimension", "Expected numeric
// property", and those of the channel records, animation entries and key
// writing. On a failure the caller discards the document.
[[nodiscard]] Result<void> set_element_properties(json::Value& document,
                                                  const PropertyKeyframeChange& change);

} // namespace kesmo::project
