#pragma once

// Owner-only folders for files that may hold a token, a key or a lock, and
// fresh temporary names in them.

#include <filesystem>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::userdirs {

// "<what>: <the system's text for code>", as an I/O error.
[[nodiscard]] Error system_error(std::string what, int code);

// Creates the folder and its missing parents, each 0700; folders that exist
// are left as they are.
[[nodiscard]] Result<void> create_private_folders(const std::filesystem::path& folder);

// A fresh name for a temporary file in the folder: ".tmp" and eight random
// letters or digits.
[[nodiscard]] std::filesystem::path temporary_path_in(const std::filesystem::path& folder);

} // namespace kesmo::userdirs
