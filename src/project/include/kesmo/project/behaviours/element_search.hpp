#pragma once

// Finding an element below a record that holds `children` (a scene, a
// group, the across-scene layer).

#include <cstdint>

#include <kesmo/project/json.hpp>

namespace kesmo::project {

// The first element below the node whose `id` is that integer, depth first
// in document order (each child tested before its own children); the node
// itself is not tested. nullptr when there is none.
[[nodiscard]] const json::Value* find_child_element(const json::Value& node, std::int64_t id);
[[nodiscard]] json::Value* find_child_element(json::Value& node, std::int64_t id);

} // namespace kesmo::project
