#pragma once

// A raw HTTP client over a loopback socket and an application that counts
// what reaches it, for the endpoint's tests.

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <kesmo/mcp/protocol/dispatch.hpp>

#include "../../../support/eventually.hpp"

namespace kesmo::mcp::testing {

// Every call answers {"content":[{"text":"ran <name>",...}]} and counts.
class CountingApplication final : public Application {
public:
    ToolOutcome execute_tool(std::string_view name, const json::Value&) override {
        ++calls;
        return tool_result("ran " + std::string(name), false);
    }
    json::Value list_resources() override {
        ++calls;
        return json::Object{{"resources", json::Array{}}};
    }
    json::Value resource_templates() override {
        return json::Object{{"resourceTemplates", json::Array{}}};
    }
    std::expected<json::Value, RpcError> read_resource(const json::Value&) override {
        return std::unexpected(RpcError{-32002, "Resource not found"});
    }
    std::atomic<int> calls{0};
};

using kesmo::testing::eventually;

struct RawReply {
    bool answered = false;
    int status = 0;
    std::string head; // status line and headers, lower-cased names kept as sent
    std::string body;

    [[nodiscard]] std::optional<std::string> header(std::string_view name) const {
        std::size_t at = head.find("\r\n");
        while (at != std::string::npos && at + 2 < head.size()) {
            const std::size_t end = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, end - at - 2);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos && colon == name.size() &&
                strncasecmp(line.data(), name.data(), name.size()) == 0) {
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ')
                    value.erase(0, 1);
                return value;
            }
            at = end;
        }
        return std::nullopt;
    }
};

class RawConnection {
public:
    explicit RawConnection(std::uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(m_fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // One answer, waiting at most `wait` for it to be complete.
    RawReply receive(std::chrono::milliseconds wait = std::chrono::seconds(20)) {
        RawReply reply;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (auto end = m_buffer.find("\r\n\r\n"); end != std::string::npos) {
                reply.head = m_buffer.substr(0, end);
                reply.status = std::atoi(reply.head.c_str() + 9);
                if (reply.header("Transfer-Encoding") == "chunked") {
                    if (auto body = dechunked(end + 4)) {
                        reply.body = std::move(*body);
                        reply.answered = true;
                        return reply;
                    }
                } else if (const std::size_t length =
                               std::stoul(reply.header("Content-Length").value_or("0"));
                           m_buffer.size() >= end + 4 + length) {
                    reply.body = m_buffer.substr(end + 4, length);
                    m_buffer.erase(0, end + 4 + length);
                    reply.answered = true;
                    return reply;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return reply;
            pollfd watch{m_fd, POLLIN, 0};
            if (::poll(&watch, 1, static_cast<int>(left.count())) != 1)
                return reply;
            char piece[65536];
            const ssize_t n = ::recv(m_fd, piece, sizeof piece, 0);
            if (n <= 0)
                return reply;
            m_buffer.append(piece, static_cast<std::size_t>(n));
        }
    }

    bool connected = false;

private:
    // The chunked body starting at `at`, once complete (then taken off the
    // buffer).
    std::optional<std::string> dechunked(std::size_t at) {
        std::string body;
        for (;;) {
            const std::size_t line_end = m_buffer.find("\r\n", at);
            if (line_end == std::string::npos)
                return std::nullopt;
            const std::size_t size = std::stoul(m_buffer.substr(at, line_end - at), nullptr, 16);
            if (m_buffer.size() < line_end + 2 + size + 2)
                return std::nullopt;
            if (size == 0) {
                m_buffer.erase(0, line_end + 4);
                return body;
            }
            body.append(m_buffer, line_end + 2, size);
            at = line_end + 2 + size + 2;
        }
    }

    int m_fd = -1;
    std::string m_buffer;
};

// A loopback port held bound but never listening: connections to it are
// refused, and no other test's listener can take it meanwhile, as it could
// take a port that was only closed. 0 takes a free port. A given port is
// bound plainly when it can be, so that no listener can bind it beside;
// else over the connections a killed server left closing, which keeps off
// listeners on free ports only.
class RefusingPort {
public:
    explicit RefusingPort(std::uint16_t port = 0) {
        if (!bind_to(port, false) && port != 0)
            bind_to(port, true);
    }
    ~RefusingPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    // 0 when the port could not be had.
    std::uint16_t port() const { return m_port; }

private:
    bool bind_to(std::uint16_t port, bool reuse) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        const int on = 1;
        if (reuse)
            ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        return true;
    }

    int m_fd = -1;
    std::uint16_t m_port = 0;
};

} // namespace kesmo::mcp::testing
