#include <cstdint>
#include <optional>

#include <kesmo/project/records/shape_library.hpp>

namespace kesmo::project {

const json::Value* find_library_shape(const json::Value* library, const json::Value& name) {
    if (library == nullptr || !name.is_string())
        return nullptr;
    return library->find(name.as_string());
}

std::optional<LibraryShapeMatch> find_library_shape_by_type(const json::Value* library,
                                                            const json::Value& values) {
    if (library == nullptr || !library->is_object())
        return std::nullopt;
    const json::Value* wanted = values.find("autoshapeType");
    for (const auto& [name, shape] : library->as_object()) {
        const json::Value* type = shape.find("autoshapeType");
        if ((type == nullptr && wanted == nullptr) || (type && wanted && *type == *wanted))
            return LibraryShapeMatch{name, &shape};
    }
    return std::nullopt;
}

bool is_outline_shape(const json::Value& values) {
    const json::Value* type = values.find("autoshapeType");
    const std::optional<std::int64_t> code = type != nullptr ? type->as_integer() : std::nullopt;
    return code && *code >= 590 && *code <= 592;
}

} // namespace kesmo::project
