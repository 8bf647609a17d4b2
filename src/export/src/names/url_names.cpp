#include <kesmo/export/names/url_names.hpp>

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

std::string percent_encode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 0xF];
        }
    }
    return encoded;
}

std::string resource_url(std::string_view folder, std::string_view file_name) {
    std::string url;
    for (;;) {
        const std::size_t slash = folder.find('/');
        url += percent_encode(folder.substr(0, slash));
        url += '/';
        if (slash == std::string_view::npos)
            break;
        folder.remove_prefix(slash + 1);
    }
    return url + percent_encode(file_name);
}

} // namespace kesmo::html_export
