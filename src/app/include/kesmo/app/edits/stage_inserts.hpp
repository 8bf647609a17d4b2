#pragma once

// The running imports of files onto the stage and into the resources pane,
// one per window: a second one from the same window is refused, the page's
// cancel request stops the running one, and its progress goes to that
// window's page.

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/shared.hpp>
#include <kesmo/project/model/resources/insert_progress.hpp>

namespace kesmo::app {

struct CanvasInserts {
    Shared<std::map<std::string, std::shared_ptr<std::atomic<bool>>>> shared;
};

// Held while an import runs; letting go ends the window's entry whatever
// the import's outcome.
class StageInsertRegistration {
public:
    StageInsertRegistration(App& app, std::string window, project::InsertProgress progress);
    StageInsertRegistration(const StageInsertRegistration&) = delete;
    StageInsertRegistration& operator=(const StageInsertRegistration&) = delete;
    ~StageInsertRegistration();

    // What the blocking work reports through (report_insert_progress).
    project::InsertProgress progress;

private:
    App* m_app;
    std::string m_window;
};

// "Resource import already in progress" while the window has one.
[[nodiscard]] Result<std::unique_ptr<StageInsertRegistration>>
register_canvas_insert(App& app, const std::string& window, std::uint64_t threshold);
// Stops the window's running import; nothing when it has none.
void cancel_canvas_insert(App& app, const std::string& window);

} // namespace kesmo::app
