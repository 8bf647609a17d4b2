#include "manifest/raw_reading.hpp"

#include <kesmo/project/manifest.hpp>

namespace kesmo::project {

namespace detail {

namespace {

// Whether the value at the span opens with the byte (whitespace before it
// allowed), so that other values are turned down without building an error.
bool opens_with(std::string_view text, json::Span span, char open) {
    std::string_view raw = span.of(text);
    auto first = raw.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && raw[first] == open;
}

} // namespace

std::optional<json::RawObject> lenient_object(std::string_view text,
                                              std::optional<json::Span> span) {
    if (!span || !opens_with(text, *span, '{'))
        return std::nullopt;
    auto object = json::read_raw_object(text, *span);
    if (!object)
        return std::nullopt;
    return std::move(*object);
}

std::vector<json::Span> lenient_array(std::string_view text, std::optional<json::Span> span) {
    if (!span || !opens_with(text, *span, '['))
        return {};
    auto elements = json::read_raw_array(text, *span);
    if (!elements)
        return {};
    return std::move(*elements);
}

std::optional<json::Span> member_span(const std::optional<json::RawObject>& object,
                                      std::string_view name) {
    if (!object)
        return std::nullopt;
    const json::Span* span = object->find(name);
    return span ? std::optional<json::Span>(*span) : std::nullopt;
}

std::optional<std::int64_t> raw_integer(std::string_view text, std::optional<json::Span> span) {
    if (!span)
        return std::nullopt;
    std::string_view raw = span->of(text);
    if (!raw.empty() && raw.front() == '+')
        raw.remove_prefix(1);
    return json::integer_value(raw);
}

bool is_raw_number(std::string_view text, std::optional<json::Span> span) {
    if (!span || span->size() == 0)
        return false;
    char first = text[span->start];
    return first == '-' || (first >= '0' && first <= '9');
}

} // namespace detail

std::optional<json::Span> raw_member(std::string_view text, json::Span object,
                                     std::string_view name) {
    return detail::member_span(detail::lenient_object(text, object), name);
}

std::vector<json::Span> raw_array_member(std::string_view text, json::Span object,
                                         std::string_view name) {
    return detail::lenient_array(text, raw_member(text, object, name));
}

} // namespace kesmo::project
