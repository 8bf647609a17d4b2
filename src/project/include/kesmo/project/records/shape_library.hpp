#pragma once

// The built-in shapes, read from `shapes` in the element data: shape name
// ("rectangle", "rounded_rect", "oval", ...) to {adjustments,
// autoshapeGroup, autoshapeName, autoshapeType}.

#include <optional>
#include <string_view>

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The entry for `name`; null if there is no library, `name` is no string
// or the library lacks it.
[[nodiscard]] const json::Value* find_library_shape(const json::Value* library,
                                                    const json::Value& name);

// The first shape of the built-in library, by name order, whose
// `autoshapeType` equals the values' (both missing also match), with its
// name; nothing without a match.
struct LibraryShapeMatch {
    std::string_view name;
    const json::Value* shape = nullptr;
};
[[nodiscard]] std::optional<LibraryShapeMatch> builtin_shape_by_type(const json::Value& values);

// Whether layout values draw one of the line shapes of the freeform tool
// (`autoshapeType` 590 to 592): an outline with no path box and no text.
[[nodiscard]] bool is_outline_shape(const json::Value& values);

} // namespace kesmo::project
