#pragma once

// Ids for new elements. The counter a container stores can lag behind the ids
// its tree holds (older files, pasted elements), so a new id is taken above
// both; the player reads ids as 32-bit integers.

#include <cstdint>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

inline constexpr std::int64_t highest_object_id = 2147483647;

// `running` raised to the highest `id` in the element's subtree, the
// element included; an absent or non-integer id counts 0.
[[nodiscard]] std::int64_t max_element_id(const json::Value& element, std::int64_t running);

// The next free id in the container: max(highest id in use + 1,
// `nextChildId`). Fails with "No available object IDs" when that id would
// pass 2147483647. Reads only: the caller stores the element and raises
// `nextChildId`.
[[nodiscard]] Result<std::int64_t> next_object_id(const json::Value& container);

} // namespace kesmo::project
