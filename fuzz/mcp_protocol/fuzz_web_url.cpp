// Web addresses from outside: any text reads without crashing, and what it
// reads as reads back as itself once written out again.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <kesmo/http/web_url.hpp>
#include <kesmo/text/utf8.hpp>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Arguments arrive as JSON strings, so as valid UTF-8.
    std::string text;
    kesmo::text::append_lossy_utf8(text,
                                   std::string_view(reinterpret_cast<const char*>(data), size));
    const auto url = kesmo::http::parse_web_url(text);
    if (!url)
        return 0;
    check(url->scheme == "http" || url->scheme == "https");
    check(!url->host.empty());
    check(!url->port || *url->port != (url->scheme == "http" ? 80 : 443));
    std::string written = url->scheme + "://" + url->host;
    if (url->port)
        written += ":" + std::to_string(*url->port);
    const auto again = kesmo::http::parse_web_url(written);
    check(again && again->scheme == url->scheme && again->host == url->host &&
          again->port == url->port);
    return 0;
}
