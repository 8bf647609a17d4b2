#pragma once

// Absolute http and https URLs as libcurl's URL parser reads and writes
// them: the parts a request needs (host, explicit port, path and query as
// written) and the whole URL written back in its normal form.

#include <optional>
#include <string>
#include <string_view>

namespace kesmo::http {

struct Url {
    std::string scheme; // lower case
    std::string host;
    // Only when the URL names one.
    std::optional<std::string> port;
    bool has_user = false;
    bool has_password = false;
    std::string path;  // "/" at least, percent escapes kept
    std::string query; // without "?", empty when none
    std::string text;  // the whole URL as the parser writes it back
};

// Nothing for a text that is not an absolute http or https URL with a host.
[[nodiscard]] std::optional<Url> parse_url(std::string_view text);

// The reference resolved against the base URL.
[[nodiscard]] std::optional<Url> resolve_url(std::string_view base, std::string_view reference);

} // namespace kesmo::http
