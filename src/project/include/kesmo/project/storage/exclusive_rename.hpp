#pragma once

// The move that refuses to replace, where the file system has no exclusive
// move of its own.

#include <filesystem>

#include <kesmo/error.hpp>

namespace kesmo::project {

// Fails (already exists) when anything is at the destination. A folder
// first takes the destination's name with an empty folder of its own and
// then moves onto it, so a folder made there after the check is never
// replaced.
[[nodiscard]] Result<void> rename_examining_first(const std::filesystem::path& from,
                                                  const std::filesystem::path& to);

} // namespace kesmo::project
