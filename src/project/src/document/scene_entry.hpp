#pragma once

// The scene index entry built from what the manifest parse has read already.

#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/project/document/manifest_views.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/records/overrides.hpp>

#include "document/element_index.hpp"
#include "document/timeline_summary.hpp"

namespace kesmo::project::detail {

// As build_scene_entry, with the scene's timelines and element tree read.
// The tree's item names are moved into the entry.
[[nodiscard]] Result<SceneEntry> build_scene_entry(std::string_view text, const StoredScene& scene,
                                                   LayoutPair current_layout, bool responsive_mode,
                                                   const TimelineSummary& timelines,
                                                   std::vector<ElementNode>& elements);

} // namespace kesmo::project::detail
