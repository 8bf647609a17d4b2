#pragma once

// A new project on disk from the New Project options: the name and place
// checks, the first manifest built from the built-in template, and the
// project folder with its empty resource folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

struct NewOptions {
    std::string name;
    std::string location;
    std::uint32_t width = 800;
    std::uint32_t height = 600;
    std::uint16_t scene_count = 1;
    bool responsive = false;
    std::vector<std::uint32_t> horizontal;
    std::vector<std::uint32_t> vertical;
    bool default_location = false;
    std::optional<bool> autoplay;
};

// <location>/<name>/<name>.kesmo with the location made canonical: the name
// check's "Invalid project name", "The selected folder does not exist.",
// "Could not create folder to store project files." (the name is taken by a
// file, a link or a folder that resolves elsewhere).
[[nodiscard]] Result<std::filesystem::path> check_project_location(const NewOptions& options);
// The folder rule of both project destinations: <location>/<name> may be
// missing, or a real folder right inside the location; a file, a link or a
// folder that resolves elsewhere is "Could not create folder to store
// project files.".
[[nodiscard]] Result<void> check_project_folder(const std::filesystem::path& location,
                                                const std::filesystem::path& folder);

// The whole first manifest: "Invalid project dimensions or scene count",
// "Invalid breakpoint" (more than 64 on an axis, or one outside 1..10000).
// `now` is "YYYY-MM-DDTHH:MM:SSZ"; the user name comes from USER.
[[nodiscard]] Result<json::Value> new_project_document(const NewOptions& options);
[[nodiscard]] Result<json::Value> new_project_document(const NewOptions& options,
                                                       const std::string& now,
                                                       const std::string& container_id);

// Makes <folder>/ (kept when it is there) and <folder>/<name>_res/ (which
// must not be), then the manifest, written pretty with a two-space indent
// and synced, moved in without replacing anything. "This project has
// recovery data. Choose another name." when <name>.kesmobak is there; a
// failure removes what this call made.
[[nodiscard]] Result<void> create_project_folder(const std::filesystem::path& project_file,
                                                 const json::Value& root);

// The value as the project file holds it: two-space indent, members in name
// order, no final line break.
[[nodiscard]] std::string write_indented(const json::Value& value);

} // namespace kesmo::app
