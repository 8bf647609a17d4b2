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

// The first element under `node` (not `node` itself) with integer `id`,
// searching depth first in document order: a child's subtree is done before
// its next sibling is looked at. Null when none.
[[nodiscard]] json::Value* find_element_by_id(json::Value& node, std::int64_t id);
[[nodiscard]] const json::Value* find_element_by_id(const json::Value& node, std::int64_t id);

// The layer container of a scene: the element of `scenes` whose integer `id`
// is the scene id, or the first element of `acrossScenes`. Nothing when
// there is none.
[[nodiscard]] json::Value* find_layer_container(json::Value& document, std::int64_t scene_id,
                                                LayerKind layer);
[[nodiscard]] const json::Value* find_layer_container(const json::Value& document,
                                                      std::int64_t scene_id, LayerKind layer);

// (id, name) of each element under `node`, parents before their children;
// a non-integer id reads -1, a non-string name "".
[[nodiscard]] std::vector<std::pair<std::int64_t, std::string>>
walk_element_names(const json::Value& node);

// Every name in a layer, the layer's own last ("" if no string): naming an
// element in one layer of a scene treats these of the other layer as taken.
[[nodiscard]] std::vector<std::string> collect_element_names(const json::Value& node);

// The integer `id` of an object, or nothing.
[[nodiscard]] std::optional<std::int64_t> integer_id(const json::Value& object);

} // namespace kesmo::project
