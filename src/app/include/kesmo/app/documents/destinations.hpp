#pragma once

// Where Save As puts a project: a destination page answers a name and a
// folder, and the project file goes to <location>/<name>/<name>.kesmo.

#include <filesystem>
#include <optional>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

struct ProjectDestination {
    std::string name;
    std::string location;
    bool default_location = false;
};

// The record as a page sends it, an object or the three fields in order:
// "missing field `<name>`" or "invalid type: ..., expected ...".
[[nodiscard]] Result<ProjectDestination> read_destination(const json::Value& value);

// The trimmed name without a trailing ".kesmo"; "Invalid project name" for
// names no file system of ours would take.
[[nodiscard]] Result<std::string> check_project_name(std::string_view name);
// "The selected folder does not exist.", the name check's message, "Could
// not create folder to store project files."; creates nothing.
[[nodiscard]] Result<std::filesystem::path> check_project_path(const ProjectDestination& place);
// The canonical path of a ".kesmo" file (any case); nothing for other
// extensions; the file system's text when it cannot be resolved.
[[nodiscard]] Result<std::optional<std::filesystem::path>>
loose_project_path(const std::filesystem::path& path);

} // namespace kesmo::app
