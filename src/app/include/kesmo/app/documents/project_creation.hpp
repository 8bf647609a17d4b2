#pragma once

// A new project from the New Project dialog: written and opened, or, when a
// project file is already there, its revision answered so that the page can
// ask, and overwritten on the second call only while that revision holds.

#include <optional>
#include <string>

#include <kesmo/app/documents/new_project.hpp>
#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// {"status": "created"} (with "warning": the store's message when the
// default location could not be stored), {"status": "confirm-overwrite",
// "revision": ...}, or the message.
[[nodiscard]] Result<json::Value> create_project_task(App& app, const NewOptions& options,
                                                      const std::optional<std::string>& revision);

// The system's text, except that a name taken or a folder in the way reads
// "Unable to overwrite an existing project.".
[[nodiscard]] Error overwrite_project_error(Error error);

} // namespace kesmo::app
