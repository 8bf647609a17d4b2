#include <kesmo/export/export_errors.hpp>

namespace kesmo::html_export {

// Reads integer members and reports failures by key. An absent member and one that is not an
// integer give the same message, such as "Missing integer type" for "type".
Result<std::int64_t> require_integer(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    if (std::optional<std::int64_t> value = member != nullptr ? member->as_integer() : std::nullopt)
        return *value;
    return std::unexpected(export_error("Missing integer " + std::string(key)));
}

Result<std::int64_t> integer_or(const json::Value& object, std::string_view key,
                                std::int64_t when_missing) {
    // The default stands in for an absent member only; one that is present but not an integer
    // still fails.
    if (object.find(key) == nullptr)
        return when_missing;
    return require_integer(object, key);
}

} // namespace kesmo::html_export
