#pragma once

// Adding a new element of any kind. Every kind starts from its built-in
// template so that a fresh element is complete without the caller knowing
// the stored format; the request then supplies what differs (resource, shape,
// initial properties) and the document what must be unique (id, name). Media
// and symbols also get an empty playback track, ready for their start and
// pause actions. It is a named edit ("Insert Element"): the caller commits
// and records it.

#include <cstdint>
#include <optional>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/manifest_views.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

// What to create. Kind names and their type codes: "image" 0, "audio" 1,
// "video" 2, "html_widget" 3, "text" 4, "rectangle" / "ellipse" /
// "rounded_rectangle" 5, "symbol" 7, "shape" 9, "freeform" 11, "custom" 12.
// A resource is required for image, audio, video and symbol, optional for
// html_widget.
struct ElementInsertRequest {
    // Initial properties in interface names. `shape_name`, `freeform_tool`
    // and `entry_point` are consumed here, `visible` and `path` consulted;
    // everything else goes to the property writers.
    json::Value properties = json::Object();
    std::int64_t scene_id = 0;
    LayerKind layer = LayerKind::Main;
    std::int64_t type_code = 0;
    std::string type_name; // returned as the result's `type`
    // A resource description; used: `resource_id`, `name`, `width`,
    // `height`, `duration_ms`, `type`, `entry_points`.
    std::optional<json::Value> resource;
    std::int64_t parent_id = 0; // the receiving group, 0 for the layer
    // Position among the container's children, untyped as received; any
    // value but an unsigned integer means "on top".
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

// Builds the element into `document`; gives {scene_id, layer, element_id,
// name, type}. Messages: "Unknown scene", "Unknown element type", "Unknown
// background image resource", "No available object IDs", "Choose a library
// shape", "Unknown library shape \"<name>\"; the shapes are <every name>",
// "Invalid freeform tool", "Choose one HTML
// widget source", html_entry_point's, "Missing parent group", "The parent
// must be a group", "Invalid parent", "Invalid stacking position", "Element
// ID overflow", and the property writers'.
[[nodiscard]] Result<json::Value>
insert_element(json::Value& document, ElementInsertRequest& request, const Project& project);

// insert_element run by the edit driver: the outcome carries its result
// object; on error the project is untouched.
[[nodiscard]] Result<EditOutcome<json::Value>> insert_element_edit(const Project& project,
                                                                   ElementInsertRequest request);

} // namespace kesmo::project
