#pragma once

// Copies of selected elements of one layer with their animations: what a
// duplicate inserts again and what the clipboard keeps.

#include <cstdint>
#include <span>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/elements/copied_elements.hpp>

namespace kesmo::project {

// The selected elements of a scene or of the across-scene layer, in
// document order, each with its whole subtree (a selected child of a
// selected group comes along once, inside it); an element inside a group
// that was not selected records that group as its origin. The animations
// of every timeline whose integer `element_id` lies in a copied subtree
// come along. Fails with "Select elements on the main scene layer" when
// nothing is selected there and "Missing object ID" for a timeline or a
// layer without an integer id.
[[nodiscard]] Result<CopiedLayer> collect_layer_elements(const json::Value& layer,
                                                         std::span<const std::int64_t> ids);

// collect_layer_elements over the scene of the stored document; "Unknown
// scene" when it has none of that id. Nothing is checked for locks.
[[nodiscard]] Result<CopiedLayer> copy_scene_elements(const Project& project, std::int64_t scene_id,
                                                      std::span<const std::int64_t> ids);

} // namespace kesmo::project
