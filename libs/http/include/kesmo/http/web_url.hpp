#pragma once

// Web addresses read as the WHATWG URL standard reads them (what browsers
// and Node's URL do), as far as http and https addresses go: the scheme, the
// host and the port.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kesmo::http {

struct WebUrl {
    // "http" or "https".
    std::string scheme;
    // The host as the standard serialises it: a lower-case ASCII domain, an
    // IPv4 address in dotted decimal, or an IPv6 address in brackets.
    std::string host;
    // The port when one is given and it is not the scheme's default.
    std::optional<std::uint16_t> port;
};

// The address, or nothing when the text is not a valid absolute URL (no base)
// or its scheme is neither http nor https.
[[nodiscard]] std::optional<WebUrl> parse_web_url(std::string_view text);

} // namespace kesmo::http
