#pragma once

// The backup of an open loose project with unsaved changes: the ".kesmobak"
// file beside it (the manifest with its recovery record) and the resource
// files that backed-up manifest needs, which are added to the resource
// folder without touching a file already there.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::project {

// Every file operation below goes through `files`. The backup operations
// (back_up_project, clear_recovery_data, the preloader's) change their files
// together through the project's recovery journal: after a failure, or a
// crash once the project is locked again, their files are all as before or
// all as after.

// Writes the project's files not on disk yet (`renamed_files`) into the
// resource folder of the project file at `path`, creating the folder. A
// name already taken by a file with the same bytes is accepted as it is.
// The result is the names created, in order. Fails with "Redirected project
// resource directory" (a link on the way to the folder), "An existing
// project resource has the same filename" (other bytes, or a link), or the
// system's error; files created before a failure stay.
[[nodiscard]] Result<std::vector<std::string>>
write_pending_resource_files(const ProjectState& project, const std::filesystem::path& path,
                             FileSystem& files = system_file_system());

// Removes the recovery copies that the old backup text introduced and that
// neither the saved text nor the new backup text refers to (names compared
// without regard to ASCII case), and only while they still hold what the
// old backup put there. Gives up silently on anything it cannot read.
void remove_stale_recovery_copies(const std::filesystem::path& path, std::string_view saved_text,
                                  const std::optional<std::string>& new_backup,
                                  std::string_view old_backup,
                                  FileSystem& files = system_file_system());

// Writes the backup of `project`, the unsaved state of the project the
// state opened (whose saved text is `saved_text`), when it differs from the
// saved text and from the recorded backup; clears the recovery data when
// nothing is unsaved after all; then the custom preloader's backup
// (save_with_preloader_recovery), all in one step. Fails with the
// changed-on-disk messages, the writers' errors, or those of
// write_pending_resource_files; the previous backup and files then stay.
[[nodiscard]] Result<void> back_up_project(ProjectFileState& state, std::string_view saved_text,
                                           const Project& project,
                                           FileSystem& files = system_file_system());

// Removes the backup and the resource files backups created that the saved
// manifest does not use, with the preloader's backup when this project
// sealed it. Fails with "Recovery file changed on disk: <path>" or the
// error of moving the backup away, removing nothing.
[[nodiscard]] Result<void> clear_recovery_data(ProjectFileState& state,
                                               FileSystem& files = system_file_system());

// clear_recovery_data when a backup is recorded, after checking that the
// project file still holds `saved_text`.
[[nodiscard]] Result<void> clear_recovery_if_recorded(ProjectFileState& state,
                                                      std::string_view saved_text,
                                                      FileSystem& files = system_file_system());

// The custom preloader's document: "preloader/preloader.kesmo" in the
// resource folder. Fails with "Missing project filename".
[[nodiscard]] Result<std::filesystem::path>
preloader_document_path(const std::filesystem::path& project_path);

// Writes the backup of the custom preloader beside its document when the
// project holds unsaved changes of it (sealed for this project, its new
// files in the preloader's own resource folder), else removes this
// project's preloader backup. A preloader on disk that is not the one the
// project last saved, or a backup another project sealed, is left alone.
[[nodiscard]] Result<void> save_with_preloader_recovery(const std::filesystem::path& project_path,
                                                        const Project& project,
                                                        FileSystem& files = system_file_system());

// Removes the preloader backup when this project sealed it.
[[nodiscard]] Result<void> remove_preloader_recovery(const std::filesystem::path& project_path,
                                                     FileSystem& files = system_file_system());

} // namespace kesmo::project
