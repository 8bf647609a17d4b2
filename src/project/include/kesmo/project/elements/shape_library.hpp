#pragma once

// The built-in shapes, read from `shapes` in the element data: shape name
// ("rectangle", "rounded_rect", "oval", ...) to {adjustments,
// autoshapeGroup, autoshapeName, autoshapeType}.

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The entry for `name`; null if there is no library, `name` is no string
// or the library lacks it.
[[nodiscard]] const json::Value* find_library_shape(const json::Value* library,
                                                    const json::Value& name);

} // namespace kesmo::project
