// The event loop: a task queue on the thread that runs it, and the run
// events the system would send.

#include <thread>

#include <kesmo/app/platform/headless.hpp>

namespace kesmo::app {

void HeadlessPlatform::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_queue_mutex);
        m_queue.push_back(std::move(task));
    }
    m_queue_ready.notify_one();
}

bool HeadlessPlatform::on_main_thread() const {
    return m_main_thread.load() == std::this_thread::get_id();
}

void HeadlessPlatform::finish(int status) {
    if (!m_finished)
        m_finished = status;
}

int HeadlessPlatform::run(std::function<void(RunEvent&)> handler) {
    m_main_thread = std::this_thread::get_id();
    m_run_handler = std::move(handler);
    m_finished.reset();
    {
        RunEvent ready{RunEvent::Kind::ready, std::nullopt, {}, false};
        m_run_handler(ready);
    }
    while (!m_finished) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_queue_mutex);
            m_queue_ready.wait(lock, [&] { return !m_queue.empty(); });
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
    }
    RunEvent exit{RunEvent::Kind::exit, m_finished, {}, false};
    m_run_handler(exit);
    m_main_thread = std::thread::id{};
    return *m_finished;
}

void HeadlessPlatform::exit(int status) {
    post([this, status] { finish(*exit_status_after_request(m_run_handler, status)); });
}

void HeadlessPlatform::request_quit() {
    post([this] {
        if (const auto status = exit_status_after_request(m_run_handler, std::nullopt))
            finish(*status);
    });
}

void HeadlessPlatform::open_urls(std::vector<std::string> urls) {
    post([this, urls = std::move(urls)] {
        RunEvent opened{RunEvent::Kind::opened, std::nullopt, urls, false};
        if (m_run_handler)
            m_run_handler(opened);
    });
}

void HeadlessPlatform::reopen() {
    post([this] {
        RunEvent event{RunEvent::Kind::reopen, std::nullopt, {}, false};
        if (m_run_handler)
            m_run_handler(event);
    });
}

} // namespace kesmo::app
