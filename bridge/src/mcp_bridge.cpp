#include <unistd.h>

#include <kesmo/bridge/mcp_bridge.hpp>
#include <kesmo/bridge/output.hpp>

namespace kesmo::bridge {

McpBridge::McpBridge(Config config, Writer writer)
    : m_config(std::move(config)), m_writer(std::move(writer)) {
    if (m_config.serialize_tool_calls)
        m_worker = std::thread([this] { runToolCalls(); });
}

McpBridge::~McpBridge() {
    (void)waitIdle(std::chrono::milliseconds(3000));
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

bool McpBridge::waitIdle(std::chrono::milliseconds duration) {
    auto deadline = std::chrono::steady_clock::now() + duration;
    std::unique_lock lock(m_state_mutex);
    return m_idle_condition.wait_until(lock, deadline, [this] { return m_busy_count == 0; });
}

void McpBridge::finishedLocked() {
    --m_busy_count;
    m_idle_condition.notify_all();
}

void McpBridge::startHandler(std::string line) {
    std::lock_guard lock(m_state_mutex);
    ++m_busy_count;
    m_pending.push_back(std::move(line));
    // Every waiting thread takes one line; start another only when more lines
    // wait than threads do, and never more than the limit.
    if (m_pending.size() > m_waiting_handlers && m_handlers.size() < max_handler_threads)
        m_handlers.emplace_back([this] { runHandlers(); });
    else
        m_handler_condition.notify_one();
}

void McpBridge::runHandlers() {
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
        finishedLocked();
    }
}

void McpBridge::runToolCalls() {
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
        finishedLocked();
    }
}

void McpBridge::report(std::string_view message) {
    static std::mutex error_mutex;
    std::lock_guard lock(error_mutex);
    writeLine(STDERR_FILENO, message);
}

} // namespace kesmo::bridge
