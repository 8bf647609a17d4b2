#pragma once

// A small stand-in for the application's assistant-protocol endpoint on
// 127.0.0.1: it checks the bearer token and the path, answers JSON-RPC like
// the endpoint (a server-sent event when the client accepts one, 202 for
// notifications, 400 for malformed messages, 413 above 16 MiB), and lets a
// test hold, replace or drop answers and watch what arrived.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kesmo::bridge::testing {

struct FakeRequest {
    std::string http_method;
    std::string path;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string rpc_method; // the body's "method" when it is an object, else ""
    std::string rpc_id;     // the body's "id" as JSON, else ""
};

struct FakeReply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    bool drop = false; // close the connection without any answer

    static FakeReply dropped() {
        FakeReply reply;
        reply.drop = true;
        return reply;
    }
};

class FakeEndpoint {
public:
    using Hook = std::function<std::optional<FakeReply>(const FakeRequest&)>;

    explicit FakeEndpoint(std::string token = "7d2c0d8e5f0a4b6c9e1d3f5a7b9c0e2d");
    ~FakeEndpoint();
    FakeEndpoint(const FakeEndpoint&) = delete;
    FakeEndpoint& operator=(const FakeEndpoint&) = delete;

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] const std::string& token() const { return m_token; }
    // The discovery record naming this endpoint.
    [[nodiscard]] std::string record(std::int64_t pid = 4242) const;
    void write_record(const std::filesystem::path& path, std::int64_t pid = 4242) const;

    // Answers that replace the endpoint's own where the hook returns one.
    void set_hook(Hook hook);
    void set_tools(std::string tools_json);
    void set_initialize(std::string initialize_json);
    // Sent as "Mcp-Session-Id" on every answer when not empty.
    void set_session_id(std::string session_id);

    // Requests of this JSON-RPC method wait until release().
    void hold(std::string rpc_method);
    void release();

    // Observation. Every request that passed the token check is recorded;
    // the log has "> method id" when one arrives and "< method id" when its
    // answer is sent.
    [[nodiscard]] std::vector<FakeRequest> requests();
    [[nodiscard]] std::vector<std::string> log();
    [[nodiscard]] int unauthorized();
    [[nodiscard]] int in_flight();
    [[nodiscard]] int max_in_flight();
    // Waits until the condition, evaluated on the requests so far, holds.
    bool wait_for(const std::function<bool(const std::vector<FakeRequest>&)>& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool wait_for_in_flight(int count, std::chrono::milliseconds timeout);
    // Number of requests of one JSON-RPC method so far.
    [[nodiscard]] std::size_t count(std::string_view rpc_method);

private:
    void accept_loop();
    void serve(int fd);
    FakeReply answer(const FakeRequest& request);
    FakeReply dispatch(const FakeRequest& request);

    std::string m_token;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::vector<std::thread> m_connections;
    std::vector<int> m_open_fds;
    Hook m_hook;
    std::string m_tools;
    std::string m_initialize;
    std::string m_session_id;
    std::set<std::string> m_held;
    std::vector<FakeRequest> m_requests;
    std::vector<std::string> m_log;
    int m_unauthorized = 0;
    int m_in_flight = 0;
    int m_max_in_flight = 0;
};

} // namespace kesmo::bridge::testing
