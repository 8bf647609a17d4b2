#pragma once

// What the conversion of one scene is given by the document around it.

#include <optional>
#include <span>
#include <vector>

#include <kesmo/json/json.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::html_export {

enum class IncludeActions : bool { No, Yes };

struct ExportContext {
    // The resource table in which played media and symbols are found.
    std::span<const json::Value> resources;
    // The document's `width` and `height`, 0 when no finite number.
    project::PixelSize stage;
    // The layout pairs of the document's breakpoints, when the caller asks
    // for the per-layout autoplay marks.
    std::optional<std::vector<project::LayoutPair>> layouts;
    // Triggers, and playbacks of across-scene elements as triggers: on for
    // published output.
    IncludeActions actions = IncludeActions::No;
};

} // namespace kesmo::html_export
