#pragma once

// Moving a prepared tree of files into a folder all or nothing, so that a
// save into an existing resource folder never leaves half of it replaced.
// Replaced files wait in a backup folder and every step is journalled, so a
// failure can be walked back newest first. Into a project (a manifest is
// named) the journal is the project's recovery journal, on disk before the
// first move, so that a crash is walked back too; every move's folders are
// synced before the manifest moves and before the publication reports.

#include <filesystem>
#include <optional>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::project {

class RecoveryJournal;

// Moves every directory and regular file below `staging_root` to the same
// relative path below `destination_root` (an existing folder, resolved once
// to its canonical path). Existing directories are merged into; existing
// regular files are replaced only with Replace::Allow. The staged file equal
// to `manifest_name` (a relative path) is moved last, and the publication
// runs in the recovery journal of that project file: the backup folder is
// made in the journal's folder, and a journal already there fails the
// publication with the message of an interrupted save. Without a manifest
// name the backup folder is made inside the destination.
//
// Fails, with the destination unchanged, with the error of resolving the
// destination or walking the staging tree, "Unsupported staged file type"
// (a link, device, socket or pipe in the staging tree), "Cannot replace
// <path>" (already exists) for an existing entry reached through a link, of
// the wrong type, or a file while replacing is refused, or the error of
// creating the backup folder. Fails, with the destination rolled back, with
// "Destination changed during publication" or the error of a create or move.
// When the rollback itself fails ("Destination occupied during rollback", or
// a failed removal or move), the error is "<error>. Rollback failed: <rollback
// error>. Original files: <backup folder>" and the backup folder is kept.
[[nodiscard]] Result<void>
publish_staged_files(const std::filesystem::path& staging_root,
                     const std::filesystem::path& destination_root, Replace replace,
                     const std::optional<std::filesystem::path>& manifest_name = std::nullopt,
                     FileSystem& files = system_file_system());

// The same inside an operation's recovery journal (whose project file the
// destination holds): the moves are written down in it, and the commit and
// the journal's removal are the operation's.
[[nodiscard]] Result<void>
publish_staged_files(const std::filesystem::path& staging_root,
                     const std::filesystem::path& destination_root, Replace replace,
                     const std::optional<std::filesystem::path>& manifest_name,
                     RecoveryJournal& journal);

// Appends the directories and regular files below staging_root/relative
// (relative paths, each directory before what it holds, in the order the
// file system lists them). Fails with "Unsupported staged file type" for any
// other entry (links are not followed), or the system's error.
[[nodiscard]] Result<void> collect_staged_files(const std::filesystem::path& staging_root,
                                                const std::filesystem::path& relative,
                                                std::vector<std::filesystem::path>& directories,
                                                std::vector<std::filesystem::path>& files);

// Whether the path leads somewhere other than it says: it differs from its
// canonical form and holds "." or "..", or a symbolic link sits on it or an
// ancestor (links are not followed). Fails if resolving the path, or
// looking at an ancestor, fails.
[[nodiscard]] Result<bool> is_reached_through_link(const std::filesystem::path& path);

} // namespace kesmo::project
