#pragma once

// Copying selected elements for the editor clipboard: the elements with
// their subtrees and animations on every timeline of the scene, the
// resources, script functions and web fonts they use, the layout that was
// current and the stage positions of elements that sat inside groups.
// Across-scene elements join a copy of the scene under fresh ids, so the
// copy always looks as if it came from one scene.

#include <cstdint>
#include <optional>
#include <span>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/clipboard/paste_placement.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/records/selection.hpp>

namespace kesmo::project {

// Fails with "Unknown scene", "Select editable elements" (an element inside
// a locked group included), "Missing copied scene", "Missing scene
// children", "Select elements on the main scene layer", "Missing object
// ID", "Missing copied timeline" and the messages of the asset and
// geometry reads.
[[nodiscard]] Result<CopiedElements>
copy_element_layers(const Project& project, ResourceSource& source, std::int64_t scene_id,
                    std::span<const SelectedEntry> selection,
                    std::optional<std::int64_t> timeline = std::nullopt);

// The absolute stage position of every element below the top level of the
// scene, in each of its layouts.
[[nodiscard]] Result<NestedPositions> nested_element_positions(const json::Value& document,
                                                               const json::Value& scene);

} // namespace kesmo::project
