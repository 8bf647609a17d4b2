/*
 * Turns the text of the discovery file into a Target by parsing the JSON, checking the token and
 * splitting the url. Any doubt about url or token yields nothing, whereas a bad pid is tolerated.
 * Nothing is cached between calls, so a caller sees the file as it is at that moment.
 */
#include <fstream>
#include <iterator>

#include <kesmo/bridge/discovery.hpp>

#include "json_text.hpp"

namespace kesmo::bridge {

namespace {

constexpr std::string_view scheme = "http://";

struct Address {
    std::string host;
    int port = 0;
    std::string path;
};

std::optional<Address> parse_url(std::string_view url) {
    if (!url.starts_with(scheme))
        return std::nullopt;
    std::size_t colon = url.find(':', scheme.size());
    std::size_t slash = url.find('/', scheme.size());
    if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon)
        return std::nullopt;
    std::string_view host = url.substr(scheme.size(), colon - scheme.size());
    if (host != "127.0.0.1" && host != "localhost")
        return std::nullopt;
    std::string_view digits = url.substr(colon + 1, slash - colon - 1);
    // Five digits keep the sum below at 99999 or less, so it cannot overflow before the range
    // check.
    if (digits.empty() || digits.size() > 5)
        return std::nullopt;
    int port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return Address{std::string(host), port, std::string(url.substr(slash))};
}

// The token goes into a header line as it stands; a line break or NUL in it
// would end that line early and let the file's text write further headers.
bool fits_header(std::string_view token) {
    // The length 3 is spelled out because a view made from the bare literal would end at the NUL.
    return token.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

} // namespace

bool Target::same_app(const Target& other) const {
    return host == other.host && port == other.port && path == other.path && token == other.token &&
           pid == other.pid;
}

std::optional<Target> target_from_record(std::string_view text) {
    rapidjson::Document record;
    if (!json::parse(text, record) || !record.IsObject())
        return std::nullopt;
    const rapidjson::Value* url = json::member(record, "url");
    const rapidjson::Value* token = json::member(record, "authToken");
    if (url == nullptr || !url->IsString() || token == nullptr || !token->IsString())
        return std::nullopt;
    // This view points into record, so target must take its copy before record goes away.
    std::string_view token_text(token->GetString(), token->GetStringLength());
    if (token_text.empty() || !fits_header(token_text))
        return std::nullopt;
    auto address = parse_url(std::string_view(url->GetString(), url->GetStringLength()));
    if (!address)
        return std::nullopt;

    Target target;
    target.host = std::move(address->host);
    target.port = address->port;
    target.path = std::move(address->path);
    target.token = std::string(token_text);
    // A pid that is missing, fractional or too large for 64 bits stays 0 and does not spoil the
    // record.
    if (const rapidjson::Value* pid = json::member(record, "pid"); pid != nullptr && pid->IsInt64())
        target.pid = pid->GetInt64();
    return target;
}

std::optional<Target> read_target(const std::filesystem::path& discovery_file) {
    std::ifstream file(discovery_file, std::ios::binary);
    if (!file)
        return std::nullopt;
    // A file caught half written fails to parse as JSON and so counts as no target.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    return target_from_record(text);
}

} // namespace kesmo::bridge
