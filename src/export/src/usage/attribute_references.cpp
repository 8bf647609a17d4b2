/*
 * Lists the file names that markup refers to through a fixed set of attributes.
 * attribute_file_references finds each attribute inside a tag, cuts out its value and has
 * file_reference reduce that to a bare name. The names come grouped by attribute, in text order
 * within a group, and duplicates are kept.
 */
#include <array>

#include <kesmo/export/usage/usage_scan.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/unicode.hpp>

namespace kesmo::html_export {

namespace {

constexpr std::array<std::string_view, 5> attribute_names{"src", "href", "xlink:href", "poster",
                                                          "data"};

bool is_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool starts_attribute(char before) {
    // Keeps `src` from matching inside `data-src`, and `href` inside `xlink:href`, which would
    // otherwise be listed twice.
    return is_space(before) || before == '"' || before == '\'' || before == '/';
}

bool has_scheme(std::string_view value) {
    if (value.empty() || !text::is_ascii_alpha(value[0]))
        return false;
    // "data:" and "https:" reach the colon and count as schemes, while "a/b:c" stops at the slash
    // and doesn't.
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ':')
            return true;
        if (!text::is_ascii_alpha(c) && !text::is_ascii_digit(c) && c != '+' && c != '-' &&
            c != '.')
            return false;
    }
    return false;
}

// The file a value names, or "" when it names none.
std::string file_reference(std::string_view value) {
    value = text::trim_white_space(value);
    if (value.empty() || value.front() == '#' || value.starts_with("//") || has_scheme(value))
        return {};
    // "img/a%20b.png?v=2" becomes "a b.png". The query goes first, so a slash in it isn't taken
    // for a folder. Decoding comes last, so an encoded slash doesn't split the name; if it fails,
    // the raw name is used.
    value = value.substr(0, value.find_first_of("?#"));
    if (const std::size_t slash = value.find_last_of("/\\"); slash != std::string_view::npos)
        value.remove_prefix(slash + 1);
    return text::percent_decoded_utf8(value).value_or(std::string(value));
}

} // namespace

std::vector<std::string> attribute_file_references(std::string_view text) {
    std::vector<std::string> references;
    if (text.find('<') == std::string_view::npos)
        return references;
    // Lowercasing ASCII keeps the length, so offsets found in `lower` also fit `text`, from which
    // values are cut with their case intact.
    const std::string lower = text::ascii_lowercase(text);
    for (std::string_view name : attribute_names) {
        // Whether the last "<" or ">" before `scanned` was a "<".
        std::size_t scanned = 0;
        bool in_tag = false;
        for (std::size_t p = lower.find(name); p != std::string::npos;
             p = lower.find(name, p + name.size())) {
            // Goes on from the previous match, so tracking the tags costs one pass per attribute
            // name.
            for (; scanned < p; ++scanned) {
                if (lower[scanned] == '<')
                    in_tag = true;
                else if (lower[scanned] == '>')
                    in_tag = false;
            }
            if (p == 0 || !starts_attribute(lower[p - 1]) || !in_tag)
                continue;
            std::size_t at = p + name.size();
            while (at < lower.size() && is_space(lower[at]))
                ++at;
            if (at >= lower.size() || lower[at] != '=')
                continue;
            ++at;
            while (at < lower.size() && is_space(lower[at]))
                ++at;
            std::string_view value;
            if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
                // Without a closing quote the value runs to the end of the text.
                const std::size_t close = text.find(text[at], at + 1);
                value = text.substr(at + 1, close == std::string_view::npos ? std::string_view::npos
                                                                            : close - at - 1);
            } else {
                std::size_t end = at;
                while (end < text.size() && !is_space(text[end]) && text[end] != '>')
                    ++end;
                value = text.substr(at, end - at);
            }
            if (std::string reference = file_reference(value); !reference.empty())
                references.push_back(std::move(reference));
        }
    }
    return references;
}

} // namespace kesmo::html_export
