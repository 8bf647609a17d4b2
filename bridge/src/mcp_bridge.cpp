#include <unistd.h>

#include <kesmo/bridge/mcp_bridge.hpp>
#include <kesmo/bridge/output.hpp>

namespace kesmo::bridge {

McpBridge::McpBridge(Config config, Writer writer)
    : m_config(std::move(config)), m_writer(std::move(writer)) {
    if (m_config.serialize_tool_calls)
        m_worker = std::thread([this] { run_tool_calls(); });
}

McpBridge::~McpBridge() {
    (void)wait_idle(std::chrono::milliseconds(3000));
    {
        std::lock_guard lock(m_state_mutex);
        m_stopping = true;
    }
    m_work_condition.notify_all();
    m_handler_condition.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    for (std::thread& handler : m_handlers)
        handler.join();
}

bool McpBridge::wait_idle(std::chrono::milliseconds duration) {
    auto deadline = std::chrono::steady_clock::now() + duration;
    std::unique_lock lock(m_state_mutex);
    return m_idle_condition.wait_until(lock, deadline, [this] { return m_busy_count == 0; });
}

void McpBridge::finished_locked() {
    --m_busy_count;
    m_idle_condition.notify_all();
}

void McpBridge::start_handler(std::string line) {
    std::lock_guard lock(m_state_mutex);
    ++m_busy_count;
    m_pending.push_back(std::move(line));
    // Every waiting thread takes one line; start another only when more lines
    // wait than threads do, and never more than the limit.
    if (m_pending.size() > m_waiting_handlers && m_handlers.size() < max_handler_threads)
        m_handlers.emplace_back([this] { run_handlers(); });
    else
        m_handler_condition.notify_one();
}

void McpBridge::run_handlers() {
    std::unique_lock lock(m_state_mutex);
    for (;;) {
        ++m_waiting_handlers;
        m_handler_condition.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
        --m_waiting_handlers;
        if (m_stopping)
            return;
        std::string line = std::move(m_pending.front());
        m_pending.pop_front();
        lock.unlock();
        handle(line);
        lock.lock();
        finished_locked();
    }
}

void McpBridge::run_tool_calls() {
    std::unique_lock lock(m_state_mutex);
    for (;;) {
        m_work_condition.wait(lock, [this] { return m_stopping || !m_tool_calls.empty(); });
        if (m_stopping)
            return;
        QueuedCall call = std::move(m_tool_calls.front());
        m_tool_calls.pop_front();
        lock.unlock();
        handle(call.line);
        lock.lock();
        finished_locked();
    }
}

void McpBridge::report(std::string_view message) {
    static std::mutex error_mutex;
    std::lock_guard lock(error_mutex);
    write_line(STDERR_FILENO, message);
}

} // namespace kesmo::bridge
