#pragma once

// Where a resource's file is and the stamp that tells whether its stored
// copy changed on disk.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// Where a live resource's file is: its name (the given one, which must be
// the entry's file or one of its `fileNames`, or the entry's file), and
// whether the project holds it unsaved.
struct ResourceFileLocation {
    std::string file_name;
    std::filesystem::path project_path;
    bool unsaved = false;
};

// Fails with the manifest's errors, "Missing resource table", "Resource not
// found", "The resource has an external URL", "Unknown resource file" or
// "Invalid project resource filename".
[[nodiscard]] Result<ResourceFileLocation>
resource_file_path(const ProjectState& project, const std::filesystem::path& project_path,
                   std::int64_t resource_id,
                   std::optional<std::string_view> file_name = std::nullopt);

// The stamp that says whether a stored resource file changed: for a loose
// project the file in its resource folder, with its size and modification
// time; for a package the package path joined with the name, with the
// package's size and time.
struct FileStamp {
    std::string path;
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Fails with "Invalid project resource filename", "Missing project
// filename", the system's error (a missing file: not found) or "invalid
// timestamp" for a time before 1970.
[[nodiscard]] Result<FileStamp> resource_file_stamp(const std::filesystem::path& project_path,
                                                    std::string_view file_name);

} // namespace kesmo::project
