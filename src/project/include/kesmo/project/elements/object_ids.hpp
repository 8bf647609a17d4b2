#pragma once

// Ids for new elements. The counter a container stores can lag behind the ids
// its tree holds (older files, pasted elements), so a new id is taken above
// both; the player reads ids as 32-bit integers.

#include <cstdint>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

inline constexpr std::int64_t highest_object_id = 2147483647;

// The larger of the running maximum and every `id` of the element's subtree
// (the element itself, then its `children`, depth first); an id that is
// missing or not an integer counts as 0.
[[nodiscard]] std::int64_t max_element_id(const json::Value& element, std::int64_t running);

// The id for a new element of the container: the larger of the highest id
// in use plus one and the container's `nextChildId`. Fails with "No
// available object IDs" when that id would pass 2147483647. Reads only: the
// caller stores the element and raises `nextChildId`.
[[nodiscard]] Result<std::int64_t> next_object_id(const json::Value& container);

} // namespace kesmo::project
