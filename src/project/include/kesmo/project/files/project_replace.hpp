#pragma once

// Replacing the files of an open loose project: saving it over its own
// files, or overwriting it with a new, empty project. What is moved out of
// the way waits in the project's recovery journal until the new files are
// in place, so a failure, or a crash, leaves the previous files where they
// were, or the message says where they are.

#include <filesystem>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/files/resource_copy.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::project {

// Saves `project` (opened from `source_path`, whose resource files it
// copies) over the files `state` opened: staged beside them, checked against
// the disk again, then published with the previous resource folder and
// backup set aside. On success the state's saved bytes are the new manifest,
// it records no backup and its created set is empty. Fails with the
// changed-on-disk messages, "Missing project folder", "Missing project
// name", the interrupted error when `progress` answers false, "Recovery file
// changed on disk" when the backup changes meanwhile, "Unable to overwrite
// an existing project." when the resource folder is a file or a link, or
// the errors of staging and publication, with ". Rollback failed: " or
// ". Could not restore " and where the previous files are when they could
// not be put back. The state changes only on success.
[[nodiscard]] Result<void> replace_project_files(ProjectFileState& state, const Project& project,
                                                 const std::filesystem::path& source_path,
                                                 const WriteProgress& progress = {},
                                                 FileSystem& files = system_file_system());

// Overwrites the project `state` opened with the manifest `text` and an
// empty resource folder, when the disk is still what `token` describes.
// Gives the project parsed from the text. Fails as replace_project_files
// does, with the reader's error, or, when something took the place of what
// was moved aside, with ". Rollback failed: Destination occupied during
// rollback. Original files: " and the folder that holds them.
[[nodiscard]] Result<Project> overwrite_project_files(ProjectFileState& state,
                                                      std::string_view text, std::string_view token,
                                                      FileSystem& files = system_file_system());

} // namespace kesmo::project
