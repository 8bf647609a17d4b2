/*
 * Maps stored element type codes to enum values and names, and picks the key under which a
 * record's transform is stored.
 */
#include <array>

#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {

namespace {

// The position is the stored code: 0 is Image and 12 is Custom, so reordering changes what
// existing records mean.
constexpr std::array<std::string_view, 13> type_names{
    "Image",  "Audio", "Video", "HTML_Widget", "Text",     "Div",   "Group",
    "Symbol", "Scene", "Shape", "Component",   "Freeform", "Custom"};

} // namespace

std::optional<ElementType> element_type_of_code(std::int64_t code) {
    // Refusing 13 and above here keeps the unchecked index in element_type_name in range.
    if (code < 0 || code >= static_cast<std::int64_t>(type_names.size()))
        return std::nullopt;
    return static_cast<ElementType>(code);
}

std::optional<ElementType> element_type_of(const json::Value& record) {
    const json::Value* type = record.find(keys::element::type);
    if (type == nullptr)
        return std::nullopt;
    auto code = type->as_integer();
    return code ? element_type_of_code(*code) : std::nullopt;
}

std::string_view element_type_name(ElementType type) {
    return type_names[static_cast<std::size_t>(type)];
}

std::string_view transform_key(const json::Value& values) {
    const json::Value* transform = values.find(keys::values::transform);
    // transform2d wins only when it holds an object and transform is missing or null; with neither
    // present, transform is the answer.
    if (transform == nullptr || transform->is_null()) {
        const json::Value* transform2d = values.find(keys::values::transform2d);
        if (transform2d != nullptr && transform2d->is_object())
            return keys::values::transform2d;
    }
    return keys::values::transform;
}

} // namespace kesmo::project
