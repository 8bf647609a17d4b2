#pragma once

// Reading the document as the editor shows it: element rows of a scene
// with their plain text, and the view change behind "show" and the
// assistant's show_in_editor.

#include <optional>
#include <string>
#include <string_view>

#include <kesmo/app/state/session.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::app {

// The current layout's `values` of an object with `respProps`.
[[nodiscard]] const json::Value* responsive_values(const json::Value& document,
                                                   const json::Value& object);
[[nodiscard]] std::string_view element_type_name(const json::Value* type);
// A number as the rows write it: whole values without a fraction.
[[nodiscard]] json::Value row_number(double value);

struct PixelGeometry {
    double x = 0, y = 0, width = 0, height = 0;
};
// "Both dimensions are automatic".
[[nodiscard]] Result<PixelGeometry>
element_pixel_geometry(const json::Value* values, double parent_width, double parent_height);
// Rows of the scene's main layer, then of the across layer.
[[nodiscard]] Result<json::Array> scene_element_rows(const json::Value& document,
                                                     const json::Value& scene);
// The first row of the element in the layer ("main" or "across") as the
// listing gives it, without its text; nothing when the layer has none. Fails
// where the listing would, whichever element caused it.
[[nodiscard]] Result<std::optional<json::Object>> scene_element_row(const json::Value& document,
                                                                    const json::Value& scene,
                                                                    std::string_view layer,
                                                                    std::int64_t element_id);
// The words of an HTML fragment, paragraphs apart by two line breaks.
[[nodiscard]] std::string plain_text_of_html(std::string_view html);

// Changes the current scene, shown timeline, selection, playhead or
// playback; no undo step. Gives {playing, scene_id, selection, time_ms,
// timeline_id}.
[[nodiscard]] Result<json::Value> show_in_editor(Session& session, const json::Value& arguments);

// The key marks of the keyable geometry fields (x, y, width, height,
// opacity, display, origins, motion_path, translate_z, rotation) of an
// element in a layout of a timeline: a member per field the element can key,
// true when its track has a key at the time.
[[nodiscard]] json::Value element_geometry_keys(const json::Value& timeline,
                                                project::LayoutPair layout,
                                                project::ElementLayer layer,
                                                const json::Value& element,
                                                const json::Value* values, std::uint32_t time);
// The key marks of the active scene on its shown timeline; {} without an
// active scene, for a locked one or when the timeline is gone.
[[nodiscard]] json::Value scene_timeline_rows(const Session& session, const json::Value& document,
                                              std::uint32_t time);

// Whether the style of the selection can be copied.
[[nodiscard]] bool style_flag(bool inspection, std::size_t selected,
                              const std::vector<std::string>& editable_properties);

} // namespace kesmo::app
