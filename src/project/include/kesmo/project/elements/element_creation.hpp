#pragma once

// Element creation: one new element of any kind, made from the built-in
// template of its type, filled in from the request and the document (id,
// unique name, size from its resource, corners, library shape, freeform
// tool, per-layout values, text colour, resource links), given the request's
// initial properties through the property writers, and inserted into a
// layer of a scene or into a group at a stacking position. Audio, video and
// symbol elements also get an empty playback track in the scene's timelines.
// Creation is one named edit of the edit driver; the caller commits a
// changed result and records it ("Insert Element").

#include <cstdint>
#include <optional>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/manifest_views.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/document/scene_layer.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// What to create, as the caller built it. The kinds come in these pairs of
// type name and code: "image" 0, "audio" 1, "video" 2, "html_widget" 3,
// "text" 4, "rectangle", "ellipse" and "rounded_rectangle" 5, "symbol" 7,
// "shape" 9, "freeform" 11, "custom" 12. Image, audio, video and symbol
// requests carry a resource, HTML widgets may.
struct ElementInsertRequest {
    // Initial properties in interface names (an object). Creation takes
    // `shape_name`, `freeform_tool` and `entry_point` out of it and reads
    // `visible` and `path`; the property writers take the rest.
    json::Value properties = json::Object();
    std::int64_t scene_id = 0;
    LayerKind layer = LayerKind::Main;
    std::int64_t type_code = 0;
    std::string type_name; // returned as the result's `type`
    // The resource's description: `resource_id`, `name`, `width`, `height`,
    // `duration_ms`, `type` and `entry_points` are read.
    std::optional<json::Value> resource;
    std::int64_t parent_id = 0; // the receiving group, 0 for the layer
    // The stacking position among the container's children as it came in the
    // request; anything but an unsigned integer appends.
    std::optional<json::Value> index;
    ElementNameMap names_in_use; // of the layer, for the name writer
};

// A copy of the built-in template of a type code, or null (Scene and
// Component have none).
[[nodiscard]] json::Value element_template(std::int64_t type_code);

// A readable text colour on a background: white (-1) on an opaque solid fill
// where white contrasts more than dark grey, else dark grey (-12369085,
// 0xFF434343).
[[nodiscard]] std::int32_t contrast_text_color(const json::Value& background);

// The named edit: creates and inserts the element into the document tree and
// gives {scene_id, layer, element_id, name, type}. Messages: "Unknown scene", "Unknown element
// type", "Unknown background image resource", "No available object IDs", "Choose a library shape",
// "Unknown library shape", "Invalid freeform tool", "Choose one HTML widget source", those of the
// HTML entry point, "Missing parent group", "The parent must be a group", "Invalid parent",
// "Invalid stacking position", "Element ID overflow", and those of the property writers.
[[nodiscard]] Result<json::Value>
insert_element(json::Value& document, ElementInsertRequest& request, const Project& project);

// The creation through the edit driver: unchanged or changed with the new
// project, each with the result object of insert_element; or its error, with
// the project unchanged.
[[nodiscard]] Result<EditOutcome<json::Value>> insert_element_edit(const Project& project,
                                                                   ElementInsertRequest request);

} // namespace kesmo::project
