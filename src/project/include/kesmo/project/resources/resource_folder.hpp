#pragma once

// Where a project keeps its resource files, and which file names may name
// one of them.

#include <filesystem>
#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::project {

// Accepts a file name relative to the resource folder. Fails with "Invalid
// project resource filename" when it is empty, ends with "." or a space, or
// holds "/", "\", ":" or a NUL character, so a name never leaves its
// folder. Touches no file.
[[nodiscard]] Result<void> check_project_resource_filename(std::string_view name);

// The loose resource folder of a project file: beside it, the file's name
// without its extension followed by "_res" (Shop.kesmo: Shop_res). Fails
// with "Missing project filename" when the path has no file name. Touches
// no file.
[[nodiscard]] Result<std::filesystem::path> project_file_name(const std::filesystem::path& path);

} // namespace kesmo::project
