#pragma once

// The writers of the recent and pinned project lists: an opened project goes
// first in the recent list, and the welcome page pins, unpins and removes.
// Each change reads, changes and writes the settings file under its lock.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

enum class RecentAction { pin, unpin, remove };

// The path as the recent list stores it: absolute against the current
// folder, "." components and repeated separators dropped, ".." and links
// kept.
[[nodiscard]] std::string recent_project_text(const std::filesystem::path& path);

// Puts the path first in the recent list, at most 10 kept; a failure goes
// to standard error.
void update_recent_projects(App& app, const std::filesystem::path& path);

// The list transaction on the settings file: a path outside the visible set
// (or empty) is skipped; nothing is written when nothing changed. Gives the
// paths unpinned or removed, whose pictures may go.
[[nodiscard]] Result<std::vector<std::string>>
apply_recent_action(const std::filesystem::path& settings_file, std::span<const std::string> paths,
                    RecentAction action, Clock& clock);
// The same on the blocking pool, for the settings file of this user; then
// the released pictures are pruned.
[[nodiscard]] Result<void> record_recent_project(App& app, std::vector<std::string> paths,
                                                 RecentAction action);

} // namespace kesmo::app
