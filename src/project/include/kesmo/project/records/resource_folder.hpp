#pragma once

// Where a project keeps its resource files, and which file names may name
// one of them.

#include <filesystem>
#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::project {

// Checks a resource's name inside the resource folder, so that no name can
// reach outside it. Fails with "Invalid project resource filename" for an
// empty name, one ending in "." or a space, or one holding "/", "\", ":" or
// NUL. Touches no file.
[[nodiscard]] Result<void> check_project_resource_filename(std::string_view name);

// The resource folder of a loose project: beside the file, its stem plus
// "_res" (Shop.kesmo: Shop_res). Fails with "Missing project filename" for a
// path that ends in no file. Touches no file.
[[nodiscard]] Result<std::filesystem::path> project_file_name(const std::filesystem::path& path);

} // namespace kesmo::project
