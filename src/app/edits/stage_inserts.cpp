#include <kesmo/app/edits/stage_inserts.hpp>
#include <kesmo/app/state/states.hpp>

namespace kesmo::app {

StageInsertRegistration::StageInsertRegistration(App& app, std::string window,
                                                 project::InsertProgress started)
    : progress(std::move(started)), m_app(&app), m_window(std::move(window)) {}

StageInsertRegistration::~StageInsertRegistration() {
    lock_shared(m_app->states.get<CanvasInserts>().shared)->erase(m_window);
}

Result<std::unique_ptr<StageInsertRegistration>>
register_canvas_insert(App& app, const std::string& window, std::uint64_t threshold) {
    project::InsertProgress progress;
    progress.threshold = threshold;
    // Reports are not waited for: the page draws them when it can.
    progress.window = [&app, window](const std::string& script) {
        (void)app.platform.evaluate(window, script);
    };
    {
        auto running = lock_shared(app.states.get<CanvasInserts>().shared);
        if (running->contains(window))
            return fail("Resource import already in progress");
        running->emplace(window, progress.stop);
    }
    return std::make_unique<StageInsertRegistration>(app, window, std::move(progress));
}

void cancel_canvas_insert(App& app, const std::string& window) {
    auto running = lock_shared(app.states.get<CanvasInserts>().shared);
    if (const auto it = running->find(window); it != running->end())
        it->second->store(true);
}

} // namespace kesmo::app
