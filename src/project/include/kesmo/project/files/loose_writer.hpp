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
// then from the container at `source_path`. The whole project is written
// into a staging folder inside the project's recovery journal first, then
// published from there with the manifest last, so that a manifest on disk
// always has its whole folder, and a save that fails, or is cut off at any
// step, leaves nothing of itself beside the destination once the journal is
// settled (finish_interrupted_save, at the next look at the path). Into a
// resource folder that exists already, the files of the same name are
// replaced and the others stay.
//
// Progress: the manifest's length, each chunk written (at most 65,536
// bytes), then 0; a false answer cancels with "Canceled" (interrupted).
// Fails with "Choose a new project name" (already exists) when something is
// at the destination, "Missing project filename", the system's error for an
// existing file (already exists) when the resource folder's path is taken by
// a file or a link, the error of resolving the destination's folder, the
// interrupted-save message when a journal of that path is there already,
// the errors of the copy plan and of publication.
[[nodiscard]] Result<void> write_loose_project(const ProjectState& project,
                                               const std::filesystem::path& source_path,
                                               const std::filesystem::path& destination,
                                               const WriteProgress& progress = {},
                                               FileSystem& files = system_file_system());

// The same files written directly at `destination`, in a folder of the
// caller's own that nobody else looks at (a staging folder, a private
// temporary folder): the resource folder is created and filled, the manifest
// written to a temporary file and moved onto its name last. Progress as
// above. Fails as write_loose_project does (the resource folder's path taken
// fails when creating it); everything it created is removed again, and when
// that undo can't remove something, the message goes on with ". Could not
// remove " and "<path>: <error>" notes joined by "; ".
[[nodiscard]] Result<void> stage_loose_project(const ProjectState& project,
                                               const std::filesystem::path& source_path,
                                               const std::filesystem::path& destination,
                                               const WriteProgress& progress = {},
                                               FileSystem& files = system_file_system());

} // namespace kesmo::project
