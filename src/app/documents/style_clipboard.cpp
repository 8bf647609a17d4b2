#include <cmath>
#include <iterator>

#include <kesmo/app/documents/style_clipboard.hpp>

namespace kesmo::app {

namespace {

// Beyond this a double's whole numbers are spaced apart.
constexpr double exact_whole_limit = 9e15;

bool taken(const PasteableStyleEntries& entries, const std::string& key) {
    const auto accepts = [&](std::string_view name) {
        return entries.accepted.contains(std::string(name));
    };
    if (entries.group != "border")
        return accepts(key);
    const json::Value* mode = entries.copied->find("line_mode");
    const std::string_view line_mode =
        mode && mode->is_string() ? std::string_view(mode->as_string()) : std::string_view();
    if (key == "line_length")
        return line_mode == "partial" && accepts(key);
    if (key == "dash_offset")
        return line_mode == "dash" && accepts(key);
    if (key == "dash_array")
        return accepts("dash_offset");
    return accepts(key);
}

} // namespace

void whole_numbers_to_integers(json::Value& value) {
    if (value.is_number()) {
        const double x = json::double_value(value.number_text());
        if (std::isfinite(x) && std::fabs(x) < exact_whole_limit && x - std::trunc(x) == 0)
            value = json::Value::integer(static_cast<std::int64_t>(x));
    } else if (value.is_array()) {
        for (json::Value& item : value.as_array())
            whole_numbers_to_integers(item);
    } else if (value.is_object()) {
        for (auto& [key, member] : value.as_object())
            whole_numbers_to_integers(member);
    }
}

std::optional<std::pair<std::string, json::Value>>
next_pasteable_style_entry(PasteableStyleEntries& entries) {
    if (!entries.copied)
        return std::nullopt;
    while (entries.next < entries.copied->size()) {
        const auto& [key, value] =
            *std::next(entries.copied->begin(), static_cast<std::ptrdiff_t>(entries.next++));
        if (taken(entries, key))
            return std::pair{key, value};
    }
    return std::nullopt;
}

} // namespace kesmo::app
