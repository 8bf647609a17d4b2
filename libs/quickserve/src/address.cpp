/*
 * Builds socket addresses, reads them from text and writes them back, using the system's numeric
 * conversions, so no name lookup takes place. Both families share one 16-byte array, and the IPv6
 * flag decides how much of it counts.
 */
#include <charconv>
#include <cstring>

#include <arpa/inet.h>

#include <quickserve/quickserve.hpp>

namespace quickserve {

SocketAddress SocketAddress::ipv4(std::array<std::uint8_t, 4> octets, std::uint16_t port) {
    SocketAddress address;
    // Fills the first four bytes; the other twelve keep their zero initializer, so comparing whole
    // arrays works for IPv4 too.
    std::memcpy(address.m_octets.data(), octets.data(), 4);
    address.m_port = port;
    return address;
}

SocketAddress SocketAddress::ipv6(std::array<std::uint8_t, 16> octets, std::uint16_t port) {
    SocketAddress address;
    address.m_octets = octets;
    address.m_port = port;
    address.m_ipv6 = true;
    return address;
}

SocketAddress SocketAddress::ipv4_loopback(std::uint16_t port) {
    return ipv4({127, 0, 0, 1}, port);
}

std::optional<SocketAddress> SocketAddress::parse(std::string_view text) {
    // The last colon separates the port, since an IPv6 host has colons itself: "[::1]:8080" splits
    // at index 5.
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    auto host = text.substr(0, colon);
    auto port_text = text.substr(colon + 1);
    unsigned port = 0;
    auto [end, error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // Parsing stops at the first non-digit, so the end check rejects "80x". The range check must
    // precede the cast, which would turn 65536 into 0.
    if (port_text.empty() || error != std::errc() || end != port_text.data() + port_text.size() ||
        port > 65535)
        return std::nullopt;
    bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    // inet_pton needs a terminating NUL, which a string_view doesn't promise. Without brackets
    // only IPv4 is tried, so "::1:8080" fails.
    std::string host_text(bracketed ? host.substr(1, host.size() - 2) : host);
    if (bracketed) {
        std::array<std::uint8_t, 16> octets;
        if (inet_pton(AF_INET6, host_text.c_str(), octets.data()) != 1)
            return std::nullopt;
        return ipv6(octets, static_cast<std::uint16_t>(port));
    }
    std::array<std::uint8_t, 4> octets;
    if (inet_pton(AF_INET, host_text.c_str(), octets.data()) != 1)
        return std::nullopt;
    return ipv4(octets, static_cast<std::uint16_t>(port));
}

// The span points into this object and must not outlive it.
std::span<const std::uint8_t> SocketAddress::octets() const {
    return {m_octets.data(), m_ipv6 ? 16u : 4u};
}

bool SocketAddress::is_loopback() const {
    if (!m_ipv6)
        return m_octets[0] == 127;
    static constexpr std::array<std::uint8_t, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 0, 1};
    static constexpr std::array<std::uint8_t, 12> mapped_v4{0, 0, 0, 0, 0,    0,
                                                            0, 0, 0, 0, 0xff, 0xff};
    if (m_octets == loopback)
        return true;
    return std::equal(mapped_v4.begin(), mapped_v4.end(), m_octets.begin()) && m_octets[12] == 127;
}

std::string SocketAddress::to_string() const {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(m_ipv6 ? AF_INET6 : AF_INET, m_octets.data(), text, sizeof text);
    std::string host = m_ipv6 ? "[" + std::string(text) + "]" : std::string(text);
    return host + ":" + std::to_string(m_port);
}

} // namespace quickserve
