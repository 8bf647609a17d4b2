#pragma once

// Resources of the project placed on a scene as new elements: dragged from
// the resources pane, added from its menu, or placed by a file import right
// after it added them. Nothing is committed here; the caller records the
// changed project under its own undo name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::app {

// How an import places what it just added: rounded to whole pixels and
// moved by 50 × steps on both axes (symbols excepted), images shown as
// `image_type` (0 background, 1 img, 2 inline SVG).
struct PanePlacement {
    std::int64_t steps = 0;
    std::int64_t image_type = 0;
};

using StagePoint = std::pair<double, double>;

struct PlacedResources {
    project::Project project;
    std::vector<std::int64_t> element_ids; // in the order of the ids
};

// One element per resource, in order, on the scene's main layer: at the
// point, each next one 50 px further right and down, else centred in the
// document (a symbol at 0, 0). `edited_symbol` is the symbol this document
// is the document of, which it may not show. All or nothing. Fails with
// "Select resources to add to the scene", "Invalid drop position", "Missing
// resource table", "Duplicate resource", "Resource not found", "Invalid
// resource type", "A symbol cannot contain itself", "The selected resource
// cannot be added to the scene", "Missing inserted element" or the
// insertion's errors.
[[nodiscard]] Result<PlacedResources>
insert_pane_resources(const project::Project& project, std::int64_t scene_id,
                      std::span<const std::int64_t> ids, std::optional<std::int64_t> edited_symbol,
                      std::optional<StagePoint> point, std::optional<PanePlacement> placement);

// "A symbol cannot contain itself" when an element showing symbol
// `symbol_id` would bring `edited_symbol` along, directly or through the
// symbols it shows at any depth. Only symbol documents are read; one that
// cannot be read fails with its reader's message.
[[nodiscard]] Result<void> check_symbol_not_self(const project::Project& project,
                                                 std::int64_t symbol_id,
                                                 std::int64_t edited_symbol);

// Names the listed elements of the scene `name`, each made unique among the
// scene's and the across-scene layer's names; unknown ids are skipped.
// Fails with "Unknown scene".
[[nodiscard]] Result<project::EditOutcome<project::NoResult>>
name_elements_after_file(const project::Project& project, std::int64_t scene_id,
                         std::span<const std::int64_t> element_ids, std::string_view name);

} // namespace kesmo::app
