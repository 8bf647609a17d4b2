#pragma once

// The update check: the release feed on the maker's server, read through the
// one HTTP client with rules of its own (secure addresses only, redirects
// followed here, a 30 s limit per request, 1 MiB per body), versions
// compared, and the release notes taken inline or fetched.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/app/state/update_release.hpp>
#include <kesmo/error.hpp>
#include <kesmo/http/client.hpp>
#include <kesmo/http/url.hpp>

namespace kesmo::app {

inline constexpr std::string_view update_feed_path = "/updates/kesmo-studio/v4/updates.json";
inline constexpr std::uint64_t update_body_limit = 1'048'576;

// Where one check goes and how long each request may take.
struct UpdateSource {
    std::string feed_url;
    std::chrono::milliseconds request_limit{30'000};
    // Asked while a request runs: true stops it (the program is quitting).
    http::Cancel cancel;
};

// The feed on the build's update host (empty unless a packager sets it, so
// the address does not parse), or KESMO_TEST_UPDATE_FEED; the request limit
// from KESMO_TEST_UPDATE_TIMEOUT_MS when set.
[[nodiscard]] UpdateSource update_source_from_environment();

// The release feed's one client of a check, or "Cannot initialize the network client".
[[nodiscard]] Result<http::Client> build_update_client(std::chrono::milliseconds request_limit);

// An absolute https URL with a host and no user or password.
[[nodiscard]] Result<http::Url> require_secure_url(std::string_view text);

// Every piece between points as an unsigned 32-bit number, 0 when it is not one.
[[nodiscard]] std::vector<std::uint32_t> parse_version_parts(std::string_view text);
[[nodiscard]] bool is_newer_version(std::string_view latest, std::string_view current);

// GET with the redirect rule; the body of the 2xx answer, at most the limit.
[[nodiscard]] Result<std::string> get_update_body(const http::Client& client, const http::Url& url,
                                                  const http::Cancel& cancel);

// The whole check: nothing when no newer release exists. Blocks for the
// network exchange, so never on the main thread.
[[nodiscard]] Result<std::optional<UpdateRelease>>
check_release_feed(const UpdateSource& source, std::string_view current_version);

} // namespace kesmo::app
