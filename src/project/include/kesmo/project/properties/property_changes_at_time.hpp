#pragma once

// The one step through which a property change at the playhead reaches the
// document once its values are written: geometry keyframes follow a change
// of units or pin, the changed properties are keyed at the playhead as the
// auto-keyframe settings and the layout ask, and every timeline whose
// content now ends elsewhere lets its `duration` follow.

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

struct PropertyChangeAtTime {
    const TimelineEasings& easings; // the project's easing choices
    std::int64_t scene_id = 0;
    ElementLayer layer = ElementLayer::Main;
    std::int64_t timeline_id = 0;
    std::uint32_t time_ms = 0;        // the playhead
    bool auto_keyframe_mode = false;  // the document's `autoKeyframeMode`
    bool auto_keyframe_range = false; // the document's `autoKeyframeRange`
    LayoutPair layout;                // being edited
    const json::Value& change;        // in interface names
    // The property paths that may receive new channels, when the caller
    // limits them (an effect preset).
    std::optional<std::span<const std::string>> new_channel_names;
    const json::Value& before; // the record before the change (a copy)
    const json::Value& after;  // and after it
    const ContainerSizes& parent_sizes;
};

// Runs update_geometry_keys, then set_element_properties, and then moves
// the `duration` of each timeline of the affected scenes (every scene for
// the across-scene layer) whose content end in the layout changed: a
// duration that equalled the old end follows the new one, any other only
// grows to reach it. Messages: those of the two services, returned before
// any duration changes, and "Missing scenes".
[[nodiscard]] Result<void> apply_property_changes_at_time(json::Value& document,
                                                          const PropertyChangeAtTime& change);

} // namespace kesmo::project
