#pragma once

// Test helpers: a server with a handler thread, and a client that speaks
// raw bytes over a real socket.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <quickserve/quickserve.hpp>

#include "../support/eventually.hpp"

namespace quickserve::test {

using Handler = std::function<void(HttpRequest)>;

// Answers with "<method> <url>".
void echo_handler(HttpRequest request);

// A server on 127.0.0.1 port 0 (or a Unix path) whose requests go to a
// handler on one thread.
class TestServer {
public:
    explicit TestServer(Handler handler = echo_handler, ServerLimits limits = {});
    TestServer(std::filesystem::path unix_path, Handler handler);
    ~TestServer();

    [[nodiscard]] std::uint16_t port() const;
    [[nodiscard]] HttpServer& server() { return *m_server; }
    // Stops the handler thread and releases the server.
    void stop();

private:
    void start_loop();
    std::optional<HttpServer> m_server;
    Handler m_handler;
    std::atomic<bool> m_stop{false};
    std::thread m_loop;
};

struct Response {
    std::string version;
    int status = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The body's framing as received: chunk sizes, in order.
    std::vector<std::size_t> chunks;

    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
    [[nodiscard]] std::vector<std::string> header_names() const;
};

class RawClient {
public:
    explicit RawClient(std::uint16_t port);
    explicit RawClient(const std::filesystem::path& unix_path);
    RawClient(RawClient&& other) noexcept;
    ~RawClient();

    [[nodiscard]] bool connected() const { return m_fd >= 0; }
    // The port of this end of a TCP connection (0 when there is none).
    [[nodiscard]] std::uint16_t local_port() const;
    void send(std::string_view bytes);
    // Reads one response; nothing when the connection closes (or nothing
    // arrives within the time limit) before a whole response came.
    [[nodiscard]] std::optional<Response> read_response(bool head_request = false);
    // True when the server closes the connection without sending more.
    [[nodiscard]] bool closed_by_server();
    // Everything until the server closes the connection.
    [[nodiscard]] std::string read_until_close();
    void shutdown_write();
    void close();
    // Bytes that have arrived but were not read yet, here and at the
    // server's end of the connection (when it is in this process).
    [[nodiscard]] std::size_t unread() const;
    [[nodiscard]] std::optional<std::size_t> unread_by_server() const;

private:
    [[nodiscard]] bool fill();
    [[nodiscard]] std::optional<std::string> read_line();
    [[nodiscard]] bool read_exact(std::size_t count, std::string& out);

    int m_fd = -1;
    std::string m_buffer;
    bool m_eof = false;
};

// Sends a whole request on a fresh connection and reads one response.
[[nodiscard]] std::optional<Response> exchange(std::uint16_t port, std::string_view request);

[[nodiscard]] std::size_t thread_count();
[[nodiscard]] std::size_t open_descriptor_count();

using kesmo::testing::eventually;

struct CommandResult {
    int exit_code = -1;
    std::string output;
};
// Runs a program (found on PATH) and collects its standard output.
[[nodiscard]] CommandResult run_command(const std::vector<std::string>& arguments);

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace quickserve::test
