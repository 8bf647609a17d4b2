/*
 * Finds shapes in a library by name or by their autoshapeType value, with the built-in library
 * coming from element_data.
 */
#include <cstdint>
#include <optional>
#include <vector>

#include <kesmo/project/records/element_data.hpp>
#include <kesmo/project/records/shape_library.hpp>

namespace kesmo::project {

const json::Value* find_library_shape(const json::Value* library, const json::Value& name) {
    if (library == nullptr || !name.is_string())
        return nullptr;
    return library->find(name.as_string());
}

std::optional<LibraryShapeMatch> builtin_shape_by_type(const json::Value& values) {
    // The types in the library's order, copied out once: a read compares
    // them in a row instead of looking into every shape of the data.
    struct TypedShape {
        std::optional<json::Value> type;
        LibraryShapeMatch match;
    };
    // Built on the first call and then kept. The shape pointers stay valid because element_data
    // returns one static, read-only value.
    static const std::vector<TypedShape> shapes = [] {
        std::vector<TypedShape> typed;
        const json::Value* library = element_data().find("shapes");
        if (library == nullptr || !library->is_object())
            return typed;
        for (const auto& [name, shape] : library->as_object()) {
            const json::Value* type = shape.find("autoshapeType");
            typed.push_back({type ? std::optional(*type) : std::nullopt, {name, &shape}});
        }
        return typed;
    }();
    const json::Value* wanted = values.find("autoshapeType");
    // The first shape in library order with an equal type wins. A shape without a type matches
    // only when the values have none either, so absent equals absent.
    for (const TypedShape& shape : shapes)
        if (shape.type ? wanted && *shape.type == *wanted : wanted == nullptr)
            return shape.match;
    return std::nullopt;
}

bool is_outline_shape(const json::Value& values) {
    const json::Value* type = values.find("autoshapeType");
    const std::optional<std::int64_t> code = type != nullptr ? type->as_integer() : std::nullopt;
    // Both 590 and 592 are inside the range; a missing or non-integer type gives false.
    return code && *code >= 590 && *code <= 592;
}

} // namespace kesmo::project
