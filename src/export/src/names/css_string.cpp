#include <kesmo/export/names/css_string.hpp>

namespace kesmo::html_export {

std::string css_string(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('\'');
    for (char c : text) {
        if (c == '\\' || c == '\'')
            quoted.push_back('\\');
        quoted.push_back(c == '\n' || c == '\r' ? ' ' : c);
    }
    quoted.push_back('\'');
    return quoted;
}

} // namespace kesmo::html_export
