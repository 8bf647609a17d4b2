#pragma once

// Where Kesmo Studio keeps the user's files on this system. The application
// and the bridge both ask here, so they agree on one folder without sharing
// any other code. Nothing is cached: every answer reads the environment and
// the files as they are now.

#include <filesystem>
#include <optional>

#include <kesmo/error.hpp>

namespace kesmo::userdirs {

// The home folder as every GTK program finds it: $HOME when it holds an
// absolute path, otherwise the user database's entry for the current user id.
// Fails with "Cannot find the home folder of this user".
[[nodiscard]] Result<std::filesystem::path> home_folder();

// The user's data folder, which stands where macOS has the Application
// Support folder: $XDG_DATA_HOME when it holds an absolute path, otherwise
// ".local/share" in the home folder. Fails as home_folder does.
[[nodiscard]] Result<std::filesystem::path> user_data_folder();

// The maker's folder inside the user's data folder, "Brenx/Kesmo Studio",
// holding the settings, discovery and preference files. Fails as
// user_data_folder does.
[[nodiscard]] Result<std::filesystem::path> support_folder();

// The application's own data and configuration folder inside the user's data
// folder, "com.brenx.kesmo". Fails as user_data_folder does.
[[nodiscard]] Result<std::filesystem::path> app_data_folder();

// The user's configuration folder: $XDG_CONFIG_HOME when it holds an absolute
// path, otherwise ".config" in the home folder. Fails as home_folder does.
[[nodiscard]] Result<std::filesystem::path> config_folder();

// The user's documents, videos, music and pictures folders, as the desktop
// names them in "user-dirs.dirs" of the configuration folder (the
// XDG_DOCUMENTS_DIR, XDG_VIDEOS_DIR, XDG_MUSIC_DIR and XDG_PICTURES_DIR
// lines, read the way GLib reads them); "Documents", "Videos", "Music" and
// "Pictures" in the home folder where the file names none. Fail as
// home_folder does.
[[nodiscard]] Result<std::filesystem::path> documents_folder();
[[nodiscard]] Result<std::filesystem::path> videos_folder();
[[nodiscard]] Result<std::filesystem::path> music_folder();
[[nodiscard]] Result<std::filesystem::path> pictures_folder();

// The user's cache folder: $XDG_CACHE_HOME when it holds an absolute path,
// otherwise ".cache" in the home folder. Fails as home_folder does.
[[nodiscard]] Result<std::filesystem::path> cache_folder();

// The user's runtime folder, $XDG_RUNTIME_DIR, when it names a folder (not a
// link) that the current user owns with mode 0700; none otherwise.
[[nodiscard]] std::optional<std::filesystem::path> private_runtime_folder();

} // namespace kesmo::userdirs
