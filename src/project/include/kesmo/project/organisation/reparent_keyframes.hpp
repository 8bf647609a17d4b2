#pragma once

// The keys of elements whose geometry reparenting rewrote: each key of a
// remapped channel takes the same linear map, motion paths shift with the
// translation, and timelines' durations follow their content.

#include <cstddef>
#include <cstdint>
#include <set>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/organisation/reparenting.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

// Applies the remaps to the layer's animations in the timelines of the scene
// at `scene_index` (of every scene for the across-scene layer), and drops
// the animations of `deleted_groups`. A non-base layout whose channel now
// differs from the base layout's gets the channel in the animation's
// `inherit`. Fails with "Invalid geometry keyframe" for a remapped key
// without a finite number, "Keyframe conversion produced a non-finite
// value", or "Invalid inheritance flags"; the document is then half done
// and must be dropped.
[[nodiscard]] Result<void> reparent_keyframes(const GeometryRemaps& remaps, json::Value& document,
                                              std::size_t scene_index, LayerKind layer,
                                              const std::set<std::int64_t>& deleted_groups,
                                              LayoutPair current);

} // namespace kesmo::project
