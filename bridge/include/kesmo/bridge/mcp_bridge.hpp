#pragma once

// The bridge between an assistant client on standard input and output and
// the running application's endpoint: one object holding all of its state.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <kesmo/bridge/config.hpp>
#include <kesmo/bridge/discovery.hpp>
#include <kesmo/bridge/failures.hpp>
#include <kesmo/bridge/forward.hpp>

namespace kesmo::bridge {

// Lines other than queued tool calls are handled by at most this many
// threads at once; further lines wait for one in arrival order.
inline constexpr std::size_t max_handler_threads = 8;

// Time limits of the conversation with the application.
inline constexpr std::chrono::milliseconds relay_timeout{86'400'000};
inline constexpr std::chrono::nanoseconds failure_hold_off{1'999'999'999};
inline constexpr int max_relay_tries = 3;

class McpBridge {
public:
    using Config = bridge::Config;
    using Target = bridge::Target;
    using Response = bridge::Response;
    // Writes one line (the text and a line feed) to the client.
    using Writer = std::function<void(std::string_view)>;

    // Starts the tool-call worker when tool calls are serialised.
    McpBridge(Config config, Writer writer);
    // Gives work in progress up to 3 s, then stops the threads.
    ~McpBridge();
    McpBridge(const McpBridge&) = delete;
    McpBridge& operator=(const McpBridge&) = delete;

    // Takes one non-empty input line and returns at once; the line is
    // handled on another thread.
    void receive(std::string line);

    // Waits until every accepted line is finished or the time is up; true
    // when none is left.
    [[nodiscard]] bool wait_idle(std::chrono::milliseconds duration);

    // Tells the application that the session ends (when it gave a session id).
    void close_session();

private:
    // Why a relay brought no answer, and the message that says so.
    struct RelayError {
        Failure failure; // rejected (the app refused the request) or offline
        std::string message;
    };
    template <class T>
    using Relayed = std::expected<T, RelayError>;
    using Messages = std::vector<std::string>;

    struct QueuedCall {
        std::string line;
        std::string id_text; // the request's id as JSON when a string or number
    };

    // Message handling.
    [[nodiscard]] bool reject_deep(std::string_view line);
    void handle(const std::string& line);
    void run_tool_calls();
    void run_handlers();
    void start_handler(std::string line);
    void finished_locked();

    // Session with the application.
    [[nodiscard]] std::optional<Target> read_target() const;
    [[nodiscard]] std::optional<std::string> ensure_session(bool announce);
    void announce_tool_changes(const Target& target);
    [[nodiscard]] std::optional<Target> current_session();
    void drop_session(const Target& target);
    [[nodiscard]] Relayed<std::optional<Messages>> attempt(const std::string& line);
    [[nodiscard]] Relayed<Messages> forward(const std::string& line);

    // Replies made by the bridge itself.
    [[nodiscard]] std::string offline_reply(std::string_view id_text,
                                            std::string_view method) const;
    void initialize(std::string_view id_text, std::string params_text);

    // One diagnostic line on standard error.
    static void report(std::string_view message);

    Config m_config;
    Writer m_writer;
    std::mutex m_handshake_mutex;
    std::mutex m_state_mutex; // guards every member below
    std::condition_variable m_work_condition;
    std::condition_variable m_idle_condition;
    std::int32_t m_busy_count = 0;
    std::optional<Target> m_session;
    std::uint32_t m_session_serial = 0;
    std::uint32_t m_failure_count = 0;
    bool m_failed = false;
    std::chrono::steady_clock::time_point m_failure_time;
    std::string m_app_initialize_result;
    std::string m_client_initialize_params = "{}";
    bool m_stopping = false;
    std::deque<QueuedCall> m_tool_calls;
    std::thread m_worker;
    // Lines waiting for a handler thread, and the threads.
    std::condition_variable m_handler_condition;
    std::deque<std::string> m_pending;
    std::vector<std::thread> m_handlers;
    std::size_t m_waiting_handlers = 0;
};

} // namespace kesmo::bridge
