#pragma once

// Files dropped on a document window from another program. The page
// decides where a drop goes (the resources pane or the stage), so the
// paths wait under a token that the page's import request hands back, once
// and within 30 seconds.

#include <string>
#include <vector>

#include <kesmo/app/state/app.hpp>
#include <kesmo/error.hpp>

namespace kesmo::app {

// Parks the paths for the window (sweeping drops 30 s old or more) and
// evaluates window.kesmoDropFiles?.('<token>',x,y,[names]) in it. Nothing
// for a window that does not exist.
void drop_files_on_workspace(App& app, const std::string& window,
                             const std::vector<std::string>& paths, double x, double y);

// The window's parked paths, taken whatever the answer: "No files were
// dropped", or "The file drop expired" for another token or a drop older
// than 30 s.
[[nodiscard]] Result<std::vector<std::string>>
take_dropped_files(App& app, const std::string& window, const std::string& token);

} // namespace kesmo::app
