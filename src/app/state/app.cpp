/*
 * Runs the application's background work and ends it in a fixed order. Short tasks, blocking tasks
 * and delayed tasks go to two thread pools, while long loops get threads of their own, kept in a
 * map by id. A stop first bars new threads, then tells the registered watches, then joins the
 * pools and last the threads. The rest of the code finds the resource folder and passes an exit
 * status to the platform.
 */
#include <cstdio>
#include <system_error>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <unistd.h>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

Runtime::Runtime(unsigned workers, unsigned blocking) {
    // Zero asks for a count from the hardware, which may itself report 0; the floor makes that 2.
    if (workers == 0)
        workers = std::max(2u, std::thread::hardware_concurrency());
    m_workers = std::make_unique<asio::thread_pool>(workers);
    m_blocking = std::make_unique<asio::thread_pool>(std::max(1u, blocking));
}

Runtime::~Runtime() {
    stop();
}

void Runtime::spawn(std::function<void()> task) {
    asio::post(*m_workers, std::move(task));
}

void Runtime::spawn_blocking(std::function<void()> task) {
    asio::post(*m_blocking, std::move(task));
}

void Runtime::after(std::chrono::milliseconds delay, std::function<void()> task) {
    // The handler holds a reference to its own timer, since destroying the timer when this
    // function returns would cancel the wait.
    auto timer = std::make_shared<asio::steady_timer>(m_workers->get_executor(), delay);
    timer->async_wait([timer, task = std::move(task)](const std::error_code& error) {
        if (!error)
            task();
    });
}

bool Runtime::spawn_thread(std::function<void()> task) {
    std::lock_guard lock(m_threads_mutex);
    if (m_stopping.load())
        return false;
    // Threads that ended since the last start are joined here, so that
    // the list holds only running ones.
    for (std::uint64_t id : m_finished)
        if (auto node = m_threads.extract(id))
            node.mapped().join();
    m_finished.clear();
    const std::uint64_t id = m_next_thread++;
    try {
        // A thread records its id as its last use of the lock, so the join above, made under that
        // lock, cannot deadlock.
        m_threads.emplace(id, std::thread([this, id, task = std::move(task)] {
                              task();
                              std::lock_guard done(m_threads_mutex);
                              m_finished.push_back(id);
                          }));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

StopWatch Runtime::watch_stop(std::function<void()> told) {
    {
        std::lock_guard lock(m_watches_mutex);
        // Read under the watches' lock: a watch added now is in the list
        // stop takes, or sees that stop began.
        if (!m_stopping.load()) {
            const std::uint64_t id = m_next_watch++;
            m_watches.emplace(id, std::move(told));
            return StopWatch(this, id);
        }
    }
    // Reached only when stop has begun: the callback runs at once on the caller's thread, outside
    // the lock, and the returned watch has nothing to remove.
    told();
    return StopWatch(nullptr, 0);
}

StopWatch::~StopWatch() {
    if (m_runtime == nullptr)
        return;
    std::lock_guard lock(m_runtime->m_watches_mutex);
    m_runtime->m_watches.erase(m_id);
}

void Runtime::stop() {
    {
        // Under the threads' lock: no thread starts after this.
        std::lock_guard lock(m_threads_mutex);
        m_stopping.store(true);
    }
    std::map<std::uint64_t, std::function<void()>> watches;
    {
        std::lock_guard lock(m_watches_mutex);
        // Taking the whole map lets the callbacks run without the lock, and a second stop finds no
        // watch to tell again.
        watches.swap(m_watches);
    }
    // Told before the pools are joined: their tasks may be the waiters.
    for (auto& [id, told] : watches)
        told();
    if (m_workers) {
        m_workers->join();
        m_blocking->join();
    }
    std::map<std::uint64_t, std::thread> threads;
    {
        std::lock_guard lock(m_threads_mutex);
        // The joins below run without the lock, because each ending thread needs it to record its
        // id.
        threads.swap(m_threads);
        m_finished.clear();
    }
    for (auto& [id, thread] : threads)
        thread.join();
}

App::App(Platform& platform_, Runtime& runtime_, AppPaths paths_)
    : platform(platform_), runtime(runtime_), paths(std::move(paths_)) {}

std::optional<std::filesystem::path> program_resource_folder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return std::nullopt;
    // For example /opt/kesmo/bin/app gives /opt/kesmo/share/kesmo-studio.
    return program.parent_path().parent_path() / "share" / "kesmo-studio";
}

Result<std::filesystem::path> resource_folder(const AppPaths& paths) {
    auto folder = paths.resources ? paths.resources : program_resource_folder();
    if (!folder)
        return fail("The application's resources cannot be found");
    return *folder;
}

Result<std::filesystem::path> resource_folder(const App& app) {
    return resource_folder(app.paths);
}

void exit_application(App& app, int status) {
    app.platform.exit(status);
}

} // namespace kesmo::app
