#include <chrono>
#include <cstdio>

#include <kesmo/app/documents/content_exits.hpp>
#include <kesmo/app/documents/file_prompts.hpp>

namespace kesmo::app {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t most_reloads = 3;

ContentExitLog& content_exit_log(App& app) {
    return app.states.add<ContentExitLog>("ContentExitLog");
}

} // namespace

void reload_after_content_exit(App& app, const std::string& label) {
    // The dead page can no longer answer what it was asked.
    cancel_file_question(app, label);
    const Clock::Duration now = app.clock().now();
    {
        ContentExitLog& log = content_exit_log(app);
        std::lock_guard lock(log.mutex);
        auto& endings = log.endings[label];
        // Whole seconds: an ending counts while less than 60 s have passed.
        std::erase_if(endings, [&](Clock::Duration at) {
            return std::chrono::duration_cast<std::chrono::seconds>(now - at) >= 60s;
        });
        if (endings.size() >= most_reloads) {
            log.given_up.insert(label);
            std::fprintf(stderr, "%s: the renderer keeps exiting; not reloading it again\n",
                         label.c_str());
            return;
        }
        endings.push_back(now);
        log.given_up.erase(label);
    }
    if (auto reloaded = app.platform.reload_page(label); !reloaded)
        std::fprintf(stderr, "%s: could not reload the page: %s\n", label.c_str(),
                     reloaded.error().message.c_str());
}

void forget_content_exits(App& app, const std::string& label) {
    ContentExitLog& log = content_exit_log(app);
    std::lock_guard lock(log.mutex);
    log.endings.erase(label);
    log.given_up.erase(label);
}

bool content_reloads_stopped(App& app, const std::string& label) {
    ContentExitLog& log = content_exit_log(app);
    std::lock_guard lock(log.mutex);
    return log.given_up.contains(label);
}

} // namespace kesmo::app
