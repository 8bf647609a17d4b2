#pragma once

// The two layers an element can belong to: its own scene's, or the
// across-scene layer that shows over every scene. Outside callers name them
// "main" and "across".

#include <cstdint>
#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::project {

enum class LayerKind : std::uint8_t {
    Main = 0,   // the scene's own layer
    Across = 1, // the across-scene layer
};

// The name the animation tracks use for the same two layers.
using ElementLayer = LayerKind;

// "main" or "across" as a layer; anything else fails with "Expected one of
// main, across".
[[nodiscard]] Result<LayerKind> parse_layer_name(std::string_view text);

// "main" or "across".
[[nodiscard]] std::string_view layer_name(LayerKind layer);

} // namespace kesmo::project
