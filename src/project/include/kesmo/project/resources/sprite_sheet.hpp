#pragma once

// Sprite sheets: one background image holding the frames of an animation.
// The sprite dialog first reads the sheet (its bytes, size and a signature
// of this exact file); the animation it then asks for steps the element's
// background position (and, for frames of their own sizes, its box) from
// tile to tile with keys that jump instead of moving.

#include <cstdint>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

// The image element and the timeline the animation goes to.
struct SpriteTarget {
    std::int64_t scene_id = 0;
    std::int64_t element_id = 0;
    LayerKind layer = LayerKind::Main;
    std::int64_t timeline_id = 0;
};

// {mime, bytes (Base64), signature ("<resource id>:<SHA-256 hex>"), size
// ([width, height] from the header, null for SVG), replaces (the element
// is animated on the timeline already)}. Reads only. Messages: "Select an
// unlocked image", "Unknown scene", "Select a background image", "Missing
// image resource", "Missing image filename", "Unsupported sprite image",
// the file reader's ("Invalid project resource filename", "Resource outside
// project", "Resource file is too large", ...), the header reader's, and
// "The image file does not match its extension".
[[nodiscard]] Result<json::Value> list_sprite_source(const Project& project,
                                                     const SpriteTarget& target);

// Writes the sprite animation of `args`, JSON text: an object with
// `image_size` [w, h], `signature`, `custom`, `fps` and `frames` [[x, y, w,
// h], ...] (other members skipped), or an array of those five in that
// order. Messages: the reader's for `args`; those of list_sprite_source;
// "The sprite image changed", "Invalid sprite dimensions or timing",
// "Sprite tile outside image", "The sprite animation is too large for the
// project" (its keys could not fit in a manifest that opens again);
// "Missing timelines", "Unknown timeline" and those of the animation entries.
[[nodiscard]] Result<EditOutcome<NoResult>>
create_sprite_animation(const Project& project, const SpriteTarget& target, std::string_view args);

} // namespace kesmo::project
