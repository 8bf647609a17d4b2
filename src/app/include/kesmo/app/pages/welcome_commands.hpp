#pragma once

// The welcome page's commands over the recent and pinned lists: listing,
// pinning, unpinning and removing, opening a project's folder, a project's
// existence, date and cached picture, and the two welcome preferences.

#include <filesystem>
#include <optional>
#include <string>

#include <kesmo/app/pages/dispatch.hpp>

namespace kesmo::app {

[[nodiscard]] Result<json::Value> update_recent_body(CommandCall& call);
[[nodiscard]] Result<json::Value> recent_projects_body(CommandCall& call);
[[nodiscard]] Result<json::Value> show_recent_folder_body(CommandCall& call);
[[nodiscard]] Result<json::Value> recent_project_info_body(CommandCall& call);
[[nodiscard]] Result<json::Value> welcome_preferences_body(CommandCall& call);

// {"exists", "modified", "thumbnail", "thumbnailTime"} of a project path;
// the cached picture is read only when the caller's time differs from the
// file's.
[[nodiscard]] json::Value
read_recent_project_info(const std::filesystem::path& path,
                         const std::optional<std::filesystem::path>& cache,
                         std::optional<std::uint64_t> known_time);

} // namespace kesmo::app
