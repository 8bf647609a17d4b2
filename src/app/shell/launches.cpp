#include <cstdio>

#include <kesmo/app/shell/launches.hpp>
#include <kesmo/app/shell/welcome_window.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::app {

void push_first_launch(App& app, std::vector<std::string> paths) {
    Launches* launches = app.states.find<Launches>();
    if (launches == nullptr)
        return;
    {
        auto guard = lock_shared(launches->shared);
        if (!paths.empty())
            guard->queue.push_front(LaunchEntry{std::move(paths), false});
        guard->ready = true;
    }
    spawn_launch_drain(app);
}

void push_launch(App& app, std::vector<std::string> paths) {
    Launches* launches = app.states.find<Launches>();
    if (launches == nullptr)
        return;
    {
        auto guard = lock_shared(launches->shared);
        guard->queue.push_back(LaunchEntry{std::move(paths), true});
    }
    spawn_launch_drain(app);
}

void spawn_launch_drain(App& app) {
    auto& launches = app.states.get<Launches>();
    auto guard = lock_shared(launches.shared);
    if (!guard->ready || guard->draining || guard->queue.empty() || app.busy.load())
        return;
    guard->draining = true;
    app.runtime.spawn_blocking([&app] { launch_drain(app); });
}

namespace {

bool has_home_window(Platform& platform) {
    for (const std::string& label : platform.window_labels())
        if (label == "shell" || label.starts_with("editor-"))
            return true;
    return false;
}

// Brings forward the last focused window, else the welcome window, else the
// first document window; failures are ignored. A program left without any
// of them shows the welcome window again.
void bring_window_forward(App& app, const std::optional<std::string>& last_focused) {
    Platform& platform = app.platform;
    if (!has_home_window(platform))
        if (auto shown = show_welcome_window(app); !shown)
            std::fprintf(stderr, "Kesmo Studio: cannot show the welcome window: %s\n",
                         shown.error().message.c_str());
    std::optional<std::string> label;
    if (last_focused && platform.has_window(*last_focused))
        label = last_focused;
    else if (platform.has_window("shell"))
        label = "shell";
    else
        for (const std::string& candidate : platform.window_labels())
            if (candidate.starts_with("editor-")) {
                label = candidate;
                break;
            }
    if (!label)
        return;
    if (auto minimized = platform.is_minimized(*label); minimized && *minimized)
        (void)platform.unminimize(*label);
    if (*label == "shell" || label->starts_with("editor-")) {
        auto& frame = app.states.get<ActiveFrame>();
        *lock_shared(frame.shared) = *label;
    } else {
        (void)platform.show(*label);
    }
    (void)platform.focus(*label);
}

} // namespace

void launch_drain(App& app) {
    auto& launches = app.states.get<Launches>();
    // A drain that ends by an exception leaves the queue drainable.
    struct Guard {
        Launches& launches;
        bool done = false;
        ~Guard() {
            if (!done)
                lock_shared(launches.shared)->draining = false;
        }
    } guard{launches};
    for (;;) {
        LaunchEntry entry;
        std::optional<std::string> last_focused;
        {
            auto locked = lock_shared(launches.shared);
            if (app.busy.load() || locked->queue.empty()) {
                locked->draining = false;
                guard.done = true;
                return;
            }
            entry = std::move(locked->queue.front());
            locked->queue.pop_front();
            last_focused = locked->last_focused;
        }
        if (entry.from_outside)
            bring_window_forward(app, last_focused);
        bool opened = false;
        for (const std::string& path : entry.paths) {
            if (auto result = app.documents.open(app, path); result)
                opened = true;
            else
                app.documents.report_failed_open(app, path, result.error());
        }
        if (!entry.from_outside && !opened && app.platform.has_window("shell")) {
            *lock_shared(app.states.get<ActiveFrame>().shared) = "shell";
            (void)app.platform.focus("shell");
        }
    }
}

void release_launch_drain(App& app, bool exiting) {
    if (exiting)
        return;
    app.busy.store(false, std::memory_order_release);
    if (app.states.find<Launches>() != nullptr)
        spawn_launch_drain(app);
}

void record_focused_label(App& app, const std::string& label, const WindowEvent& event) {
    if (event.kind != WindowEventKind::focused)
        return;
    auto& launches = app.states.get<Launches>();
    lock_shared(launches.shared)->last_focused = label;
}

std::optional<std::string> launch_path_arguments(bool& after_separator,
                                                 const std::string& argument) {
    if (after_separator)
        return argument;
    if (argument == "--") {
        after_separator = true;
        return std::nullopt;
    }
    // A lead byte that is no valid character reads as U+FFFD, never as "-".
    if (!argument.empty() && argument.front() == '-')
        return std::nullopt;
    return argument;
}

bool is_project_file(const std::filesystem::path& path) {
    const std::string extension = text::ascii_lowercase(path.extension().string());
    return extension == ".kesmo" || extension == ".kesmopack";
}

void open_dropped_project(App& app, const std::string& path) {
    app.runtime.spawn_blocking([&app, path] {
        if (auto opened = app.documents.open(app, path); !opened)
            app.documents.report_failed_open(app, path, opened.error());
    });
}

void second_launch_handler(App& app, const std::vector<std::string>& arguments,
                           const std::filesystem::path& working_folder) {
    std::vector<std::string> paths;
    bool after_separator = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        auto path = launch_path_arguments(after_separator, arguments[i]);
        if (!path)
            continue;
        const std::filesystem::path given(*path);
        paths.push_back(given.is_absolute() ? *path : (working_folder / given).string());
    }
    push_launch(app, std::move(paths));
}

} // namespace kesmo::app
