#pragma once

// Files that may hold a token, a key or a lock: owner-only files in
// owner-only folders, replaced whole so a reader never sees half of one.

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

// Writes the text to a 0600 temporary file beside the target, syncs it,
// renames it over the target and syncs the folder. The folder must exist.
[[nodiscard]] Result<void> replace_private_file(const std::filesystem::path& path,
                                                std::string_view text);

} // namespace kesmo::userdirs
