#pragma once

// One finished stage gesture (a drag, resize, rotation, path or anchor
// edit) applied in one run of the edit driver: geometry goes into the
// layouts the responsive rules reach, changed values are keyed at the
// playhead, and motion-path anchors are edited in the scene's timeline.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/model/animation/motion_anchors.hpp>

namespace kesmo::project {

// Where a stage geometry code lives in a layout's `values`.
struct GeometryPropertyKeys {
    std::string_view name;                // interface name, for keys
    std::string_view key;                 // member of the container
    std::optional<std::string_view> unit; // unit member of `path`, box codes only
};

// Fails with "Unknown Canvas geometry property".
[[nodiscard]] Result<GeometryPropertyKeys> geometry_property_keys(std::int64_t code);

// What one gesture does to one element.
struct ElementGeometryEdit {
    json::Value object = json::Object{};   // `path` and / or `shape_adjustments`
    json::Value stage_path;                // the stage's own path value, keyed as `_canvas_path`
    std::map<std::int64_t, double> values; // by geometry code
};

// By (element id, layer).
using ElementGeometryEdits = std::map<std::pair<std::int64_t, std::int64_t>, ElementGeometryEdit>;

struct CanvasGeometryRequest {
    std::int64_t scene_id = 0;
    std::int64_t timeline_id = 0;
    std::uint32_t time = 0;      // the playhead, ms
    std::size_t scene_index = 0; // of the scene in `document.scenes`
    std::string_view label;      // the command's `text`
};

// Runs the anchor edits in order, then the element edits by (id, layer).
// Messages: "Unknown Canvas layer", "Missing across layer", "The element is
// locked or missing", "Unknown timeline", "Missing parent", "Missing
// element", "Missing current element layout", "Unknown Canvas geometry
// property", "Invalid inheritance flags", "Invalid path inheritance flags"
// and those of the anchor edits, the property writers and the keys at the
// playhead. The project is not touched.
[[nodiscard]] Result<EditOutcome<NoResult>>
apply_canvas_geometry(const Project& project, const CanvasGeometryRequest& request,
                      std::span<const MotionAnchorEdit> anchors, const ElementGeometryEdits& edits);

} // namespace kesmo::project
