#include <kesmo/export/url_names.hpp>

namespace kesmo::html_export {

std::string escape_url_path(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '%':
            escaped += "%25";
            break;
        case '#':
            escaped += "%23";
            break;
        case '?':
            escaped += "%3F";
            break;
        default:
            escaped.push_back(c);
        }
    }
    return escaped;
}

json::Value url_value(const json::Value& value) {
    if (!value.is_string())
        return value;
    const std::string& text = value.as_string();
    if (text.find("://") != std::string::npos || text.starts_with("//"))
        return value;
    return json::Value(escape_url_path(text));
}

} // namespace kesmo::html_export
