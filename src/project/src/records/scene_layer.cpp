/*
 * Converts layer names to and from LayerKind. Matching is exact and case-sensitive, and layer_name
 * gives main for anything but Across.
 */
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

Result<LayerKind> parse_layer_name(std::string_view text) {
    if (text == "main")
        return LayerKind::Main;
    if (text == "across")
        return LayerKind::Across;
    return fail("Expected one of main, across");
}

std::string_view layer_name(LayerKind layer) {
    return layer == LayerKind::Across ? "across" : "main";
}

} // namespace kesmo::project
