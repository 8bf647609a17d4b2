/*
 * Wraps an accepted socket so that the connection's code can read and write it with time-outs and
 * with errors as results, and converts addresses to and from their system form. Each descriptor
 * has one owner, which closes it. A read tries a non-blocking receive first and polls only when
 * nothing is there. A write first sends without blocking, tells the thread's notice if the socket
 * is full, and then goes on with blocking sends until every piece is out or an error ends it.
 */
#include "socket.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>

#include <netinet/in.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include "error.hpp"

namespace quickserve::detail {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // Without this check a self-assignment would close the descriptor and be left holding -1.
    if (this != &other) {
        reset();
        m_fd = other.release();
    }
    return *this;
}

Descriptor::~Descriptor() {
    reset();
}

int Descriptor::release() {
    // The -1 left behind keeps the destructor from closing a descriptor that now belongs to the
    // caller.
    return std::exchange(m_fd, -1);
}

void Descriptor::reset() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawAddress to_raw(const SocketAddress& address) {
    RawAddress raw;
    if (address.is_ipv6()) {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        // Only the port changes byte order; the address octets are copied as they stand, in
        // network order.
        in6.sin6_port = htons(address.port());
        std::memcpy(&in6.sin6_addr, address.octets().data(), 16);
        std::memcpy(&raw.storage, &in6, sizeof in6);
        raw.length = sizeof in6;
    } else {
        sockaddr_in in4{};
        in4.sin_family = AF_INET;
        in4.sin_port = htons(address.port());
        std::memcpy(&in4.sin_addr, address.octets().data(), 4);
        std::memcpy(&raw.storage, &in4, sizeof in4);
        raw.length = sizeof in4;
    }
    return raw;
}

std::optional<SocketAddress> from_raw(const sockaddr_storage& storage) {
    if (storage.ss_family == AF_INET) {
        sockaddr_in in4;
        std::memcpy(&in4, &storage, sizeof in4);
        std::array<std::uint8_t, 4> octets;
        std::memcpy(octets.data(), &in4.sin_addr, 4);
        return SocketAddress::ipv4(octets, ntohs(in4.sin_port));
    }
    if (storage.ss_family == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, &storage, sizeof in6);
        std::array<std::uint8_t, 16> octets;
        std::memcpy(octets.data(), &in6.sin6_addr, 16);
        return SocketAddress::ipv6(octets, ntohs(in6.sin6_port));
    }
    // Any other family, such as a Unix socket's, has no SocketAddress form.
    return std::nullopt;
}

void set_socket_timeout(int fd, int option, std::chrono::milliseconds timeout) {
    // A zero timeval would mean no time-out at all, so zero and negative values become 1 ms. 1500
    // ms gives tv_sec 1 and tv_usec 500000.
    auto ms = std::max<std::int64_t>(timeout.count(), 1);
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

SocketTransport::SocketTransport(Descriptor socket, std::chrono::milliseconds read_timeout)
    : m_socket(std::move(socket)), m_read_timeout(read_timeout) {}

// Waiting happens in poll rather than in a blocking receive: a receive
// that sleeps holds the socket's lock against the thread that writes the
// answers on the same socket.
Result<std::size_t> SocketTransport::read(char* data, std::size_t size) {
    bool waited = false;
    for (;;) {
        ssize_t n = ::recv(m_socket.get(), data, size, MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return std::unexpected(system_error(errno));
        // Checked only after another receive has found nothing, so bytes that arrive just as the
        // poll runs out are still delivered.
        if (waited)
            return std::unexpected(make_error(std::errc::timed_out, "The client stalled"));
        // The time-out is at least 1 ms because a negative one would make poll wait without limit.
        // A hang-up or socket error also counts as ready; the next receive then reports it.
        pollfd event{m_socket.get(), POLLIN, 0};
        int ready =
            ::poll(&event, 1, static_cast<int>(std::max<std::int64_t>(m_read_timeout.count(), 1)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return std::unexpected(system_error(errno));
        waited = ready == 0;
    }
}

// Returns a reference so that a thread can install or clear its own notice; other threads do not
// see the change.
WriteWaitNotice*& write_wait_notice() {
    thread_local WriteWaitNotice* notice = nullptr;
    return notice;
}

namespace {

// Tells the thread's notice, if any, about a write that waits.
class WriteWait {
public:
    WriteWait() = default;
    WriteWait(const WriteWait&) = delete;
    WriteWait& operator=(const WriteWait&) = delete;
    ~WriteWait() {
        // Runs on every way out of the write, errors included, but reports only if begin() found a
        // notice. The kept pointer makes both calls reach the same object.
        if (m_notice)
            m_notice->write_wait_over();
    }
    void begin() {
        m_notice = write_wait_notice();
        if (m_notice)
            m_notice->write_waits();
    }

private:
    WriteWaitNotice* m_notice = nullptr;
};

} // namespace

Result<void> SocketTransport::write(std::span<const std::string_view> pieces) {
    constexpr std::size_t max_pieces = 4;
    assert(pieces.size() <= max_pieces);
    iovec vectors[max_pieces];
    std::size_t count = 0;
    // Empty pieces are left out; if nothing remains, the loop below is skipped and the write
    // succeeds without a system call.
    for (auto piece : pieces) {
        if (!piece.empty())
            vectors[count++] = iovec{const_cast<char*>(piece.data()), piece.size()};
    }
    iovec* next = vectors;
    // Sends that the socket cannot take at once wait (up to the write
    // time-out), after the thread's notice has been told.
    WriteWait wait;
    bool waiting = false;
    while (count > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // signal that could end the process.
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = count;
        ssize_t n =
            ::sendmsg(m_socket.get(), &message, MSG_NOSIGNAL | (waiting ? 0 : MSG_DONTWAIT));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (!waiting && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Stays set for the rest of the call, so the notice hears of one wait at most, and
                // later sends block in the kernel.
                waiting = true;
                wait.begin();
                continue;
            }
            // A blocking send reports EAGAIN only when the socket's send time-out has passed, so
            // this is a stalled client and not a full buffer to retry.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return std::unexpected(
                    make_error(std::errc::timed_out, "The client stopped reading the answer"));
            return std::unexpected(system_error(errno));
        }
        auto sent = static_cast<std::size_t>(n);
        // Skips the pieces that went out whole and trims the one cut short. With pieces of 10 and
        // 20 bytes and 15 sent, the first is dropped and the second goes on at offset 5 with 15
        // bytes left.
        while (count > 0 && sent >= next->iov_len) {
            sent -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + sent;
            next->iov_len -= sent;
        }
    }
    return {};
}

void SocketTransport::shutdown_read() {
    ::shutdown(m_socket.get(), SHUT_RD);
}

void SocketTransport::shutdown_write() {
    ::shutdown(m_socket.get(), SHUT_WR);
}

void SocketTransport::set_read_timeout(std::chrono::milliseconds timeout) {
    m_read_timeout = timeout;
}

} // namespace quickserve::detail
