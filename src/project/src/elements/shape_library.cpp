/*
 * Looks up a shape by name, yielding null for an absent library or a name that isn't a string.
 */
#include <kesmo/project/elements/shape_library.hpp>

namespace kesmo::project {

const json::Value* find_library_shape(const json::Value* library, const json::Value& name) {
    if (library == nullptr || !name.is_string())
        return nullptr;
    return library->find(name.as_string());
}

} // namespace kesmo::project
