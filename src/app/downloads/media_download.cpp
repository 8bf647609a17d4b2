/*
 * Checks web addresses, fetches one media file over HTTPS into memory and picks a file name for
 * it. download_media_file sends a request through a client such as build_download_client makes,
 * while DownloadReader collects the head and body and enforces the size limit. The URL and the
 * reduced content type it returns are the two inputs downloaded_media_name works from, so naming
 * comes after the download. Failures come back as Result messages.
 */
#include <algorithm>
#include <cctype>

#include <kesmo/app/downloads/media_download.hpp>
#include <kesmo/http/web_url.hpp>
#include <kesmo/project/model/resources/resource_files.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace {

constexpr unsigned most_redirects = 10;

// Accepts tab and the bytes 0x20 to 0x7E; an empty string passes. The cast keeps bytes from 0x80
// up from comparing as negative where char is signed.
bool is_visible_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte < 0x7F);
    });
}

// Reduces a Content-Type value to its bare lowercase type: " Audio/MPEG ; charset=x" becomes
// "audio/mpeg". A header with other control bytes or non-ASCII bytes gives an empty string, which
// matches no entry in the table of downloaded_media_name.
std::string media_type_of(std::string_view header) {
    if (!is_visible_text(header))
        return {};
    // Without a semicolon find gives npos, and substr then takes the whole header.
    std::string_view type = header.substr(0, header.find(';'));
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
        type.remove_prefix(1);
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.remove_suffix(1);
    return text::ascii_lowercase(type);
}

// Keeps the body up to the limit; an announced size above it stops at the head.
class DownloadReader final : public http::Receiver {
public:
    explicit DownloadReader(std::uint64_t limit) : m_limit(limit) {}

    Next head(const http::Head& head) override {
        m_head = head;
        // An announced size counts only with a 2xx status; the body of an error answer is measured
        // by body() as it arrives.
        if (head.status >= 200 && head.status <= 299 && head.content_length &&
            *head.content_length > m_limit) {
            m_too_large = true;
            return Next::stop;
        }
        // One allocation for an announced body, not a doubling copy of it.
        if (head.status >= 200 && head.status <= 299 && head.content_length &&
            *head.content_length <= m_limit)
            m_bytes.reserve(*head.content_length);
        return Next::more;
    }
    Next body(std::string_view piece) override {
        // m_bytes never grows past m_limit, so the subtraction cannot wrap, whereas adding the two
        // sizes could overflow. With a limit of 10 and 8 bytes held, a piece of 2 is kept and a
        // piece of 3 stops the transfer. This also covers bodies that announce no size.
        if (piece.size() > m_limit - m_bytes.size()) {
            m_too_large = true;
            return Next::stop;
        }
        m_bytes.append(piece);
        return Next::more;
    }

    std::uint64_t m_limit;
    http::Head m_head;
    std::string m_bytes;
    // Tells download_media_file that the stop came from the limit and not from the connection.
    bool m_too_large = false;
};

// A scheme as URLs begin with one: a letter, then letters, digits, "+", "-"
// or ".", then ":".
bool has_scheme(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha((unsigned char)text[0]))
        return false;
    return std::all_of(text.begin(), text.begin() + colon, [](char c) {
        return std::isalnum((unsigned char)c) || c == '+' || c == '-' || c == '.';
    });
}

} // namespace

// Succeeds when the trimmed address is https, or http while secure is false. The parsed URL is
// dropped and the caller's text is not changed, so white space around it is still there
// afterwards.
Result<void> require_web_url(std::string_view given, bool secure) {
    const std::string_view address = text::trim_ascii_white_space(given);
    const std::string wrong =
        secure ? "A secure HTTPS address is required" : "An HTTP or HTTPS address is required";
    const auto url = http::parse_web_url(address);
    if (!url) {
        // Only http and https read as addresses; another scheme is the wrong
        // kind of address rather than no address at all.
        const std::string scheme(address.substr(0, address.find(':')));
        if (has_scheme(address) && !text::equals_ignoring_ascii_case(scheme, "http") &&
            !text::equals_ignoring_ascii_case(scheme, "https"))
            return fail(wrong);
        return fail("Invalid URL");
    }
    if (url->host.empty())
        return fail("Invalid URL");
    if (url->scheme == "https" || (url->scheme == "http" && !secure))
        return {};
    return fail(wrong);
}

Result<http::Client> build_download_client() {
    http::ClientConfig config;
    // The limit counts addresses, not hops: the first one plus 10 redirects makes 11.
    config.redirects.most_urls = most_redirects + 1;
    config.redirects.https_only = true;
    config.allow_http = false;
    config.connect_limit = std::chrono::seconds(60);
    config.idle_limit = std::chrono::seconds(60);
    return http::Client::create(std::move(config));
}

Result<MediaDownload> download_media_file(const http::Client& client, std::string_view url,
                                          std::uint64_t limit, const http::Cancel& cancel) {
    http::Request request;
    request.url = std::string(url);
    DownloadReader reader(limit);
    const auto sent = client.send(request, reader, cancel);
    // Tested before the send result, since a receiver that stops the transfer may also make send
    // report an error, and the limit is the more telling message.
    if (reader.m_too_large)
        return fail("Download exceeds the file size limit");
    if (!sent)
        return fail(sent.error().text());
    const http::Head& head = reader.m_head;
    if (head.status >= 300 && head.status <= 399) {
        // The client hands back the redirect it would not follow.
        const auto location = head.header("location");
        // An absolute target that does not begin with "https:" is reported for its scheme. A
        // relative one has no scheme to object to and falls to the redirect count message, as does
        // a 3xx answer with no Location.
        if (location && location->find("://") != std::string_view::npos &&
            !text::ascii_lowercase(location->substr(0, 6)).starts_with("https:"))
            return fail("Only HTTPS addresses are allowed: " + std::string(*location));
        return fail("Maximum (" + std::to_string(most_redirects) + ") redirects followed");
    }
    if (head.status >= 400 && head.status <= 599)
        return fail("HTTP status " + std::to_string(head.status) + " for " + head.url);
    // Reached by statuses outside 300 to 599, so a 204 without a body ends here.
    if (reader.m_bytes.empty())
        return fail("Downloaded file is empty");
    const auto type = head.header("content-type");
    return MediaDownload{std::move(reader.m_bytes), head.url,
                         type ? media_type_of(*type) : std::string()};
}

// Takes the name from the last path segment, so "/files/My%20Song.mp3?x=1" gives "My Song.mp3". A
// recognised audio or video extension settles it; otherwise content_type decides which extension
// is added.
Result<std::string> downloaded_media_name(std::string_view final_url,
                                          std::string_view content_type) {
    std::string_view path = final_url;
    // Scheme and host are cut off first, so that a URL with no path does not yield its host as the
    // file name.
    if (const auto scheme = path.find("://"); scheme != std::string_view::npos) {
        path.remove_prefix(scheme + 3);
        const auto slash = path.find('/');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    // Query and fragment go before the search for the last slash, because either may contain
    // slashes.
    path = path.substr(0, path.find_first_of("?#"));
    const auto last = path.rfind('/');
    const std::string_view segment =
        last == std::string_view::npos ? std::string_view() : path.substr(last + 1);
    std::string name;
    // Decoding follows the split, so a percent-encoded "?" or "#" cannot end the name early.
    text::append_lossy_utf8(name, text::percent_decoded(segment));
    if (name.empty())
        name = "media";
    const project::ResourceKind kind = project::resource_kind_for_extension(name);
    if (kind == project::ResourceKind::audio || kind == project::ResourceKind::video)
        return name;
    // Matched exactly, so content_type must be lowercase and without parameters, as media_type_of
    // leaves it. The extension is appended, not swapped: "clip.bin" with "video/mp4" becomes
    // "clip.bin.mp4".
    static constexpr std::pair<std::string_view, std::string_view> extensions[] = {
        {"audio/mp3", "mp3"},   {"audio/mpeg", "mp3"},     {"audio/mp4", "m4a"},
        {"audio/m4a", "m4a"},   {"audio/x-m4a", "m4a"},    {"audio/aac", "aac"},
        {"audio/x-aac", "aac"}, {"audio/wav", "wav"},      {"audio/x-wav", "wav"},
        {"audio/wave", "wav"},  {"audio/vnd.wave", "wav"}, {"audio/ogg", "ogg"},
        {"video/mp4", "mp4"},   {"video/ogg", "ogv"},      {"video/x-m4v", "m4v"},
        {"video/webm", "webm"},
    };
    for (const auto& [type, extension] : extensions)
        if (type == content_type)
            return name + "." + std::string(extension);
    return fail("The download is not a supported audio or video file");
}

} // namespace kesmo::app
