#pragma once

// A web view whose content process ended gets its page back: a question its
// page was asked is answered "Cancel" (the task waiting for it goes on), and
// the page is reloaded, unless the window's page keeps ending. Three reloads
// within 60 seconds are the most a window gets; a further ending leaves the
// page blank until the oldest of them has aged out. Every window is watched,
// from the time it is built until it is destroyed.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// The times at which each window's content process ended and a reload was
// asked, on the platform's monotonic clock.
struct ContentExitLog {
    std::mutex mutex;
    std::map<std::string, std::vector<Clock::Duration>> endings;
    // Windows whose last ending was left without a reload.
    std::set<std::string> given_up;
};

// The handler the platform calls, on the main thread, when the content
// process of the window's web view has ended.
void reload_after_content_exit(App& app, const std::string& label);

// The window's page ended and was not reloaded: it stays blank.
[[nodiscard]] bool content_reloads_stopped(App& app, const std::string& label);

// The window is gone: its endings are forgotten, so a window built again
// under its label starts afresh.
void forget_content_exits(App& app, const std::string& label);

} // namespace kesmo::app
