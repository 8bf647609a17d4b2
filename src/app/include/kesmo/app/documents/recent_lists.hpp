#pragma once

// The recent and pinned project lists as documents open, save and go
// missing.

#include <filesystem>
#include <string>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// Puts the path first in the recent list, at most 10 kept; a failure goes
// to standard error.
void update_recent_projects(App& app, const std::filesystem::path& path);
// Removes a path from the recent and the pinned list.
[[nodiscard]] Result<void> remove_recent_project(App& app, const std::string& path);

} // namespace kesmo::app
