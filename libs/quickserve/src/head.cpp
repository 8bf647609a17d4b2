/*
 * Parses the lines of a request head, and the numbers and words in header values, from text
 * already in memory. The line parsers refuse control characters first, then trim, split at the
 * first separators and copy the pieces into strings, so their results do not depend on the
 * caller's buffer. Malformed input gives an empty optional and no reason. Letters are compared by
 * ASCII rules alone, whatever the locale.
 */
#include "head.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "header_access.hpp"

namespace quickserve::detail {

namespace {

bool is_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and count
// as a control character.
bool is_control(char c) {
    return static_cast<unsigned char>(c) < 0x20;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Matches in exact case, so "get" becomes HttpMethod::other; the caller keeps the text beside it.
HttpMethod method_of(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, HttpMethod>, 9> methods{{
        {"GET", HttpMethod::get},
        {"HEAD", HttpMethod::head},
        {"POST", HttpMethod::post},
        {"PUT", HttpMethod::put},
        {"DELETE", HttpMethod::delete_},
        {"CONNECT", HttpMethod::connect},
        {"OPTIONS", HttpMethod::options},
        {"TRACE", HttpMethod::trace},
        {"PATCH", HttpMethod::patch},
    }};
    for (auto [name, method] : methods) {
        if (name == text)
            return method;
    }
    return HttpMethod::other;
}

std::optional<HttpVersion> version_of(std::string_view text) {
    // The length is tested first, so the fixed positions 5 to 7 below exist.
    if (text.size() != 8 || !text.starts_with("HTTP/") || text[6] != '.')
        return std::nullopt;
    char major = text[5];
    char minor = text[7];
    bool known = (major == '0' && minor == '9') || (major == '1' && minor == '0') ||
                 (major == '1' && minor == '1') || (major == '2' && minor == '0') ||
                 (major == '3' && minor == '0');
    if (!known)
        return std::nullopt;
    return HttpVersion{static_cast<std::uint8_t>(major - '0'),
                       static_cast<std::uint8_t>(minor - '0')};
}

} // namespace

std::string_view trim_whitespace(std::string_view text) {
    while (!text.empty() && is_whitespace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_whitespace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<RequestLine> parse_request_line(std::string_view line) {
    if (std::any_of(line.begin(), line.end(), is_control))
        return std::nullopt;
    line = trim_whitespace(line);
    auto first = line.find(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    auto second = line.find(' ', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6: the version starts at 7 and the url is the
    // 6 - 3 - 1 = 2 characters from 4. Text after a further space is ignored.
    auto version_text = line.substr(second + 1);
    version_text = version_text.substr(0, version_text.find(' '));
    auto version = version_of(version_text);
    if (!version)
        return std::nullopt;
    RequestLine parsed;
    parsed.method_text = std::string(line.substr(0, first));
    parsed.method = method_of(parsed.method_text);
    parsed.url = std::string(line.substr(first + 1, second - first - 1));
    parsed.version = *version;
    return parsed;
}

std::optional<HttpHeader> parse_header_line(std::string_view line) {
    if (std::any_of(line.begin(), line.end(), [](char c) { return is_control(c) && c != '\t'; }))
        return std::nullopt;
    // A line that begins with white space continues the one before it in
    // the old folded form; read on its own it would be a header nobody in
    // front of the server saw.
    if (line.starts_with(' ') || line.starts_with('\t'))
        return std::nullopt;
    // Trimming must come after the test for leading white space, which it would hide.
    line = trim_whitespace(line);
    // Only the first colon splits, so "Host: a:80" keeps "a:80" as its value. A line with an empty
    // name is refused.
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    return HeaderAccess::make(std::string(line.substr(0, colon)),
                              std::string(trim_whitespace(line.substr(colon + 1))));
}

namespace {

std::optional<std::uint64_t> parse_digits(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit))
        return std::nullopt;
    std::uint64_t value = 0;
    // A value above 18446744073709551615 comes back as an error instead of wrapping, and so gives
    // nothing.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

// Takes one leading plus sign and sets no limit below 64 bits: "+5" gives 5 here but nothing from
// parse_body_length, which also refuses values above max_body_length.
std::optional<std::uint64_t> parse_content_length(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    return parse_digits(text);
}

std::optional<std::uint64_t> parse_body_length(std::string_view text) {
    auto value = parse_digits(text);
    if (!value || *value > max_body_length)
        return std::nullopt;
    return value;
}

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool ascii_iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// Only the text is lowered, so the word must be given in lower case: "Keep-Alive" contains
// "alive", but a search for "Alive" finds nothing. The match may start anywhere, even inside a
// longer word.
bool contains_lowercase(std::string_view text, std::string_view word) {
    if (word.empty())
        return true;
    if (text.size() < word.size())
        return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        std::size_t j = 0;
        while (j < word.size() && lower(text[i + j]) == word[j])
            ++j;
        if (j == word.size())
            return true;
    }
    return false;
}

} // namespace quickserve::detail
