/*
 * Binds a loopback TCP or Unix socket and runs the server behind it. One accept thread waits for
 * connections, makes room when the limit is reached, and hands connections to pool tasks that read
 * requests into a queue; pop_request_timeout takes them out on the caller's side. ServerState owns
 * everything these threads share, and its destructor stops them in a fixed order. The registry
 * knows the connections being served, so that idle ones can be closed for room and the rest
 * stopped at shutdown. Errors that end accepting travel through the same queue as the requests.
 */
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <unordered_set>
#include <utility>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <quickserve/quickserve.hpp>

#include "answer_writers.hpp"
#include "connection.hpp"
#include "error.hpp"
#include "look_budget.hpp"
#include "request_queue.hpp"
#include "request_reader.hpp"
#include "socket.hpp"
#include "task_pool.hpp"

namespace quickserve {

using namespace std::chrono_literals;
using detail::Connection;
using detail::Descriptor;

namespace {

// Deep enough that connections arriving while the server makes room wait
// in the queue rather than have their handshakes dropped and retried a
// second later.
constexpr int listen_backlog = SOMAXCONN;
// The pause after accepting failed for want of descriptors or memory. The waiting connection keeps
// the listener readable, so without a pause the loop would spin.
constexpr auto accept_back_off = 100ms;
// How often a full server looks again for a connection to close. One that becomes idle does not
// notify the registry, so the wait cannot rely on being woken.
constexpr auto room_check_interval = 50ms;
// Connection tasks that may look for their answer before sleeping.
constexpr int connection_lookers = 4;

// What the accept loop does after a failure: try again at once, pause first, or report the error
// and stop accepting.
enum class AcceptFailure { retry, back_off, fatal };

AcceptFailure classify_accept_error(int error_number) {
    switch (error_number) {
    case EINTR:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case ECONNABORTED:
    case EPROTO:
    // The connection's own network troubles, as accept(2) lists them.
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EPERM:
        return AcceptFailure::retry;
    // The process or the system is out of descriptors or memory; that may pass once other
    // connections close.
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return AcceptFailure::back_off;
    default:
        return AcceptFailure::fatal;
    }
}

// The connections a server is serving, so that it can close idle ones to
// make room and stop them all when it is released.
class ConnectionRegistry {
public:
    // Stores a bare pointer without ownership. Whoever adds a connection must see that it is
    // removed before it is destroyed; ServedConnection does this.
    void add(Connection* connection) {
        std::lock_guard lock(m_mutex);
        m_connections.insert(connection);
    }

    // Clears both sets, which keeps m_leaving a subset of m_connections, and wakes the accept
    // thread in case it is waiting for room.
    void remove(Connection* connection) {
        std::lock_guard lock(m_mutex);
        m_connections.erase(connection);
        m_leaving.erase(connection);
        m_changed.notify_all();
    }

    // Waits until fewer than `limit` connections are open, closing a
    // waiting one to make room; false once the server is closing.
    bool wait_for_room(std::size_t limit, const std::atomic<bool>& closing) {
        std::unique_lock lock(m_mutex);
        // A connection closed for room counts as gone: its thread ends on
        // its own, and the next connection need not wait for it.
        while (m_connections.size() - m_leaving.size() >= limit && !closing) {
            if (!close_for_room())
                m_changed.wait_for(lock, room_check_interval);
        }
        return !closing;
    }

    // Called after the closing flag is set. Taking the lock means a waiter has either yet to test
    // the flag or is already waiting and gets the notice.
    void wake() {
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }

    void stop_all() {
        std::lock_guard lock(m_mutex);
        for (auto* connection : m_connections)
            connection->stop();
    }

private:
    // The connection whose head has been due longest goes first (counted
    // from its first byte, or from its opening while it has sent none), so
    // that clients that trickle heads, or send nothing, can never hold every
    // place; then the longest idle kept-alive one (its client expects the
    // server to close it now and then).
    bool close_for_room() {
        using Kind = Connection::Standing::Kind;
        // For example, a head unfinished since 10:05 is chosen over a connection idle since 10:00,
        // because the kind counts before the age. Within one kind the earlier time wins.
        Connection* chosen = nullptr;
        Connection::Standing best;
        for (auto* connection : m_connections) {
            // Connections already leaving, and those that report no standing, are not candidates.
            auto standing = m_leaving.contains(connection) ? std::nullopt : connection->standing();
            if (!standing)
                continue;
            bool better =
                !chosen ||
                (standing->kind == Kind::unfinished_head && best.kind != standing->kind) ||
                (standing->kind == best.kind && standing->since < best.since);
            if (better) {
                chosen = connection;
                best = *standing;
            }
        }
        // The chosen connection may decline. It is then not counted as leaving, and the caller
        // waits before looking again.
        if (!chosen || !chosen->close_for_room())
            return false;
        m_leaving.insert(chosen);
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unordered_set<Connection*> m_connections;
    // Connections closed for room whose tasks have not ended yet. They are still in m_connections,
    // so the difference of the two sizes cannot go below zero.
    std::unordered_set<Connection*> m_leaving;
};

// Ties a connection's place in the registry to the life of its task. It cannot be copied, as a
// second copy would remove the connection early.
struct ServedConnection {
    ServedConnection(ConnectionRegistry& connections, std::shared_ptr<Connection> served)
        : registry(connections), connection(std::move(served)) {}
    ServedConnection(const ServedConnection&) = delete;
    ServedConnection& operator=(const ServedConnection&) = delete;
    // The removal runs before the shared pointer below is released, so the pointers the registry
    // uses under its lock still refer to live connections.
    ~ServedConnection() { registry.remove(connection.get()); }
    ConnectionRegistry& registry;
    std::shared_ptr<Connection> connection;
};

Result<Descriptor> bind_ip(const SocketAddress& address) {
    if (!address.is_loopback())
        return std::unexpected(detail::make_error(std::errc::address_not_available,
                                                  "quickserve listens on loopback addresses only"));
    auto raw = detail::to_raw(address);
    // Non-blocking, because a client can vanish between poll and accept; a blocking accept would
    // then hang and miss the wake event.
    Descriptor socket(
        ::socket(raw.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid())
        return std::unexpected(detail::system_error(errno));
    // Lets a restarted server bind its port again while old connections are still in TIME_WAIT.
    int on = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&raw.storage), raw.length) != 0 ||
        ::listen(socket.get(), listen_backlog) != 0)
        return std::unexpected(detail::system_error(errno));
    return socket;
}

Result<Descriptor> bind_unix(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto& text = path.native();
    // The path needs room for its terminator, which the copy below includes. Linux has 108 bytes
    // here, so the longest path is 107 bytes.
    if (text.empty() || text.size() >= sizeof address.sun_path)
        return std::unexpected(detail::make_error(std::errc::filename_too_long,
                                                  "The socket path is empty or too long"));
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid())
        return std::unexpected(detail::system_error(errno));
    // Fails when the path already exists, even as a leftover socket file; nothing is removed
    // beforehand.
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::unexpected(detail::system_error(errno));
    if (::listen(socket.get(), SOMAXCONN) != 0) {
        // The bind made the socket file; nothing will serve on it.
        int error_number = errno;
        ::unlink(text.c_str());
        return std::unexpected(detail::system_error(error_number));
    }
    return socket;
}

} // namespace

// All that the accept thread, the connection tasks and the HttpServer share. Threads hold its bare
// address, so it lives on the heap and stays in place when the HttpServer is moved. The pool is
// declared after the queue and the registry its tasks use, and is therefore destroyed before them.
struct ServerState {
    ServerLimits limits;
    ListeningAddress address;
    bool unix_socket = false;
    Descriptor listener;
    Descriptor wake;
    // Set by the destructor and read by the accept thread without a lock, hence atomic.
    std::atomic<bool> closing{false};
    detail::RequestQueue queue;
    detail::LookBudget lookers{connection_lookers};
    // Shared with the connections: requests taken before the release may
    // be answered after it, and then they write their answers themselves.
    std::shared_ptr<detail::AnswerWriters> writers;
    ConnectionRegistry registry;
    detail::TaskPool pool;
    std::thread accept_thread;

    ServerState(const ServerLimits& server_limits, ListeningAddress bound, bool is_unix,
                Descriptor listening, Descriptor wake_event)
        : limits(server_limits), address(std::move(bound)), unix_socket(is_unix),
          listener(std::move(listening)), wake(std::move(wake_event)),
          pool(server_limits.resident_threads, server_limits.idle_thread_timeout) {
        // With zero answer threads the pointer stays null, and connections are given no writers.
        if (limits.answer_threads > 0)
            writers = std::make_shared<detail::AnswerWriters>(limits.answer_threads);
    }

    ~ServerState() {
        // The flag comes first, so that whoever is woken sees it. The event ends a poll, and
        // registry.wake() ends a wait for room.
        closing = true;
        std::uint64_t one = 1;
        (void)!::write(wake.get(), &one, sizeof one);
        registry.wake();
        // Joined before stop_all(), so that no connection can be added after the others were
        // stopped. The thread is not joinable when starting it failed.
        if (accept_thread.joinable())
            accept_thread.join();
        registry.stop_all();
        pool.close();
        if (writers)
            writers->close();
        listener.reset();
        // Only a Unix socket leaves a file behind.
        if (unix_socket)
            ::unlink(std::get<std::filesystem::path>(address).c_str());
    }

    // Waits on the wake event; true when the server is closing.
    bool wait_for_wake(std::chrono::milliseconds timeout) {
        // The event is not read back, so once signalled it stays readable and ends later waits at
        // once.
        pollfd event{wake.get(), POLLIN, 0};
        ::poll(&event, 1, static_cast<int>(timeout.count()));
        return closing;
    }

    void configure(int fd) {
        if (!unix_socket) {
            // Sends small answers without waiting to merge them with later data; the option exists
            // for TCP only.
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
        detail::set_socket_timeout(fd, SO_SNDTIMEO, limits.write_timeout);
    }

    void accept_loop() {
        while (!closing) {
            // The timeout of -1 waits without limit; the wake event is what ends the wait at
            // shutdown.
            pollfd events[2] = {{listener.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
            if (::poll(events, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                // The error goes to whoever pops requests, as this thread has no caller to return
                // it to.
                queue.push_error(detail::system_error(errno));
                break;
            }
            if (closing || events[1].revents != 0)
                break;
            // Room is made only for a connection that is waiting for it.
            if (!registry.wait_for_room(limits.max_connections, closing))
                break;
            sockaddr_storage peer{};
            socklen_t peer_length = sizeof peer;
            Descriptor socket(::accept4(listener.get(), reinterpret_cast<sockaddr*>(&peer),
                                        &peer_length, SOCK_CLOEXEC));
            if (!socket.valid()) {
                // Kept before further calls can change errno.
                int error_number = errno;
                auto failure = classify_accept_error(error_number);
                if (failure == AcceptFailure::retry)
                    continue;
                if (failure == AcceptFailure::back_off) {
                    if (wait_for_wake(accept_back_off))
                        break;
                    continue;
                }
                queue.push_error(detail::system_error(error_number));
                break;
            }
            configure(socket.get());
            std::optional<SocketAddress> peer_address;
            if (!unix_socket) {
                peer_address = detail::from_raw(peer);
                if (!peer_address)
                    continue; // the client is gone already
            }
            auto transport =
                std::make_unique<detail::SocketTransport>(std::move(socket), limits.read_timeout);
            auto connection = std::make_shared<Connection>(
                std::move(transport), limits, std::move(peer_address), &lookers, writers);
            // Registered before the task starts, so that the connection counts against the limit
            // at once and shutdown can reach it.
            registry.add(connection.get());
            // The task holds the connection's place in the registry until
            // the task itself is let go.
            auto served = std::make_unique<ServedConnection>(registry, std::move(connection));
            (void)pool.spawn([this, served = std::move(served)] {
                detail::serve_connection(served->connection, queue);
            });
        }
        // Later connection attempts are refused; connections already
        // accepted go on.
        listener.reset();
    }
};

// These members are defined here because deleting the state needs the complete ServerState type.
// Destroying a server, or assigning over one, runs the whole shutdown in ~ServerState.
HttpServer::HttpServer(std::unique_ptr<ServerState> state) : m_state(std::move(state)) {}
HttpServer::HttpServer(HttpServer&&) noexcept = default;
HttpServer& HttpServer::operator=(HttpServer&&) noexcept = default;
HttpServer::~HttpServer() = default;

// The server must not have been moved from, as its state pointer is then null.
const ListeningAddress& HttpServer::listening_address() const {
    return m_state->address;
}

namespace {

// Starts the accept thread on a bound, listening socket.
Result<std::unique_ptr<ServerState>> start_server_state(Descriptor listener, ListeningAddress bound,
                                                        const ServerLimits& limits) {
    bool is_unix = std::holds_alternative<std::filesystem::path>(bound);
    Descriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid()) {
        auto error = detail::system_error(errno);
        // No ServerState exists yet to remove the socket file, so it is done by hand.
        if (is_unix)
            ::unlink(std::get<std::filesystem::path>(bound).c_str());
        return std::unexpected(error);
    }
    auto state = std::make_unique<ServerState>(limits, std::move(bound), is_unix,
                                               std::move(listener), std::move(wake));
    try {
        state->accept_thread = std::thread([raw = state.get()] { raw->accept_loop(); });
    } catch (const std::system_error&) {
        // Returning destroys the state, whose destructor closes the listener and removes a Unix
        // socket file.
        return std::unexpected(detail::make_error(std::errc::resource_unavailable_try_again,
                                                  "could not start the accept thread"));
    }
    return state;
}

} // namespace

TcpListener::TcpListener(int socket, SocketAddress address)
    : m_socket(socket), m_address(address) {}
// The source is left with -1, which start_http_server recognises as moved away.
TcpListener::TcpListener(TcpListener&& other) noexcept
    : m_socket(std::exchange(other.m_socket, -1)), m_address(other.m_address) {}
TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
    if (this != &other) {
        Descriptor closed(m_socket); // the socket this one held
        m_socket = std::exchange(other.m_socket, -1);
        m_address = other.m_address;
    }
    return *this;
}
TcpListener::~TcpListener() {
    // Hands the socket to a Descriptor, which closes it on leaving the scope.
    Descriptor closed(m_socket);
}

// Tries the addresses in order and keeps the first that binds. When none does, the error of the
// last attempt is returned.
Result<TcpListener> bind_tcp_listener(const std::vector<SocketAddress>& addresses) {
    if (addresses.empty())
        return std::unexpected(
            detail::make_error(std::errc::invalid_argument, "could not resolve to any addresses"));
    Descriptor listener;
    Error last_error;
    for (const auto& address : addresses) {
        auto socket = bind_ip(address);
        if (socket) {
            listener = std::move(*socket);
            break;
        }
        last_error = socket.error();
    }
    if (!listener.valid())
        return std::unexpected(last_error);
    // Asks the system for the real address: a request for port 0 lets the kernel choose, and
    // callers need the chosen port.
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return std::unexpected(detail::system_error(errno));
    auto address = detail::from_raw(storage);
    if (!address)
        return std::unexpected(detail::make_error(std::errc::address_family_not_supported,
                                                  "The bound address is not an IP address"));
    // Ownership passes from the Descriptor to the listener, so that the socket is not closed on
    // return.
    return TcpListener(listener.release(), *address);
}

Result<HttpServer> start_http_server(TcpListener listener, const ServerLimits& limits) {
    if (listener.m_socket < 0)
        return std::unexpected(
            detail::make_error(std::errc::bad_file_descriptor, "The listener was moved away"));
    SocketAddress address = listener.address();
    // Takes the socket out of the listener; otherwise its destructor would close the socket the
    // server now uses.
    Descriptor socket(std::exchange(listener.m_socket, -1));
    auto state = start_server_state(std::move(socket), address, limits);
    if (!state)
        return std::unexpected(state.error());
    return HttpServer(std::move(*state));
}

Result<HttpServer> start_http_server(const ListenConfig& config, const ServerLimits& limits) {
    // A path means a Unix socket; otherwise the config holds TCP addresses, which go through a
    // TcpListener and the overload above.
    if (const auto* path = std::get_if<std::filesystem::path>(&config)) {
        auto socket = bind_unix(*path);
        if (!socket)
            return std::unexpected(socket.error());
        auto state = start_server_state(std::move(*socket), *path, limits);
        if (!state)
            return std::unexpected(state.error());
        return HttpServer(std::move(*state));
    }
    auto listener = bind_tcp_listener(std::get<std::vector<SocketAddress>>(config));
    if (!listener)
        return std::unexpected(listener.error());
    return start_http_server(std::move(*listener), limits);
}

Result<std::optional<HttpRequest>> pop_request_timeout(HttpServer& server,
                                                       std::chrono::nanoseconds timeout) {
    // The queue is filled by the connection tasks, and by the accept loop with the error that
    // ended it.
    return server.m_state->queue.pop(timeout);
}

} // namespace quickserve
