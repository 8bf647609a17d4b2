#pragma once

// Request line and header line syntax.

#include <optional>
#include <string>
#include <string_view>

#include <quickserve/quickserve.hpp>

namespace quickserve::detail {

struct RequestLine {
    HttpMethod method = HttpMethod::other;
    std::string method_text;
    std::string url;
    HttpVersion version;
};

// Whitespace as the request syntax trims it: space, tab, LF, VT, FF, CR.
[[nodiscard]] std::string_view trim_whitespace(std::string_view text);

// The longest body any request may declare: what a file offset holds.
inline constexpr std::uint64_t max_body_length = 0x7fff'ffff'ffff'ffff;

// A request line without control characters; nothing when it is malformed.
[[nodiscard]] std::optional<RequestLine> parse_request_line(std::string_view line);
// "Name: value" with a token for a name and no control character but tab;
// nothing when the line is malformed or folded (begins with white space).
[[nodiscard]] std::optional<HttpHeader> parse_header_line(std::string_view line);
// An answer's length: an unsigned decimal that fits 64 bits, with at most
// one leading plus.
[[nodiscard]] std::optional<std::uint64_t> parse_content_length(std::string_view text);
// A request's length: decimal digits only, no more than max_body_length.
[[nodiscard]] std::optional<std::uint64_t> parse_body_length(std::string_view text);
[[nodiscard]] bool ascii_iequals(std::string_view a, std::string_view b);
// True when `text`, lower-cased, contains `word` (given in lower case).
[[nodiscard]] bool contains_lowercase(std::string_view text, std::string_view word);

} // namespace quickserve::detail
