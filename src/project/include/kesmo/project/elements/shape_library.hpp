#pragma once

// The built-in shape library: the `shapes` object of the element data, from
// shape name ("rectangle", "rounded_rect", "oval", ...) to its description
// {adjustments, autoshapeGroup, autoshapeName, autoshapeType}.

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The library's entry for a shape name; nothing without a library, for a
// name that is not a text, or for a name the library lacks.
[[nodiscard]] const json::Value* find_library_shape(const json::Value* library,
                                                    const json::Value& name);

} // namespace kesmo::project
