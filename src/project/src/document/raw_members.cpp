#include <kesmo/project/document/manifest.hpp>

namespace kesmo::project {

namespace {

// Whether the value at the span opens with the byte (whitespace before it
// allowed), so that other values are turned down without building an error.
bool opens_with(std::string_view text, json::Span span, char open) {
    std::string_view raw = span.of(text);
    auto first = raw.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && raw[first] == open;
}

} // namespace

std::optional<json::Span> raw_member(std::string_view text, json::Span object,
                                     std::string_view name) {
    if (!opens_with(text, object, '{'))
        return std::nullopt;
    auto members = json::read_raw_object(text, object);
    if (!members)
        return std::nullopt;
    const json::Span* span = members->find(name);
    return span ? std::optional<json::Span>(*span) : std::nullopt;
}

std::vector<json::Span> raw_array_member(std::string_view text, json::Span object,
                                         std::string_view name) {
    auto member = raw_member(text, object, name);
    if (!member || !opens_with(text, *member, '['))
        return {};
    auto elements = json::read_raw_array(text, *member);
    return elements ? std::move(*elements) : std::vector<json::Span>();
}

} // namespace kesmo::project
