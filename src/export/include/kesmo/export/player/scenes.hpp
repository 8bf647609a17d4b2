#pragma once

// A scene of the document (a main scene or the across-scene layer) as the
// player's scene record: the element records of its tree with their
// per-layout styles, its timelines, its transition, and the values each
// animated property has at time 0 written into the base values, so the
// first frame shows without running the animation.

#include <cstdint>
#include <map>

#include <kesmo/error.hpp>
#include <kesmo/export/player/export_context.hpp>
#include <kesmo/export/records.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::html_export {

// Element ids to the OR of the `textAnim` codes (1 by letter, 2 by word) of
// the effect presets applied to them.
using TextAnimationFlags = std::map<std::int64_t, std::int64_t>;

// The scene record with the values at time 0, and `t3d` true when some
// element of the tree uses a 3D transform. A scene without `type` is of
// the scene kind (8), one without `tsType` or `tsDuration` has no
// transition, as the editor reads them. The scene is not changed. Fails
// (invalid data) with "Expected an array", "Expected an object" (a layout's
// values, or a group of them, that takes a value at time 0 and is no
// object), "Missing integer " and the member (type, id, textAnim, tsType,
// tsDuration, ...), "Unsupported element type <n>", "Unsupported scene
// transition", "Unsupported animated property <code>", and the failures of
// the styles, timelines and actions.
[[nodiscard]] Result<json::Value> export_scene(const json::Value& scene,
                                               const ImageSizeTable& image_sizes,
                                               project::LayerKind layer,
                                               const ExportContext& context);

// The scene record of the scene as it is passed: no values at time 0, no
// `t3d` (the editor's preview builds its own).
[[nodiscard]] Result<json::Value> build_scene_record(const json::Value& scene,
                                                     const ImageSizeTable& image_sizes,
                                                     project::LayerKind layer,
                                                     const ExportContext& context);

// The element record of an element and its children.
[[nodiscard]] Result<json::Value> export_element(const json::Value& element,
                                                 const ImageSizeTable& image_sizes,
                                                 const TextAnimationFlags& text_animation);

// A copy of the scene in whose layout values each property animated by its
// first timeline that animates anything holds its value at time 0. Fails
// with "Expected an array", "Expected an object", "Missing integer type" or
// "Unsupported animated property <code>".
[[nodiscard]] Result<json::Value> scene_at_time_zero(const json::Value& scene,
                                                     project::LayerKind layer);

// Whether a layout of the element or of an element below it sets a 3D
// transform: an origin or translation in z, a turn about x or y, a z scale,
// or a perspective origin off the centre or at another depth than 1200.
[[nodiscard]] bool uses_3d_transform(const json::Value& element);

// Whether a stored scene has no main timeline: no `timelines`, or none or
// an empty list in its `timelines`. The editor shows such a scene with one
// empty timeline, "Main": the `timelines` value of empty_main_timelines.
[[nodiscard]] bool lacks_main_timeline(const json::Value& scene);
[[nodiscard]] json::Value empty_main_timelines();

} // namespace kesmo::html_export
