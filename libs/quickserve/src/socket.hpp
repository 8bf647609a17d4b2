/*
 * Gives the server move-only ownership of descriptors and a Transport built on one. A
 * SocketTransport takes over the descriptor passed to it and closes it when destroyed; shutting
 * down a direction leaves it open until then.
 */
#pragma once

// Sockets: owned descriptors, address conversion, and the transport over
// an accepted connection.

#include <chrono>
#include <optional>

#include <sys/socket.h>

#include <quickserve/quickserve.hpp>

#include "transport.hpp"

namespace quickserve::detail {

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    // Lends the number without giving up ownership; release() hands it over and reset() closes it.
    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    int release();
    void reset();

private:
    int m_fd = -1;
};

// An address as the socket calls take it: the storage fits either family, and length is the size
// of the one really stored.
struct RawAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

[[nodiscard]] RawAddress to_raw(const SocketAddress& address);
[[nodiscard]] std::optional<SocketAddress> from_raw(const sockaddr_storage& storage);

void set_socket_timeout(int fd, int option, std::chrono::milliseconds timeout);

// An accepted stream socket. Reads and writes never raise SIGPIPE.
class SocketTransport final : public Transport {
public:
    SocketTransport(Descriptor socket, std::chrono::milliseconds read_timeout);

    [[nodiscard]] Result<std::size_t> read(char* data, std::size_t size) override;
    [[nodiscard]] Result<void> write(std::span<const std::string_view> pieces) override;
    void shutdown_read() override;
    void shutdown_write() override;
    void set_read_timeout(std::chrono::milliseconds timeout) override;

private:
    Descriptor m_socket;
    // Bounds each wait in poll; it is not set on the socket itself.
    std::chrono::milliseconds m_read_timeout;
};

} // namespace quickserve::detail
