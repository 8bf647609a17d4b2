#pragma once

// The timeline, stage size, layer and time at which the operations that keep
// stage geometry sample a scene's elements.

#include <cstddef>
#include <cstdint>

#include <kesmo/json/json.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

// What the operations that keep geometry sample at.
struct OrganizeContext {
    // The scene's timeline whose `id` equals `timelines.current_timeline`,
    // else its first one; nullptr without timelines.
    const json::Value* current_timeline = nullptr;
    PixelSize stage; // the document's `width` and `height`, 0 when no finite number
    LayerKind layer = LayerKind::Main;
    std::uint32_t time = 0; // ms
};

// The context for the scene at a position of the document's `scenes` (no
// timeline for a position without a scene).
[[nodiscard]] OrganizeContext build_organize_context(const json::Value& document,
                                                     std::size_t scene_index, LayerKind layer,
                                                     std::uint32_t time);

} // namespace kesmo::project
