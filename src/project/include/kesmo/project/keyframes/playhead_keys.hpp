#pragma once

// The keyframe button of a property: one key at the playhead for every
// selected element (or the scene when none is selected), in the current
// layout and, from the base layout, in the layouts that follow it. Also the
// conversion of a channel's keys when its measure changes unit.

#include <cstdint>
#include <span>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// An element of the selection: its id and layer (0 main, 1 across).
struct KeyTarget {
    std::int64_t element_id = 0;
    std::int64_t layer = 0;
};

// Every target is an element the layer index reaches through unlocked
// groups and that is not locked itself; else "Unknown or locked element"
// (also for another layer number, an unknown scene or a missing across
// layer). No targets pass.
[[nodiscard]] Result<void> check_editable_targets(const ProjectState& project,
                                                  std::int64_t scene_id,
                                                  std::span<const KeyTarget> targets);

// Keys the property field ("opacity", "border.width", "text_html", ...) at
// `time` on the timeline, in a document copy; gives how many targets took a
// key in the current layout. Targets that cannot take it (no entry for the
// layout, no such channel, a motion path against position keys) are
// skipped. Messages: check_editable_targets's, "Unknown scene", "The scene
// is locked", "Unknown timeline", "Unknown element", "Invalid property
// channels", "Invalid animation inheritance" and those of the animation
// entries and key writing.
[[nodiscard]] Result<std::size_t>
add_property_keyframe_to(json::Value& document, const ProjectState& project, std::int64_t scene_id,
                         std::int64_t timeline_id, std::uint32_t time,
                         std::span<const KeyTarget> targets, std::string_view field);

// The same through the edit driver.
[[nodiscard]] Result<EditOutcome<std::size_t>>
add_property_keyframe(const Project& project, std::int64_t scene_id, std::int64_t timeline_id,
                      std::uint32_t time, std::span<const KeyTarget> targets,
                      std::string_view field);

// One channel's keys into another unit: to percent they are divided by the
// factor (the pixels that 100 percent stands for), to pixels multiplied.
struct ChannelUnitConversion {
    std::int64_t channel_type = 0;
    bool to_percent = true;
    double factor = 0;
};

// Converts the tracks of each request's channel whose `unit` is not already
// the target ("%" or "px"), every present side of every key; with `mark`,
// a converted channel is listed in the animation's `inherit`. Fails with
// "Invalid keyframes", "Expected numeric keyframes", "Cannot convert
// keyframes for this dimension" (a factor of 0 or less, or not finite, to
// percent), "Keyframe conversion produced a non-finite value" or "Invalid
// inheritance flags".
[[nodiscard]] Result<void> convert_channel_keys(json::Value& animation,
                                                std::span<const ChannelUnitConversion> requests,
                                                bool mark);

} // namespace kesmo::project
