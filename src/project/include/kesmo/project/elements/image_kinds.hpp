#pragma once

// The three ways an image element shows its resource (`imageType`): as its
// background (0, the only kind that can be cropped and positioned through
// the background members and channels 30 to 33), as an image tag (1) or as
// the SVG file's markup inline (2). Leaving the background kind drops what
// only that kind can use: the crop tracks and the effect presets that
// animate them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/records/scene_layer.hpp>
#include <kesmo/project/records/selection.hpp>

namespace kesmo::project {

// A selected image element.
struct ImageTarget {
    std::string extension; // of its resource file, as written, without the dot
    std::int64_t element_id = 0;
    LayerKind layer = LayerKind::Main;
    std::int64_t kind = 0; // `imageType`, 0 when missing or no non-negative integer
};

// The selected images (other elements are passed over), layer 1 being the
// across-scene layer. Messages: "Unknown scene", "The selection changed",
// "Missing image resource", "Select an image".
[[nodiscard]] Result<std::vector<ImageTarget>>
collect_image_targets(const json::Value& document, std::int64_t scene_id,
                      std::span<const SelectedEntry> selection);

// Whether the record's `keyframes`, or those of any of its `preset_anims`,
// hold a track of a crop channel (30 to 33).
[[nodiscard]] bool has_crop_track(const json::Value& animation);

// {current: the kind name all targets share ("background", "img",
// "inline_svg") or null, inline_svg: whether that kind can be chosen}.
// Reads only; the messages of collect_image_targets.
[[nodiscard]] Result<json::Value> list_image_conversion(const Project& project,
                                                        std::int64_t scene_id,
                                                        std::span<const SelectedEntry> selection);

// Converts the selected images to the named kind; only SVG files become
// "inline_svg". Messages: "Unknown image type", then those of
// collect_image_targets.
[[nodiscard]] Result<EditOutcome<NoResult>> convert_images(const Project& project,
                                                           std::int64_t scene_id,
                                                           std::span<const SelectedEntry> selection,
                                                           std::string_view kind_name);

} // namespace kesmo::project
