// Starting and stopping servers, the request queue, and accept failures.

#include <atomic>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support.hpp"

namespace quickserve::test {
namespace {

using namespace std::chrono_literals;

TEST(Server, PortZeroShowsTheChosenPort) {
    auto server = start_http_server(std::vector{SocketAddress::ipv4_loopback(0)});
    ASSERT_TRUE(server) << server.error().message;
    const auto* address = std::get_if<SocketAddress>(&server->listening_address());
    ASSERT_TRUE(address);
    EXPECT_NE(address->port(), 0);
    EXPECT_EQ(address->to_string(), "127.0.0.1:" + std::to_string(address->port()));
    RawClient client(address->port());
    EXPECT_TRUE(client.connected());
}

TEST(Server, StartFailuresLeaveNothingOpen) {
    TestServer first;
    auto descriptors = open_descriptor_count();
    auto threads = thread_count();

    auto taken = start_http_server(std::vector{SocketAddress::ipv4_loopback(first.port())});
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().code, std::errc::address_in_use);

    auto none = start_http_server(std::vector<SocketAddress>{});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "could not resolve to any addresses");

    auto outside = start_http_server(std::vector{SocketAddress::ipv4({0, 0, 0, 0}, 0)});
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().message, "quickserve listens on loopback addresses only");

    auto no_listener = bind_tcp_listener({});
    ASSERT_FALSE(no_listener);
    EXPECT_EQ(no_listener.error().message, "could not resolve to any addresses");
    auto outside_listener = bind_tcp_listener({SocketAddress::ipv4({0, 0, 0, 0}, 0)});
    ASSERT_FALSE(outside_listener);
    EXPECT_EQ(outside_listener.error().message, "quickserve listens on loopback addresses only");
    {
        // A listener released unused closes its socket, moved or not.
        auto unused = bind_tcp_listener({SocketAddress::ipv4_loopback(0)});
        ASSERT_TRUE(unused);
        TcpListener moved = std::move(*unused);
        auto other = bind_tcp_listener({SocketAddress::ipv4_loopback(0)});
        ASSERT_TRUE(other);
        moved = std::move(*other);
    }
    {
        // The first address that binds wins; the refused one before it is
        // passed over.
        auto second = start_http_server(
            std::vector{SocketAddress::ipv4({192, 0, 2, 1}, 0), SocketAddress::ipv4_loopback(0)});
        ASSERT_TRUE(second);
    }

    EXPECT_EQ(open_descriptor_count(), descriptors);
    EXPECT_EQ(thread_count(), threads);
}

TEST(Server, StartsOnAListenerBoundBefore) {
    auto listener = bind_tcp_listener({SocketAddress::ipv4_loopback(0)});
    ASSERT_TRUE(listener) << listener.error().message;
    SocketAddress address = listener->address();
    ASSERT_NE(address.port(), 0);
    // The port is held from the bind on, and a client that comes before the
    // server waits in the backlog.
    auto again = bind_tcp_listener({address});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, std::errc::address_in_use);
    RawClient early(address.port());
    ASSERT_TRUE(early.connected());
    early.send("GET /early HTTP/1.1\r\nHost: t\r\n\r\n");

    auto server = start_http_server(std::move(*listener));
    ASSERT_TRUE(server) << server.error().message;
    auto twice = start_http_server(std::move(*listener));
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().message, "The listener was moved away");
    EXPECT_EQ(std::get<SocketAddress>(server->listening_address()), address);
    auto request = pop_request_timeout(*server, 900ms);
    for (int tries = 0; request && !*request && tries < 10; ++tries)
        request = pop_request_timeout(*server, 900ms);
    ASSERT_TRUE(request && *request);
    EXPECT_EQ((**request).url(), "/early");
    respond(std::move(**request), response_from_string("served"));
    auto response = early.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "served");
}

TEST(Server, AddressesParseAndPrint) {
    auto v4 = SocketAddress::parse("127.0.0.1:8080");
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->port(), 8080);
    EXPECT_TRUE(v4->is_loopback());
    auto v6 = SocketAddress::parse("[::1]:0");
    ASSERT_TRUE(v6);
    EXPECT_TRUE(v6->is_ipv6());
    EXPECT_EQ(v6->to_string(), "[::1]:0");
    for (auto bad : {"127.0.0.1", "127.0.0.1:70000", "localhost:80", "::1:80", "1.2.3.4:"})
        EXPECT_FALSE(SocketAddress::parse(bad)) << bad;
}

TEST(Server, TakingWithATimeOut) {
    auto server = start_http_server(std::vector{SocketAddress::ipv4_loopback(0)});
    ASSERT_TRUE(server);
    auto port = std::get<SocketAddress>(server->listening_address()).port();

    auto start = std::chrono::steady_clock::now();
    auto nothing = pop_request_timeout(*server, 100ms);
    auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);
    EXPECT_GE(waited, 99ms);

    // A request that arrives during a long wait is returned at once.
    RawClient client(port);
    std::atomic<bool> waiting{false};
    std::thread sender([&] {
        while (!waiting)
            std::this_thread::yield();
        client.send("GET /late HTTP/1.1\r\nHost: t\r\n\r\n");
    });
    start = std::chrono::steady_clock::now();
    waiting = true;
    // Well inside the wait, with room for a loaded machine.
    auto late = pop_request_timeout(*server, 60s);
    waited = std::chrono::steady_clock::now() - start;
    sender.join();
    ASSERT_TRUE(late && *late);
    EXPECT_EQ((*late)->url(), "/late");
    EXPECT_LT(waited, 30s);
}

TEST(Server, QueuedRequestsComeOutInArrivalOrder) {
    auto server = start_http_server(std::vector{SocketAddress::ipv4_loopback(0)});
    ASSERT_TRUE(server);
    RawClient client(std::get<SocketAddress>(server->listening_address()).port());
    std::string requests;
    for (int i = 0; i < 12; ++i)
        requests += "GET /" + std::to_string(i) + " HTTP/1.1\r\nHost: t\r\n\r\n";
    client.send(requests);
    std::vector<HttpRequest> taken;
    for (int i = 0; i < 12; ++i) {
        auto next = pop_request_timeout(*server, 900ms);
        while (next && !*next)
            next = pop_request_timeout(*server, 900ms);
        ASSERT_TRUE(next);
        EXPECT_EQ((**next).url(), "/" + std::to_string(i));
        taken.push_back(std::move(**next));
    }
    for (auto& request : taken)
        respond(std::move(request), empty_response(204));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(client.read_response()->status, 204);
}

TEST(Server, UnixDomainServerRemovesItsSocketOnRelease) {
    TempDir folder;
    auto path = folder.path() / "serve.sock";
    {
        TestServer server(path, [](HttpRequest request) {
            EXPECT_FALSE(request.peer_address());
            respond(std::move(request), response_from_string("unix"));
        });
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(std::get<std::filesystem::path>(server.server().listening_address()), path);
        RawClient client(path);
        client.send("GET / HTTP/1.1\r\nHost: t\r\n\r\n");
        auto response = client.read_response();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->body, "unix");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Holds the process at its descriptor limit until released.
class DescriptorExhaustion {
public:
    DescriptorExhaustion() {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = open_descriptor_count() + 16;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (;;) {
            int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            m_held.push_back(fd);
        }
    }
    // Frees one descriptor for the caller's next open.
    void free_one() {
        ::close(m_held.back());
        m_held.pop_back();
    }
    void release() {
        for (int fd : m_held)
            ::close(fd);
        m_held.clear();
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    ~DescriptorExhaustion() { release(); }

private:
    rlimit m_saved{};
    std::vector<int> m_held;
};

// What the threads of this process are waiting in, read through files
// opened beforehand, so that it can be asked while no descriptor is free.
class ThreadCalls {
public:
    ThreadCalls() {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
            int fd = ::open((entry.path() / "syscall").c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0)
                m_files.push_back(fd);
        }
    }
    ThreadCalls(const ThreadCalls&) = delete;
    ThreadCalls& operator=(const ThreadCalls&) = delete;
    ~ThreadCalls() {
        for (int fd : m_files)
            ::close(fd);
    }

    // True while a thread waits out the accept back-off: a poll of one
    // descriptor for 100 ms. Where the call cannot be told apart, true.
    [[nodiscard]] bool some_thread_backs_off() const {
#if defined(__x86_64__)
        for (int fd : m_files) {
            char text[256] = {};
            if (::pread(fd, text, sizeof text - 1, 0) <= 0)
                continue;
            if (std::string_view(text).starts_with("7 ") &&
                std::string_view(text).find(" 0x1 0x64 ") != std::string_view::npos)
                return true;
        }
        return false;
#else
        return true;
#endif
    }

private:
    std::vector<int> m_files;
};

TEST(Server, AcceptRetriesWhenDescriptorsRunOut) {
    TestServer server;
    RawClient first(server.port());
    first.send("GET /before HTTP/1.1\r\nHost: t\r\n\r\n");
    ASSERT_TRUE(first.read_response());

    // The client takes the last free descriptor; the server's accept then
    // fails for want of one, backs off and tries again.
    std::optional<RawClient> client;
    {
        ThreadCalls calls;
        DescriptorExhaustion exhaustion;
        exhaustion.free_one();
        client.emplace(server.port());
        client->send("GET /after HTTP/1.1\r\nHost: t\r\n\r\n");
        EXPECT_TRUE(eventually([&] { return calls.some_thread_backs_off(); }));
    }
    auto response = client->read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "GET /after");
    // The server still takes new connections.
    EXPECT_EQ(exchange(server.port(), "GET /new HTTP/1.1\r\nHost: t\r\n\r\n")->body, "GET /new");
}

// The descriptor of this process's socket listening on the loopback port.
int listening_socket(std::uint16_t port) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_in address{};
        socklen_t address_size = sizeof address;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &address_size) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port)
            return fd;
    }
    return -1;
}

TEST(Server, AFatalAcceptErrorReachesTheUserOnce) {
    auto server = start_http_server(std::vector{SocketAddress::ipv4_loopback(0)});
    ASSERT_TRUE(server);
    auto port = std::get<SocketAddress>(server->listening_address()).port();
    int listener = listening_socket(port);
    ASSERT_GE(listener, 0);
    // A listener that stops listening makes accept fail for good (EINVAL).
    ASSERT_EQ(::shutdown(listener, SHUT_RDWR), 0);

    auto failed = pop_request_timeout(*server, 900ms);
    while (failed && !*failed)
        failed = pop_request_timeout(*server, 900ms);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, std::errc::invalid_argument);
    auto after = pop_request_timeout(*server, 100ms);
    ASSERT_TRUE(after);
    EXPECT_FALSE(*after);
    EXPECT_FALSE(RawClient(port).connected()) << "later connections are refused";
}

} // namespace
} // namespace quickserve::test
