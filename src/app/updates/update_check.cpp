#include <charconv>
#include <cstdlib>

#include <kesmo/app/updates/update_check.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/unicode.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace {

constexpr std::string_view not_contacted = "Could not contact the update service.";
constexpr unsigned most_redirects = 5;

Error fail(std::string_view message) {
    return Error(std::string(message));
}

bool usable_location(std::string_view location) {
    for (const unsigned char c : location)
        if (c != '\t' && (c < 0x20 || c > 0x7E))
            return false;
    return true;
}

// Keeps the head; keeps the body of a 2xx answer up to one byte past the limit.
struct UpdateAnswer final : http::Receiver {
    http::Head got;
    bool got_head = false;
    std::string kept;
    bool too_large = false;

    Next head(const http::Head& answer) override {
        got = answer;
        got_head = true;
        return answer.status >= 200 && answer.status <= 299 ? Next::more : Next::stop;
    }
    Next body(std::string_view piece) override {
        const std::size_t room = update_body_limit + 1 - kept.size();
        kept.append(piece.substr(0, room));
        if (kept.size() > update_body_limit) {
            too_large = true;
            return Next::stop;
        }
        return Next::more;
    }
};

std::optional<std::string> text_member(const json::Value* object, std::string_view name) {
    const json::Value* value = object && object->is_object() ? object->find(name) : nullptr;
    if (!value || !value->is_string())
        return std::nullopt;
    return value->as_string();
}

std::optional<std::string> secure_link(const json::Value* entry, std::string_view name) {
    const std::optional<std::string> text = text_member(entry, name);
    if (!text || text->empty())
        return std::nullopt;
    auto url = require_secure_url(*text);
    if (!url)
        return std::nullopt;
    return url->text;
}

std::optional<std::chrono::milliseconds> milliseconds_from(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return std::nullopt;
    long long value = 0;
    const auto [end, problem] =
        std::from_chars(text, text + std::char_traits<char>::length(text), value);
    if (problem != std::errc() || *end != '\0' || value < 0)
        return std::nullopt;
    return std::chrono::milliseconds(value);
}

// Nothing when the notes cannot be had; the check goes on regardless.
std::optional<std::string> fetch_notes(const http::Client& client, std::string_view address,
                                       const http::Cancel& cancel) {
    auto url = require_secure_url(text::trim_white_space(address));
    if (!url)
        return std::nullopt;
    auto body = get_update_body(client, *url, cancel);
    if (!body || !text::is_valid_utf8(*body))
        return std::nullopt;
    return std::move(*body);
}

} // namespace

UpdateSource update_source_from_environment() {
    UpdateSource source;
    if (const char* feed = std::getenv("KESMO_TEST_UPDATE_FEED"))
        source.feed_url = feed;
    else if (constexpr std::string_view host = KESMO_UPDATE_HOST; !host.empty())
        source.feed_url = "https://" + std::string(host) + std::string(update_feed_path);
    // Without a host the address stays empty: "https:///..." would parse
    // with the path's first piece taken as the host.
    if (auto limit = milliseconds_from("KESMO_TEST_UPDATE_TIMEOUT_MS"))
        source.request_limit = *limit;
    return source;
}

Result<http::Client> build_update_client(std::chrono::milliseconds request_limit) {
    http::ClientConfig config;
    config.user_agent = "Kesmo Studio";
    // Redirects are followed here, under the secure-address rule.
    config.redirects.most_urls = 1;
    config.whole_limit = request_limit;
    auto client = http::Client::create(std::move(config));
    if (!client)
        return std::unexpected(fail("Cannot initialize the network client"));
    return client;
}

Result<http::Url> require_secure_url(std::string_view text) {
    auto url = http::parse_url(text);
    if (!url)
        return std::unexpected(fail("Invalid service URL"));
    if (url->scheme != "https" || url->host.empty() || url->has_user || url->has_password)
        return std::unexpected(fail("The service requires a secure HTTPS URL"));
    return std::move(*url);
}

std::vector<std::uint32_t> parse_version_parts(std::string_view text) {
    std::vector<std::uint32_t> parts;
    for (;;) {
        const std::size_t point = text.find('.');
        std::string_view piece = text.substr(0, point);
        if (!piece.empty() && piece.front() == '+')
            piece.remove_prefix(1);
        std::uint32_t value = 0;
        const bool digits = !piece.empty() && piece.find_first_not_of("0123456789") == piece.npos;
        if (digits) {
            const auto [end, problem] =
                std::from_chars(piece.data(), piece.data() + piece.size(), value);
            if (problem != std::errc() || end != piece.data() + piece.size())
                value = 0;
        }
        parts.push_back(value);
        if (point == text.npos)
            return parts;
        text.remove_prefix(point + 1);
    }
}

bool is_newer_version(std::string_view latest, std::string_view current) {
    // Element by element; a list that is a prefix of the other is the lower.
    return parse_version_parts(current) < parse_version_parts(latest);
}

Result<std::string> get_update_body(const http::Client& client, const http::Url& first,
                                    const http::Cancel& cancel) {
    std::string current = first.text;
    for (unsigned sent = 0;; ++sent) {
        http::Request request;
        request.url = current;
        UpdateAnswer answer;
        auto sent_ok = client.send(request, answer, cancel);
        if (!answer.got_head)
            return std::unexpected(fail(not_contacted));
        const long status = answer.got.status;
        if (status >= 200 && status <= 299) {
            if (!sent_ok)
                return std::unexpected(fail("Cannot read the service response"));
            if (answer.too_large)
                return std::unexpected(fail("Service response too large"));
            return std::move(answer.kept);
        }
        if (status < 300 || status > 399)
            return std::unexpected(fail("The update service returned an error."));
        const std::optional<std::string_view> location = answer.got.header("Location");
        if (!location || !usable_location(*location))
            return std::unexpected(fail("Invalid update redirect"));
        auto target = http::resolve_url(current, *location);
        if (!target)
            return std::unexpected(fail("Invalid update redirect"));
        auto secure = require_secure_url(target->text);
        if (!secure)
            return std::unexpected(secure.error());
        if (sent == most_redirects)
            return std::unexpected(fail("Too many update redirects"));
        current = secure->text;
    }
}

Result<std::optional<UpdateRelease>> check_release_feed(const UpdateSource& source,
                                                        std::string_view current_version) {
    auto client = build_update_client(source.request_limit);
    if (!client)
        return std::unexpected(client.error());
    auto feed_url = require_secure_url(source.feed_url);
    if (!feed_url)
        return std::unexpected(feed_url.error());
    auto body = get_update_body(*client, *feed_url, source.cancel);
    if (!body)
        return std::unexpected(body.error());
    auto feed = json::parse(*body);
    if (!feed)
        return std::unexpected(fail("The server returned a malformed response."));

    const json::Value* updates = feed->is_object() ? feed->find("updates") : nullptr;
    const json::Value* entry = updates && updates->is_object() ? updates->find("osx") : nullptr;
    if (entry && !entry->is_object())
        entry = nullptr;
    const std::string latest = text_member(entry, "latest-version").value_or("");
    if (!is_newer_version(latest, current_version))
        return std::optional<UpdateRelease>();

    UpdateRelease release;
    release.version = latest;
    const std::string changelog = text_member(entry, "changelog").value_or("");
    release.open_url = secure_link(entry, "open-url");
    release.download_url = secure_link(entry, "download-url");
    if (!release.open_url && !release.download_url)
        return std::unexpected(fail("The update link is invalid or insecure."));

    const std::string start = text::ascii_lowercase(text::trim_white_space(changelog).substr(0, 8));
    if (start.starts_with("https://") || start.starts_with("http://")) {
        if (auto notes = fetch_notes(*client, changelog, source.cancel))
            release.notes = std::move(*notes);
        else
            release.notes_failed = true;
    } else {
        release.notes = changelog;
    }
    return std::optional<UpdateRelease>(std::move(release));
}

} // namespace kesmo::app
