#pragma once

// An application on the headless platform, for tests that run its event
// loop in the test's own thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <kesmo/app/pages/dispatch.hpp>
#include <kesmo/app/pages/permissions.hpp>
#include <kesmo/app/platform/headless.hpp>
#include <kesmo/app/shell/run_events.hpp>
#include <kesmo/app/startup/assembly.hpp>
#include <kesmo/app/startup/setup.hpp>

namespace kesmo::app::testing {

struct Answer {
    bool resolved = false;
    json::Value value;
    std::thread::id thread;
};

class AppHarness {
public:
    explicit AppHarness(bool interactive = true, Clock* clock = nullptr,
                        std::optional<std::filesystem::path> resources = std::nullopt)
        : platform(clock), runtime(4, 2), app(platform, runtime, AppPaths{resources}),
          interactive(interactive) {
        assemble_application(app, interactive);
    }
    // Threads of the runtime use the application: they end first.
    ~AppHarness() { runtime.stop(); }

    // Runs the event loop until exit; `ready` runs first on the loop's thread.
    int run(std::function<void()> ready, bool with_setup = false,
            StartupContext context = StartupContext{}) {
        return platform.run([&](RunEvent& event) {
            if (event.kind == RunEvent::Kind::ready) {
                if (with_setup)
                    setup = setup_app(app, context);
                if (ready)
                    ready();
                return;
            }
            events.push_back(event.kind);
            handle_run_event(app, interactive, event);
        });
    }

    // One command call from a window, answered before the loop ends.
    Answer call(const std::string& label, const std::string& command,
                std::optional<std::string> arguments) {
        Answer answer;
        if (!platform.has_window(label)) {
            WindowSpec spec;
            spec.label = label;
            (void)platform.build_window(spec);
        }
        run([&] {
            platform.invoke(label, command, std::move(arguments),
                            [&](bool resolved, const json::Value& value) {
                                answer = Answer{resolved, value, std::this_thread::get_id()};
                                platform.exit(0);
                            });
        });
        return answer;
    }

    // Runs `use` on a document's session, under the session map's lock.
    template <class Use>
    auto with_session(Use&& use, const std::string& label = "editor-1") {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        return use(sessions->at(label));
    }

    HeadlessPlatform platform;
    Runtime runtime;
    App app;
    bool interactive;
    Result<void> setup;
    std::vector<RunEvent::Kind> events;
};

// An application whose event loop never runs, for the steps that need
// only its state objects.
struct HeadlessHolder {
    HeadlessPlatform platform;
    Runtime runtime{1, 1};
    App app{platform, runtime};
    HeadlessHolder() { register_state_objects(app, true); }
    ~HeadlessHolder() { runtime.stop(); }
};

// Waits on the loop without blocking it: checks `done` between tasks.
inline void when(AppHarness& harness, std::function<bool()> done, std::function<void()> then,
                 int tries = 2000) {
    if (done()) {
        then();
        return;
    }
    if (tries == 0) {
        then();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    harness.platform.post([&harness, done, then, tries] { when(harness, done, then, tries - 1); });
}

} // namespace kesmo::app::testing
