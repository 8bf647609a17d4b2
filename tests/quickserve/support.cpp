#include "support.hpp"

#include <cerrno>
#include <cstring>
#include <random>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quickserve::test {

using namespace std::chrono_literals;

namespace {

constexpr int read_limit_ms = 10'000;

bool iequals(std::string_view a, std::string_view b) {
    return header_names_equal(a, b);
}

} // namespace

void echo_handler(HttpRequest request) {
    std::string text = std::string(request.method_text()) + " " + std::string(request.url());
    respond(std::move(request), response_from_string(std::move(text)));
}

TestServer::TestServer(Handler handler, ServerLimits limits) : m_handler(std::move(handler)) {
    auto server = start_http_server(std::vector{SocketAddress::ipv4_loopback(0)}, limits);
    if (!server)
        throw std::runtime_error(server.error().message);
    m_server.emplace(std::move(*server));
    start_loop();
}

TestServer::TestServer(std::filesystem::path unix_path, Handler handler)
    : m_handler(std::move(handler)) {
    auto server = start_http_server(unix_path);
    if (!server)
        throw std::runtime_error(server.error().message);
    m_server.emplace(std::move(*server));
    start_loop();
}

void TestServer::start_loop() {
    m_loop = std::thread([this] {
        while (!m_stop) {
            auto next = pop_request_timeout(*m_server, 20ms);
            if (next && *next)
                m_handler(std::move(**next));
        }
    });
}

TestServer::~TestServer() {
    stop();
}

void TestServer::stop() {
    m_stop = true;
    if (m_loop.joinable())
        m_loop.join();
    m_server.reset();
}

std::uint16_t TestServer::port() const {
    return std::get<SocketAddress>(m_server->listening_address()).port();
}

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name))
            return value;
    }
    return std::nullopt;
}

std::vector<std::string> Response::header_names() const {
    std::vector<std::string> names;
    for (const auto& header : headers)
        names.push_back(header.first);
    return names;
}

RawClient::RawClient(std::uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        close();
}

std::uint16_t RawClient::local_port() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET)
        return 0;
    return ntohs(address.sin_port);
}

RawClient::RawClient(const std::filesystem::path& unix_path) {
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, unix_path.c_str(), sizeof address.sun_path - 1);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        close();
}

RawClient::RawClient(RawClient&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_buffer(std::move(other.m_buffer)), m_eof(other.m_eof) {
}

RawClient::~RawClient() {
    close();
}

void RawClient::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void RawClient::shutdown_write() {
    ::shutdown(m_fd, SHUT_WR);
}

void RawClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return; // the server closed; the test sees it on reading
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t RawClient::unread() const {
    int count = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &count) != 0)
        return 0;
    return m_buffer.size() + static_cast<std::size_t>(count);
}

std::optional<std::size_t> RawClient::unread_by_server() const {
    sockaddr_storage own{};
    socklen_t own_size = sizeof own;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&own), &own_size) != 0)
        return std::nullopt;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        sockaddr_storage peer{};
        socklen_t peer_size = sizeof peer;
        if (fd == m_fd || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
            peer_size != own_size || std::memcmp(&peer, &own, own_size) != 0)
            continue;
        int count = 0;
        if (::ioctl(fd, FIONREAD, &count) != 0)
            return std::nullopt;
        return static_cast<std::size_t>(count);
    }
    return std::nullopt;
}

bool RawClient::fill() {
    if (m_eof || m_fd < 0)
        return false;
    pollfd event{m_fd, POLLIN, 0};
    if (::poll(&event, 1, read_limit_ms) <= 0)
        return false;
    char piece[65536];
    ssize_t n = ::recv(m_fd, piece, sizeof piece, 0);
    if (n <= 0) {
        m_eof = true;
        return false;
    }
    m_buffer.append(piece, static_cast<std::size_t>(n));
    return true;
}

std::optional<std::string> RawClient::read_line() {
    for (;;) {
        auto end = m_buffer.find("\r\n");
        if (end != std::string::npos) {
            auto line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 2);
            return line;
        }
        if (!fill())
            return std::nullopt;
    }
}

bool RawClient::read_exact(std::size_t count, std::string& out) {
    while (m_buffer.size() < count) {
        if (!fill())
            return false;
    }
    out.append(m_buffer, 0, count);
    m_buffer.erase(0, count);
    return true;
}

std::optional<Response> RawClient::read_response(bool head_request) {
    auto status_line = read_line();
    if (!status_line)
        return std::nullopt;
    Response response;
    auto first = status_line->find(' ');
    auto second = status_line->find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return std::nullopt;
    response.version = status_line->substr(0, first);
    response.status = std::stoi(status_line->substr(first + 1, second - first - 1));
    response.reason = status_line->substr(second + 1);
    for (;;) {
        auto line = read_line();
        if (!line)
            return std::nullopt;
        if (line->empty())
            break;
        auto colon = line->find(": ");
        if (colon == std::string::npos)
            return std::nullopt;
        response.headers.emplace_back(line->substr(0, colon), line->substr(colon + 2));
    }
    bool no_body = head_request || (response.status >= 100 && response.status < 200) ||
                   response.status == 204 || response.status == 304;
    if (no_body)
        return response;
    auto coding = response.header("Transfer-Encoding");
    if (coding && *coding == "chunked") {
        for (;;) {
            auto size_line = read_line();
            if (!size_line)
                return std::nullopt;
            auto size = std::stoul(*size_line, nullptr, 16);
            if (size == 0) {
                auto end = read_line();
                if (!end || !end->empty())
                    return std::nullopt;
                return response;
            }
            response.chunks.push_back(size);
            std::string crlf;
            if (!read_exact(size, response.body) || !read_exact(2, crlf) || crlf != "\r\n")
                return std::nullopt;
        }
    }
    if (auto length = response.header("Content-Length")) {
        if (!read_exact(std::stoul(*length), response.body))
            return std::nullopt;
        return response;
    }
    response.body = read_until_close();
    return response;
}

bool RawClient::closed_by_server() {
    while (fill()) {
    }
    return m_eof && m_buffer.empty();
}

std::string RawClient::read_until_close() {
    while (fill()) {
    }
    return std::exchange(m_buffer, {});
}

std::optional<Response> exchange(std::uint16_t port, std::string_view request) {
    RawClient client(port);
    client.send(request);
    return client.read_response();
}

namespace {

std::size_t count_entries(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

std::size_t thread_count() {
    return count_entries("/proc/self/task");
}

std::size_t open_descriptor_count() {
    return count_entries("/proc/self/fd");
}

CommandResult run_command(const std::vector<std::string>& arguments) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    CommandResult result;
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return result;
    }
    char piece[4096];
    for (;;) {
        ssize_t n = ::read(pipe_fds[0], piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(piece, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TempDir::TempDir() {
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    do {
        m_path = base / ("quickserve-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(m_path));
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace quickserve::test
