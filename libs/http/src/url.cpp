/*
 * Parses and resolves URLs with libcurl's URL API and copies the parts out into a Url. Both entry
 * points load a handle and leave the checks on scheme and host to read_parts(), so they accept the
 * same kinds of URL.
 */
#include <kesmo/http/url.hpp>
#include <kesmo/text/ascii.hpp>

#include "curl_handles.hpp"

namespace kesmo::http {

namespace {

using detail::CurlText;
using detail::UrlHandle;

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr)
        return std::nullopt;
    CurlText owned(text);
    return std::string(owned.get());
}

std::optional<Url> read_parts(CURLU* handle) {
    Url url;
    url.scheme = part(handle, CURLUPART_SCHEME).value_or("");
    if (url.scheme != "http" && url.scheme != "https")
        return std::nullopt;
    auto host = part(handle, CURLUPART_HOST);
    if (!host || host->empty())
        return std::nullopt;
    // Host names compare without ASCII case; the URL keeps the lower case.
    std::string lower = text::ascii_lowercase(*host);
    if (lower != *host && curl_url_set(handle, CURLUPART_HOST, lower.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    url.host = std::move(lower);
    url.port = part(handle, CURLUPART_PORT);
    url.has_user = part(handle, CURLUPART_USER).has_value();
    url.has_password = part(handle, CURLUPART_PASSWORD).has_value();
    url.path = part(handle, CURLUPART_PATH).value_or("/");
    url.query = part(handle, CURLUPART_QUERY).value_or("");
    auto text = part(handle, CURLUPART_URL);
    if (!text)
        return std::nullopt;
    url.text = std::move(*text);
    return url;
}

} // namespace

std::optional<Url> parse_url(std::string_view text) {
    detail::initialise_curl();
    UrlHandle handle(curl_url());
    if (!handle)
        return std::nullopt;
    const std::string owned(text);
    // A C string ends at the first NUL, so without this test only the text before it would be
    // parsed and the rest silently dropped.
    if (owned.find('\0') != std::string::npos ||
        curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return read_parts(handle.get());
}

std::optional<Url> resolve_url(std::string_view base, std::string_view reference) {
    detail::initialise_curl();
    UrlHandle handle(curl_url());
    if (!handle)
        return std::nullopt;
    const std::string owned_base(base);
    const std::string owned_reference(reference);
    if (owned_base.find('\0') != std::string::npos ||
        owned_reference.find('\0') != std::string::npos ||
        curl_url_set(handle.get(), CURLUPART_URL, owned_base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_URL, owned_reference.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return read_parts(handle.get());
}

} // namespace kesmo::http
