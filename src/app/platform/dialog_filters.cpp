#include <kesmo/app/platform/dialog_filters.hpp>

namespace kesmo::app {

DialogFilter read_dialog_filter(std::string_view text) {
    DialogFilter filter{std::string(text), {}};
    const std::size_t open = text.rfind('(');
    const std::size_t close = text.rfind(')');
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
        std::string_view inside = text.substr(open + 1, close - open - 1);
        while (!inside.empty()) {
            const std::size_t blank = inside.find(' ');
            const std::string_view word = inside.substr(0, blank);
            if (!word.empty())
                filter.patterns.push_back(case_insensitive_pattern(word));
            if (blank == std::string_view::npos)
                break;
            inside.remove_prefix(blank + 1);
        }
    }
    if (filter.patterns.empty())
        filter.patterns.push_back("*");
    return filter;
}

std::string case_insensitive_pattern(std::string_view pattern) {
    std::string out;
    for (char c : pattern) {
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        if (lower || upper) {
            out += '[';
            out += static_cast<char>(lower ? c : c - 'A' + 'a');
            out += static_cast<char>(lower ? c - 'a' + 'A' : c);
            out += ']';
        } else if (c == '[') {
            out += "[[]";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace kesmo::app
