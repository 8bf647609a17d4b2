#pragma once

// Finding elements and layers in a document tree. Every edit that names an
// element by id starts here, so malformed trees (a `children` that is no
// list, an id written 2.0) must read as "nothing there", never as an error.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/scene_layer.hpp>

namespace kesmo::project {

// The element with the integer `id` below a node, depth first in document
// order: each child is compared, then its subtree searched, before the next
// sibling. The node itself is not compared. Nothing when there is none.
[[nodiscard]] json::Value* find_element_by_id(json::Value& node, std::int64_t id);
[[nodiscard]] const json::Value* find_element_by_id(const json::Value& node, std::int64_t id);

// The layer container of a scene: the element of `scenes` whose integer `id`
// is the scene id, or the first element of `acrossScenes`. Nothing when
// there is none.
[[nodiscard]] json::Value* find_layer_container(json::Value& document, std::int64_t scene_id,
                                                LayerKind layer);
[[nodiscard]] const json::Value* find_layer_container(const json::Value& document,
                                                      std::int64_t scene_id, LayerKind layer);

// The (id, name) of every element below a node in pre-order (each child,
// then its subtree); -1 for an id that is not an integer, the empty text for
// a name that is not a text.
[[nodiscard]] std::vector<std::pair<std::int64_t, std::string>>
walk_element_names(const json::Value& node);

// The names of walk_element_names followed by the node's own `name` (the
// empty text when that is not a text): the names a layer holds, for keeping
// names unique across the two layers of a scene.
[[nodiscard]] std::vector<std::string> collect_element_names(const json::Value& node);

// The integer `id` of an object, or nothing.
[[nodiscard]] std::optional<std::int64_t> integer_id(const json::Value& object);

} // namespace kesmo::project
