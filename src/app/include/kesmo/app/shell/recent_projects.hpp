#pragma once

// Where the recent-project lists live, whether a path may open as a recent
// project, and where the open-project picker starts.

#include <filesystem>
#include <string>
#include <vector>

#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/settings_store.hpp>

namespace kesmo::app {

struct RecentLists {
    std::vector<std::string> recent;
    std::vector<std::string> pinned;
};

// The list under the key as texts (invalid UTF-8 replaced), a repeat of an
// earlier element dropped; a missing key is [].
[[nodiscard]] std::vector<std::string> read_list_setting(const settings::SettingsProfile& profile,
                                                         std::string_view key);
// "Kesmo/RecentProjects" and "Kesmo/PinnedProjects" of a parsed file.
[[nodiscard]] RecentLists read_recent_lists(const settings::SettingsProfile& profile);
// A path as text, bytes that are not UTF-8 read as U+FFFD; lists compare
// these texts byte for byte.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// The settings file, else "Kesmo Studio.ini" in the application data
// folder; "Recent project storage is unavailable in this probe." without
// either.
[[nodiscard]] Result<std::filesystem::path> open_settings_store();
// "Kesmo/RecentProjects" and "Kesmo/PinnedProjects" in stored order, repeats
// dropped.
[[nodiscard]] Result<RecentLists> read_recent_projects_setting(const std::filesystem::path& path);
// One of the first 10 recent entries (those the welcome page shows) or any
// pinned one.
[[nodiscard]] bool recent_lists_contain(const RecentLists& lists, const std::string& path);
// "This project is no longer in the recent list." when it is not.
[[nodiscard]] Result<std::string> require_recent_project(const std::string& path);
// The remembered open-project folder when it still exists, else the
// default projects folder (created when missing).
[[nodiscard]] Result<std::filesystem::path> open_picker_folder(App& app);
// The folder for new projects: the preferences' default location, else the
// one remembered in project-location.json, else the default projects folder.
[[nodiscard]] Result<std::filesystem::path> default_project_location(App& app);
// "Kesmo Studio" in the user's documents folder, created when missing.
[[nodiscard]] Result<std::filesystem::path> default_projects_folder();
// The root "/", ".", ".." and each name, in order.
[[nodiscard]] std::vector<std::string> path_component_texts(const std::filesystem::path& path);
[[nodiscard]] Error message_error(std::string message);

} // namespace kesmo::app
