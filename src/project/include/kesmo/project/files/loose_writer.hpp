#pragma once

// Saving a project as a new loose project: the manifest file at the
// destination and the resource folder beside it (Show.kesmo and Show_res).

#include <filesystem>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/files/file_system.hpp>
#include <kesmo/project/files/resource_copy.hpp>

namespace kesmo::project {

// Writes the project's live manifest text at `destination`, which must not
// exist, and copies the files of every resource of the document (those of
// deleted resources too) into the resource folder, reading them from the
// project's memory first and then from the container at `source_path`.
//
// The manifest goes to a synced temporary file first and is moved onto its
// name last, so a manifest at the destination always comes with its
// complete resource folder. When the resource folder exists already, the
// project is written into a staging folder and published into it (files of
// the same name replaced, others kept) with rollback; otherwise the folder
// is created and filled directly, and removed again when the save fails.
//
// The progress callback sees the manifest's length, the size of every chunk
// written (at most 65,536 bytes), then 0; a false answer ends the save with
// "Canceled" (interrupted). Fails with "Choose a new project name" (already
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
