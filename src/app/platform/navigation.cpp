#include <string>
#include <utility>
#include <vector>

#include <kesmo/app/platform/navigation.hpp>
#include <kesmo/app/platform/page_files.hpp>
#include <kesmo/http/web_url.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::app {

namespace {

// The parts of an address that the guards look at, read as the URL standard
// reads an address with a scheme other than http and https: the scheme in
// lower case, the host as written (an opaque host keeps its case), the path.
struct Address {
    std::string scheme;
    bool has_host = false;
    std::string_view host;
    std::string_view path;
};

// Characters that no opaque host may hold.
bool is_forbidden_host_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F)
        return true;
    for (char forbidden : std::string_view("#/:<>?@[\\]^|"))
        if (c == forbidden)
            return true;
    return false;
}

// Nothing when the text is no absolute address.
std::optional<Address> read_address(std::string_view text) {
    Address address;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !text::is_ascii_alpha(text[0]))
        return std::nullopt;
    for (char c : text.substr(0, colon)) {
        if (!text::is_ascii_alpha(c) && !text::is_ascii_digit(c) && c != '+' && c != '-' &&
            c != '.')
            return std::nullopt;
        address.scheme += text::to_ascii_lower(c);
    }
    std::string_view rest = text.substr(colon + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
        std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(end);
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        std::string_view host = authority;
        if (const std::size_t port = authority.rfind(':');
            port != std::string_view::npos && !authority.starts_with('[')) {
            host = authority.substr(0, port);
            const std::string_view digits = authority.substr(port + 1);
            unsigned long value = 0;
            for (char c : digits) {
                if (!text::is_ascii_digit(c))
                    return std::nullopt;
                value = value * 10 + static_cast<unsigned long>(c - '0');
                if (value > 65535)
                    return std::nullopt;
            }
        }
        if (!host.starts_with('['))
            for (char c : host)
                if (is_forbidden_host_byte(c))
                    return std::nullopt;
        address.has_host = true;
        address.host = host;
    }
    address.path = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
    return address;
}

bool is_single_dot(std::string_view part) {
    return part == "." || part == "%2e" || part == "%2E";
}

bool is_double_dot(std::string_view part) {
    for (std::string_view form :
         {"..", ".%2e", ".%2E", "%2e.", "%2E.", "%2e%2e", "%2E%2E", "%2e%2E", "%2E%2e"})
        if (part == form)
            return true;
    return false;
}

// The path with its "." and ".." parts resolved, as the standard does.
std::string resolved_path(std::string_view path) {
    if (path.empty())
        return {};
    std::vector<std::string_view> parts;
    std::size_t start = path.front() == '/' ? 1 : 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part =
            path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        const bool last = slash == std::string_view::npos;
        if (is_double_dot(part)) {
            if (!parts.empty())
                parts.pop_back();
            if (last)
                parts.emplace_back();
        } else if (is_single_dot(part)) {
            if (last)
                parts.emplace_back();
        } else {
            parts.push_back(part);
        }
        if (last)
            break;
        start = slash + 1;
    }
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out;
}

bool is_page_address(const Address& address) {
    return address.scheme == page_scheme && address.has_host && address.host == page_host;
}

} // namespace

bool is_app_origin(std::string_view url) {
    const std::string text = text::url_parser_input(url);
    const auto address = read_address(text);
    return address && is_page_address(*address);
}

std::string_view app_page_path(std::string_view url, std::string& buffer) {
    const std::string text = text::url_parser_input(url);
    const auto address = read_address(text);
    if (!address || !is_page_address(*address))
        return {};
    buffer = resolved_path(address->path);
    return buffer;
}

bool is_allowed_navigation(std::string_view url) {
    const std::string text = text::url_parser_input(url);
    const auto address = read_address(text);
    if (!address)
        return false;
    if (is_page_address(*address))
        return true;
    if (address->scheme == "about" || address->scheme == "blob" || address->scheme == "data")
        return true;
    if (address->scheme != "http")
        return false;
    const auto web = http::parse_web_url(text);
    return web && web->host == "127.0.0.1" && loopback_servers().contains(web->port.value_or(80));
}

LoopbackServers::Membership LoopbackServers::join(std::uint16_t port) {
    std::lock_guard lock(m_mutex);
    ++m_ports[port];
    return Membership(*this, port);
}

bool LoopbackServers::contains(std::uint16_t port) const {
    std::lock_guard lock(m_mutex);
    return m_ports.contains(port);
}

void LoopbackServers::leave(std::uint16_t port) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_ports.find(port); it != m_ports.end() && --it->second == 0)
        m_ports.erase(it);
}

LoopbackServers& loopback_servers() {
    static LoopbackServers servers;
    return servers;
}

} // namespace kesmo::app
