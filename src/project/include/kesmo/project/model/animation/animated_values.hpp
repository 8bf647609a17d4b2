#pragma once

// What an element's animation makes of its properties at one time, channel
// by channel: the stage's text commands compare an edit with it to decide
// whether the edit lands on a key, and the timeline pane's element rows show
// it. Reads only, never fails.

#include <cstdint>
#include <map>
#include <optional>

#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

// Channel code to the value its governing track gives at a time, codes
// ascending; empty when nothing animates the element then.
using AnimatedValues = std::map<std::int64_t, json::Value>;

// The values of one animation entry at a time (ms): each channel's
// governing track among the entry's own `keyframes` and its presets'
// (governing_channels), sampled with sample_key_values; a track that gives
// no value there (a motion path, a key without a `val`) is left out.
[[nodiscard]] AnimatedValues sample_animated_values(const json::Value& animation_entry,
                                                    std::uint32_t time);

// The same for an element of a scene: in the scene's timeline with the id,
// the first animation entry of the layout pair whose `element_id` is the id
// (the [id] array for the across-scene layer). Nothing without a scene; an
// empty map when the timeline, the layout or the entry is not there.
[[nodiscard]] std::optional<AnimatedValues>
animated_values_of_element(const json::Value* scene, ElementLayer layer, std::int64_t element_id,
                           std::optional<std::int64_t> timeline_id, LayoutPair layout,
                           std::uint32_t time);

} // namespace kesmo::project
