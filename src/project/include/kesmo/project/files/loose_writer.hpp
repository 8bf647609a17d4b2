#pragma once

// Saving as a new loose project (Show.kesmo beside its Show_res folder).

#include <filesystem>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/files/resource_copy.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::project {

// Writes the live manifest at `destination` (which must not exist) and the
// files of every resource into the folder beside it, from memory first and
// then from the container at `source_path`. The manifest lands last, so a
// manifest on disk always has its whole folder; a folder that exists already
// is filled through a staging folder with rollback, a new one is removed
// again when the save fails.
//
// Progress: the manifest's length, each chunk written (at most 65,536
// bytes), then 0; a false answer cancels with "Canceled" (interrupted).
// Fails with "Choose a new project name" (already
// exists) when something is at the destination, "Missing project filename",
// the system's error when the resource folder's path is taken by a file or a
// linked folder, the errors of the copy plan and of publication; when the
// undo of a failed save can't remove what it created, the message goes on
// with ". Could not remove " and "<path>: <error>" notes joined by "; ".
[[nodiscard]] Result<void> write_loose_project(const ProjectState& project,
                                               const std::filesystem::path& source_path,
                                               const std::filesystem::path& destination,
                                               const WriteProgress& progress = {},
                                               FileSystem& files = system_file_system());

} // namespace kesmo::project
