#pragma once

// Which of an element's channels can take keys, and where keys sit.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// Where the timeline keeps the element's keys for `layout` (for the scene
// record, its `scene_animation`); null when nowhere.
[[nodiscard]] const json::Value* element_animation_in_layout(const json::Value& timeline,
                                                             LayoutPair layout, bool scene_record,
                                                             const json::Value& element_id);

// False when the entry already holds keys in a channel that excludes the
// type: the location channel (6) and the position channels (0 to 3) exclude
// each other. True otherwise, also without an entry.
[[nodiscard]] bool channel_allowed(const json::Value* animation_entry, std::int64_t channel_type);

// Whether one of the channel's keys sits at the time.
[[nodiscard]] bool channel_has_key_at(const json::Value& channel, std::uint32_t time);

// For each interface channel name ("x", "opacity", "motion_path",
// "text_html", "background.color", ...), in order, whether the element's
// channel has a key at the time; names the element has no channel for, or
// whose channel its keyed channels exclude, are left out.
[[nodiscard]] std::vector<std::pair<std::string, bool>>
collect_property_keys(std::span<const std::string> channel_names, const json::Value& element,
                      const json::Value& values, const json::Value& timeline, LayoutPair layout,
                      ElementLayer layer, std::uint32_t time);

// The names of every animatable property, in the order the editor lists
// them.
[[nodiscard]] std::span<const std::string> animatable_property_names();

// collect_property_keys over every animatable property, as an object: a
// member per property the element can key, true when a key sits at the
// time.
[[nodiscard]] json::Value keyframes_by_property(const json::Value& timeline, LayoutPair layout,
                                                ElementLayer layer, const json::Value& element,
                                                const json::Value& values, std::uint32_t time);

} // namespace kesmo::project
