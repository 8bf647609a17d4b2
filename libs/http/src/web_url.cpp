/*
 * Reduces the text of an http or https URL to its scheme, host and port, with the host in one
 * normalised spelling. parse_web_url cuts the text from left to right: scheme, slashes, authority,
 * then host and port. The host goes to host_of, which sends bracketed text through the IPv6 reader
 * and writer, and converts other text to an ASCII domain, treated as IPv4 when its last label is a
 * number. Failure at any step comes back as an empty optional, with no partial result. The helpers
 * keep no state between calls.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <kesmo/http/web_url.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/unicode.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::http {

namespace {

using text::is_ascii_alpha;
using text::is_ascii_digit;

// Tested on the ASCII form of a domain. The dot is not listed, since it separates labels.
bool is_forbidden_domain_byte(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass as control bytes in the
    // comparison below without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x1F || byte == 0x7F)
        return true;
    switch (c) {
    case ' ':
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

// One part of an IPv4 address: decimal, octal after a leading 0, or
// hexadecimal after 0x. Values past 2^32 are kept at 2^32 + 1 (too large
// either way).
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty())
        return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        // A bare "0x" leaves no digits, so the loop is skipped and the part counts as 0.
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    constexpr std::uint64_t too_large = (std::uint64_t{1} << 32) + 1;
    std::uint64_t value = 0;
    for (char c : part) {
        const int digit = text::hex_digit_value(c);
        if (digit < 0 || digit >= radix || (radix == 10 && !is_ascii_digit(c)))
            return std::nullopt;
        // Clamping at each digit keeps the product far below 64 bits however long the part is, and
        // a clamped value can't drop back into range.
        value = std::min(too_large, value * static_cast<std::uint64_t>(radix) +
                                        static_cast<std::uint64_t>(digit));
    }
    return value;
}

// Gives at least one part, so callers may use back() unchecked: "" gives one empty part and "a."
// gives "a" and "". The parts are views into the caller's text.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// Decides whether a domain must be read as IPv4. One trailing dot is ignored, so "1.2.3.4." counts
// too.
bool ends_in_number(std::string_view domain) {
    std::vector<std::string_view> parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit))
        return true;
    return ipv4_number(last).has_value();
}

std::optional<std::string> ipv4_host(std::string_view domain) {
    std::vector<std::string_view> parts = split_dots(domain);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        auto number = ipv4_number(part);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255)
            return std::nullopt;
    // The last number fills all the bytes the earlier ones leave. With two numbers it must be
    // below 2^24, with four below 256.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
        return std::nullopt;
    // For "127.1" this is 1 plus 127 shifted left by 24, which prints as 127.0.0.1.
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift > 0)
            out += '.';
    }
    return out;
}

// Reads an address without its brackets. Here piece is the next slot to fill, and compress the
// slot just after the "::", if one was met.
std::optional<std::array<std::uint16_t, 8>> ipv6_pieces(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // Gives -1 past the end, so looking ahead needs no length check. The unsigned cast keeps byte
    // 0xFF from being taken for that -1.
    const auto at = [&](std::size_t i) -> int {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
    };
    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (at(p) != -1) {
        // Input remains though all eight pieces are filled; this also keeps the writes to address
        // in range.
        if (piece == 8)
            return std::nullopt;
        if (at(p) == ':') {
            // Only one "::" may appear, as two would leave the lengths of the gaps ambiguous.
            if (compress)
                return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // Stops after four digits; a fifth is then neither a colon nor the end, and fails below.
        while (length < 4 && at(p) != -1 && text::hex_digit_value(static_cast<char>(at(p))) >= 0) {
            value =
                value * 16 + static_cast<unsigned>(text::hex_digit_value(static_cast<char>(at(p))));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0)
                return std::nullopt;
            // The digits just read as hexadecimal belong to a dotted IPv4 tail, so they are read
            // again as decimal.
            p -= length;
            // The tail takes two pieces, so it can start at piece 6 at the latest.
            if (piece > 6)
                return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != -1) {
                std::optional<unsigned> part;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p))))
                    return std::nullopt;
                while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
                    const auto number = static_cast<unsigned>(at(p) - '0');
                    if (!part)
                        part = number;
                    else if (*part == 0)
                        return std::nullopt;
                    else
                        part = *part * 10 + number;
                    if (*part > 255)
                        return std::nullopt;
                    ++p;
                }
                // Two decimal numbers share a piece: 192 then 168 gives 0xC0 * 0x100 + 168 =
                // 0xC0A8.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece;
            }
            if (numbers_seen != 4)
                return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon must be followed by something, so "1:" fails.
            if (at(p) == -1)
                return std::nullopt;
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        // Moves the pieces read after "::" to the end, last one first, leaving zeros in the gap.
        // For "1::2", compress is 2 and piece is 3, so one swap puts the 2 from slot 2 into slot
        // 7.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string ipv6_text(const std::array<std::uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces is written "::".
    std::size_t best_start = 8, best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0)
            ++j;
        // The strict comparison keeps the earlier of two equal runs, and the initial length of 1
        // rules out a lone zero.
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0)
            continue;
        ignore_zero = false;
        if (i == best_start) {
            // Past the first piece, the piece before has already written one colon. Thus
            // 2001:db8:0:0:0:0:0:1 becomes "[2001:db8::1]".
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        std::string piece;
        // Writes the lowest digit first at the front, giving no leading zeros but still "0" for
        // zero.
        for (unsigned v = address[i];; v /= 16) {
            piece.insert(piece.begin(), digits[v % 16]);
            if (v < 16)
                break;
        }
        out += piece;
        if (i != 7)
            out += ':';
    }
    out += ']';
    return out;
}

std::optional<std::string> host_of(std::string_view input) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']')
            return std::nullopt;
        auto pieces = ipv6_pieces(input.substr(1, input.size() - 2));
        if (!pieces)
            return std::nullopt;
        return ipv6_text(*pieces);
    }
    std::string domain;
    text::append_lossy_utf8(domain, text::percent_decoded(input));
    auto ascii = text::domain_to_ascii(domain);
    if (!ascii || ascii->empty())
        return std::nullopt;
    // Checked after decoding and conversion, so a delimiter hidden by percent-encoding, such as
    // "%2F" for a slash, doesn't end up in the host.
    if (std::any_of(ascii->begin(), ascii->end(), is_forbidden_domain_byte))
        return std::nullopt;
    if (ends_in_number(*ascii))
        return ipv4_host(*ascii);
    return ascii;
}

} // namespace

// Path, query, fragment and anything before the last "@" are not stored in the result.
std::optional<WebUrl> parse_web_url(std::string_view text) {
    const std::string input = text::url_parser_input(text);
    // The views below point into input, which must outlive them.
    std::string_view rest = input;

    // Scheme: an ASCII letter, then letters, digits, "+", "-" and ".", up to ":".
    if (rest.empty() || !is_ascii_alpha(rest.front()))
        return std::nullopt;
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    for (char c : rest.substr(0, colon))
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    WebUrl url;
    url.scheme = text::ascii_lowercase(rest.substr(0, colon));
    if (url.scheme != "http" && url.scheme != "https")
        return std::nullopt;
    rest.remove_prefix(colon + 1);

    // Any slashes and backslashes before the authority.
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\'))
        rest.remove_prefix(1);

    // The authority ends at the path, the query or the fragment; the host
    // and port follow the last "@".
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    std::string_view host_and_port = authority;
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        host_and_port = authority.substr(at + 1);
        if (host_and_port.empty())
            return std::nullopt;
    }
    std::size_t port_colon = std::string_view::npos;
    bool inside_brackets = false;
    // Finds the first colon outside brackets, so in "[::1]:8080" the colons of the address aren't
    // taken for the port separator.
    for (std::size_t i = 0; i < host_and_port.size(); ++i) {
        const char c = host_and_port[i];
        if (c == '[')
            inside_brackets = true;
        else if (c == ']')
            inside_brackets = false;
        else if (c == ':' && !inside_brackets) {
            port_colon = i;
            break;
        }
    }
    const std::string_view host_text = host_and_port.substr(0, port_colon);
    if (host_text.empty())
        return std::nullopt;
    auto host = host_of(host_text);
    if (!host)
        return std::nullopt;
    url.host = std::move(*host);

    if (port_colon != std::string_view::npos) {
        const std::string_view digits = host_and_port.substr(port_colon + 1);
        std::uint32_t port = 0;
        for (char c : digits) {
            if (!is_ascii_digit(c))
                return std::nullopt;
            port = port * 10 + static_cast<std::uint32_t>(c - '0');
            // Testing after each digit also keeps the sum from overflowing on a long run of
            // digits.
            if (port > 65535)
                return std::nullopt;
        }
        const std::uint32_t default_port = url.scheme == "http" ? 80 : 443;
        if (!digits.empty() && port != default_port)
            url.port = static_cast<std::uint16_t>(port);
    }
    return url;
}

} // namespace kesmo::http
