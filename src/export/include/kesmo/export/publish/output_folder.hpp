#pragma once

// Where an export's files live while it runs and how they become the
// output: a temporary folder beside the destination, moved into place in
// one rename that never replaces anything; the listing of a finished
// output; and the ad platforms' checks of a finished ad package.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/export/records.hpp>
#include <kesmo/export/settings/html_settings.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::html_export {

inline constexpr std::string_view export_folder_prefix = ".kesmo-export-";

// A new ".kesmo-export-" folder with 6 random letters or digits in the
// parent, after removing the ".kesmo-export-" folders there (not links, not
// files) last changed more than a day before `now`. Fails with the system's
// error of creating it.
[[nodiscard]] Result<std::filesystem::path>
create_export_temp_folder(project::FileSystem& files, const std::filesystem::path& parent,
                          std::chrono::system_clock::time_point now);

// Renames the finished folder to the destination; fails, leaving both as
// they are, when anything is there ("Choose a new output folder" when the
// destination is found before the move).
[[nodiscard]] Result<void> move_export_into_place(project::FileSystem& files,
                                                  const std::filesystem::path& export_folder,
                                                  const std::filesystem::path& destination);

// A file of a finished output: its path below the folder ("/" between the
// parts) and its size.
struct OutputFile {
    std::string path;
    std::uint64_t bytes = 0;

    friend bool operator==(const OutputFile&, const OutputFile&) = default;
};

// Every file below the folder, sorted by the bytes of its path, without the
// file manager's ".DS_Store" and "._" files. Fails with the system's error,
// its path in front.
[[nodiscard]] Result<std::vector<OutputFile>>
check_output_folder(const std::filesystem::path& folder);

// Appends what the target's platform refuses in the finished package: its
// ZIP size, total size, file count, file names and types, and storage use
// in scripts and pages.
void check_ad_package(HtmlTarget target, const std::filesystem::path& folder,
                      const std::vector<OutputFile>& files, std::uint64_t zip_bytes,
                      std::vector<CheckFinding>& checks);

} // namespace kesmo::html_export
