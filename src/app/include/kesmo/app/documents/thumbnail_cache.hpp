#pragma once

// Where the welcome page's project pictures lie: one PNG per project path in
// "welcome-thumbnails" of the support folder, named by the SHA-1 of the path
// with ".." folded, and their removal when a project leaves the lists.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <kesmo/app/shell/recent_projects.hpp>
#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// None without a support folder.
[[nodiscard]] std::optional<std::filesystem::path> thumbnail_cache_folder();
// None for an empty path. "/a/b/../c.kesmo" and "/a/c.kesmo" share a file;
// links are not resolved.
[[nodiscard]] std::optional<std::filesystem::path>
thumbnail_cache_path(const std::filesystem::path& folder, std::string_view project_path);
// The cache files of every entry of both lists.
[[nodiscard]] std::set<std::filesystem::path>
thumbnail_keep_set(const RecentLists& lists, const std::filesystem::path& folder);

// Deletes, under the settings lock, the pictures of paths that left the lists
// unless a listed project shares the file. Runs on the blocking pool;
// failures are silent.
void prune_recent_thumbnails(App& app, const std::filesystem::path& settings_file,
                             std::vector<std::string> removed);
// The same, waited for.
void prune_welcome_thumbnails(const std::filesystem::path& settings_file,
                              const std::filesystem::path& folder,
                              const std::vector<std::string>& removed, Clock& clock);

} // namespace kesmo::app
