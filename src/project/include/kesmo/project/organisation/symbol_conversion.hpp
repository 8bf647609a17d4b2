#pragma once

// Sibling elements of a scene layer becoming a symbol: a document of its
// own (the elements, their descendants and their animations), stored as a
// symbol resource "<name>.kesmosym", and one symbol element (type 7) in
// their place that plays it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// ---------------------------------------------------------------------------
// Operations

// The defaults of the conversion dialog for the selection of the arguments
// {scene_id, element_ids or element_id, layer}: {fit_content, name, names}.
// `name` is "symbol", else "symbol_<n>" with the first n from 1 that no live
// resource takes in any ASCII case; `names` the live resource names as
// spelled, in table order; `fit_content` false when a selected element or
// its animation overrides a layout. Fails with the manifest's, "Unknown
// scene" or the selection readers' messages. Only reads the project.
[[nodiscard]] Result<json::Value> describe_symbol_conversion(const Project& project,
                                                             const json::Value& arguments);

// Converts the selection of the arguments (also `name`, `fit_content`,
// `add_playback`, `timeline_id`) into a symbol resource through the edit
// driver, as one change: the conversion and the new resource entry, with
// the symbol file kept in the changed project's `file_set`. The result is
// {changed true, element_id, layer, name, resource_id, scene_id}; commit it
// under "Convert to Symbol". Fails, before anything changes, with "A symbol
// name is required", "Invalid project resource filename" (a name the file
// could not be saved under), "The resource name is already used", the
// messages of allocate_resource_id and convert_elements_to_symbol, or
// "Symbol allocation changed". The project is never modified.
[[nodiscard]] Result<EditOutcome<json::Value>>
convert_to_symbol_resource(const Project& project, const std::filesystem::path& project_path,
                           const json::Value& arguments);

// What the conversion edit gives: the symbol's document and the reference
// {element_id, layer, name, scene_id} of the symbol element.
struct SymbolConversion {
    json::Value symbol_document;
    json::Value instance;
};

// The conversion edit on a document being edited: the selected siblings
// move into a new symbol document (fitted to their content box in the base
// layout with `fit_content`), a symbol element with `resourceId` takes the
// first one's place, the moved elements' animations leave every timeline of
// the scenes holding the layer, each of those timelines gets the symbol's
// animation entry and the chosen timeline a start playback (unless
// `add_playback` is false). Actions left in the project that named a moved
// element, and actions of the moved elements naming one left behind, are
// pointed at -20. Fails with "Missing scene ID", "Unknown scene", "Unknown
// layer", "Missing scene layer", the selection readers' messages, "No
// available IDs", "Both dimensions are automatic", "Fit Content requires
// elements without layout or animation overrides", "Missing base layout",
// "Parent has zero size" (a percent value against an empty content box),
// "Coordinate conversion produced a non-finite value" or "Keyframe
// conversion produced a non-finite value" (a box past the number range),
// "Unknown playback timeline", the playback-length messages, "Invalid
// timeline layouts" or "Invalid timeline animations".
[[nodiscard]] Result<SymbolConversion> convert_elements_to_symbol(json::Value& document,
                                                                  const json::Value& arguments,
                                                                  std::int64_t resource_id,
                                                                  std::string_view name);

// ---------------------------------------------------------------------------
// Helpers of the conversion

using IdSet = std::set<std::int64_t>;

// Copies of the parent's children at the indices (null where there is
// none); the parent lies at `parent_path` ("/children/<i>"...) below the
// layer root.
[[nodiscard]] json::Array copy_selected_elements(const json::Value& layer_root,
                                                 std::string_view parent_path,
                                                 const std::vector<std::size_t>& indices);

// Adds the element's id (-1 when it has no integer id) and its
// descendants' to the set.
void gather_subtree_ids(const json::Value& element, IdSet& ids);

// The member as a number (an integer converted), 0 when missing or no
// number.
[[nodiscard]] double number_member(const json::Value& object, std::string_view key);

// The pixel size and border width of the selection's parent in a layout:
// the stage size resolved through the layer root and each element on the
// parent path that has a `path`. Fails with element_pixel_size's messages.
struct ParentBox {
    PixelSize size;
    double border = 0;
};
[[nodiscard]] Result<ParentBox> parent_pixel_box(const json::Value& layer_root,
                                                 std::string_view parent_path, PixelSize stage,
                                                 LayoutPair layout);

// Whether an animation entry of the timelines that names one of the ids (in
// the layer's form: [id] across, the integer on the main layer) lists an
// `inherit` slot.
[[nodiscard]] bool find_animation_override(const json::Value& timelines, const IdSet& ids,
                                           bool across);

// Whether a copy has a layout whose `values.inherit` is not empty, or an
// animation of one of the copies (not their descendants) in the scene's
// timelines overrides a layout.
[[nodiscard]] bool selection_has_overrides(const json::Value& source_scene,
                                           const json::Array& copies, bool across);

// On the element and all below it: a speech source naming a moved element
// keeps it (its `scene_id`, when it has one, becomes the symbol's scene 1);
// any other speech source is removed.
void retarget_speech_sources(json::Value& element, const IdSet& moved, bool across);

// {l 0, t 0, w 1, h 1, every unit 1, coordinateType 0}: the whole parent.
[[nodiscard]] json::Value full_size_path();

// A scene record of the symbol made from the source scene (id 1, no
// elements, one default timeline) with the name and one full-size layout
// per pair.
[[nodiscard]] json::Value symbol_scene_record(const json::Value& source_scene,
                                              std::string_view name,
                                              const std::vector<LayoutPair>& layouts);

// Whether a record of the list has the integer `id`.
[[nodiscard]] bool has_element_with_id(const json::Array& records, std::int64_t id);

// The fallback timeline, else a copy of the scene record's first (null
// without one).
[[nodiscard]] json::Value timeline_or_first(std::optional<json::Value> fallback,
                                            const json::Value& scene_record);

// The integer `id` of a record, -1 without one.
[[nodiscard]] std::int64_t id_of(const json::Value& record);

// The symbol element's `respProps`: one entry per layout, its `path` the
// content box in pixels when fitting, else the whole parent.
[[nodiscard]] json::Array symbol_element_layouts(const std::vector<LayoutPair>& layouts, bool fit,
                                                 const PixelRect& box);

// Drops the entries of this one list whose id (-1 without one) is listed.
void remove_children_by_id(json::Array& children, const IdSet& ids);

// The segment's `d` (null without one) when there is a segment, else the
// default.
[[nodiscard]] json::Value segment_duration_or(const json::Value* segment, json::Value fallback);

// The scenes whose timelines change: every scene for the across-scene
// layer, else those with the scene id; in document order.
[[nodiscard]] std::vector<json::Value*> scenes_holding_layer(json::Array& scenes, bool across,
                                                             std::int64_t scene_id);

// Drops the animation entries naming an id of the set in the layer's form.
void remove_element_animations(json::Array& animations, bool across, const IdSet& ids);

} // namespace kesmo::project
