#pragma once

// Which addresses the application's web views may show. Every web view shows
// one of the application's own pages (kesmo://localhost/...), blank, blob and
// data documents, and the application's own servers on 127.0.0.1; anything
// else is refused and the page stays.
//
// Loopback addresses are allowed only at the ports of servers this process
// runs: with any port allowed, any local service could take over a window.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace kesmo::app {

// The page scheme with the host exactly "localhost". The pages are never
// served over HTTP, so no http or https address is one of them.
[[nodiscard]] bool is_app_origin(std::string_view url);

// An application page; "about:", "blob:" and "data:" addresses; "http" to
// 127.0.0.1 at the port of a running server of the application.
[[nodiscard]] bool is_allowed_navigation(std::string_view url);

// The path of an application page ("/editor/index.html"), with "." and ".."
// parts resolved; empty for other addresses.
[[nodiscard]] std::string_view app_page_path(std::string_view url, std::string& buffer);

// The ports of the application's running loopback servers. A server joins
// while it listens; its membership leaves when it is dropped.
class LoopbackServers {
public:
    class Membership {
    public:
        Membership() = default;
        Membership(LoopbackServers& servers, std::uint16_t port)
            : m_servers(&servers), m_port(port) {}
        Membership(Membership&& other) noexcept
            : m_servers(std::exchange(other.m_servers, nullptr)), m_port(other.m_port) {}
        Membership& operator=(Membership&& other) noexcept {
            if (this != &other) {
                leave();
                m_servers = std::exchange(other.m_servers, nullptr);
                m_port = other.m_port;
            }
            return *this;
        }
        ~Membership() { leave(); }

    private:
        void leave() {
            if (m_servers)
                m_servers->leave(m_port);
            m_servers = nullptr;
        }
        LoopbackServers* m_servers = nullptr;
        std::uint16_t m_port = 0;
    };

    [[nodiscard]] Membership join(std::uint16_t port);
    [[nodiscard]] bool contains(std::uint16_t port) const;

private:
    void leave(std::uint16_t port);
    mutable std::mutex m_mutex;
    std::map<std::uint16_t, int> m_ports;
};

// The process's one registry.
[[nodiscard]] LoopbackServers& loopback_servers();

} // namespace kesmo::app
