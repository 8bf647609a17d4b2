#pragma once

// The application handle: the platform, the asynchronous runtime, the state
// objects and the steps that later parts of the application fill in. Every
// task works from a reference to the one App, which outlives them all.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <kesmo/app/platform/platform.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/error.hpp>

namespace asio {
class thread_pool;
}

namespace kesmo::app {

// Who the application is: shown to users, naming its per-user folders.
inline constexpr std::string_view product_name = "Kesmo Studio";
inline constexpr std::string_view application_identifier = "com.brenx.kesmo";
inline constexpr std::string_view application_version = "4.1.0";

class Runtime;

// A watch of Runtime::watch_stop; it ends as the handle goes.
class StopWatch {
public:
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;
    ~StopWatch();

private:
    friend class Runtime;
    StopWatch(Runtime* runtime, std::uint64_t id) : m_runtime(runtime), m_id(id) {}
    Runtime* m_runtime;
    std::uint64_t m_id;
};

// Worker threads for task commands, a blocking pool for work that waits,
// and timers on the workers.
class Runtime {
public:
    explicit Runtime(unsigned workers = 0, unsigned blocking = 4);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(std::function<void()> task);
    void spawn_blocking(std::function<void()> task);
    // Runs the task on a worker once the delay has passed on the real clock.
    void after(std::chrono::milliseconds delay, std::function<void()> task);
    // A thread of its own, for work that waits long enough to hold up a
    // pool; stop joins it. False once stop began, or when no thread starts.
    [[nodiscard]] bool spawn_thread(std::function<void()> task);
    // Waits for the running tasks and threads, and stops the pools.
    void stop();
    // Set once stop began: tasks that wait for a person give up.
    [[nodiscard]] bool stopping() const { return m_stopping.load(); }
    // While the handle lives, `told` runs once as stop begins, before stop
    // waits for the tasks, so that a task waiting on an event wakes; at once
    // when stop began already. It runs on the stopping thread: no waits.
    [[nodiscard]] StopWatch watch_stop(std::function<void()> told);

private:
    friend class StopWatch;
    std::atomic<bool> m_stopping{false};
    std::mutex m_watches_mutex;
    std::map<std::uint64_t, std::function<void()>> m_watches;
    std::uint64_t m_next_watch = 1;
    std::unique_ptr<asio::thread_pool> m_workers;
    std::unique_ptr<asio::thread_pool> m_blocking;
    std::mutex m_threads_mutex;
    std::map<std::uint64_t, std::thread> m_threads;
    std::vector<std::uint64_t> m_finished; // ended, not joined yet
    std::uint64_t m_next_thread = 0;
};

// Runs the work on the blocking pool and waits for its answer, so that a
// task command's file work never holds one of the few workers for long.
template <class T>
[[nodiscard]] Result<T> run_blocking(Runtime& runtime, std::function<Result<T>()> work) {
    auto answer = std::make_shared<std::promise<Result<T>>>();
    std::future<Result<T>> waited = answer->get_future();
    runtime.spawn_blocking([answer, work = std::move(work)] { answer->set_value(work()); });
    return waited.get();
}

// What the shell's launch queue and quit road ask of the documents, which
// sit above the shell; the composition root fills it in at assembly.
struct DocumentRequests {
    // Opens one project path in a document window.
    std::function<Result<void>(App&, const std::string& path)> open;
    // Shows the user why an open failed.
    std::function<void(App&, const std::string& path, const Error& error)> report_failed_open;
    // Closes every document, each asking to save, and exits with status 0.
    std::function<Result<void>(App&)> close_all;
    // The system's quit where nobody can answer the save questions (no
    // display), in place of close_all; empty where they are asked.
    std::function<void(App&)> unattended_quit;
};

struct AppPaths {
    // Where read-only resources live: ../share/kesmo-studio beside the program.
    std::optional<std::filesystem::path> resources;
};

struct CommandCall;

class App {
public:
    App(Platform& platform, Runtime& runtime, AppPaths paths = {});

    Platform& platform;
    Runtime& runtime;
    StateTable states;
    DocumentRequests documents;
    AppPaths paths;
    // Page command bodies filled in by name; the others answer
    // "<command> is not available yet".
    std::map<std::string, std::function<Result<json::Value>(CommandCall&)>, std::less<>>
        command_bodies;
    // Set while close all documents runs; no launch is drained meanwhile.
    std::atomic<bool> busy{false};
    // Set once a quit without anybody to answer has begun; it ends the
    // program, so another quit does nothing.
    std::atomic<bool> quitting{false};

    [[nodiscard]] Clock& clock() { return platform.clock(); }
};

// ../share/kesmo-studio beside the running program's folder.
[[nodiscard]] std::optional<std::filesystem::path> program_resource_folder();
// The application's resources, else the program's; "The application's
// resources cannot be found" when neither is known.
[[nodiscard]] Result<std::filesystem::path> resource_folder(const AppPaths& paths);
[[nodiscard]] Result<std::filesystem::path> resource_folder(const App& app);

// Ends the application with the status through the event loop; the request
// carries the status, so it is never held back.
void exit_application(App& app, int status);
inline void exit_with_status(App& app, int status) {
    exit_application(app, status);
}

} // namespace kesmo::app
