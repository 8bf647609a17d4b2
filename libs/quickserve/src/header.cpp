/*
 * Decides whether a name and a value may form a header, and builds the header when they may.
 * valid_header holds the rule for both factories: literal asserts it, while header_from_bytes
 * reports a breach as invalid_argument. Name comparisons go through detail::ascii_iequals.
 */
#include <algorithm>
#include <cassert>

#include "head.hpp"
#include "header_access.hpp"

namespace quickserve {

namespace detail {

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool valid_value_char(char c) {
    // Plain char may be signed, so a byte from 0x80 up could compare as negative; as unsigned,
    // 0xE9 is 233 and is refused.
    auto byte = static_cast<unsigned char>(c);
    return byte < 128 && (byte >= 0x20 || c == '\t');
}

bool valid_header(std::string_view name, std::string_view value) {
    // An empty value passes, because all_of holds on an empty range; an empty name needs its own
    // test.
    return !name.empty() && std::all_of(name.begin(), name.end(), is_token_char) &&
           std::all_of(value.begin(), value.end(), valid_value_char);
}

} // namespace detail

using detail::valid_header;

bool HttpHeader::is(std::string_view name) const {
    return detail::ascii_iequals(m_name, name);
}

HttpHeader HttpHeader::literal(std::string_view name, std::string_view value) {
    assert(valid_header(name, value) && "a literal header must be a valid token and ASCII value");
    return HttpHeader(std::string(name), std::string(value));
}

Result<HttpHeader> header_from_bytes(std::string_view name, std::string_view value) {
    if (!valid_header(name, value))
        return std::unexpected(
            Error{std::make_error_code(std::errc::invalid_argument),
                  "A header name must be a token and its value ASCII without control characters"});
    return HttpHeader(std::string(name), std::string(value));
}

bool header_names_equal(std::string_view a, std::string_view b) {
    return detail::ascii_iequals(a, b);
}

} // namespace quickserve
