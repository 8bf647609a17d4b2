#pragma once

// One owner per open loose project, and the checks that what is on disk is
// still what the owner last read or wrote before anything is written.
//
// Ownership is an exclusive flock(2) on a lock file named after the
// project's canonical path, in a private folder of the user (the runtime
// folder when it is the user's own, else the cache folder). The lock belongs
// to the open descriptor: a second lock of the same project fails in this
// process too, and a holder that dies, however it dies, frees it at once.
// Lock files are never deleted; they only carry the lock. Two users do not
// exclude each other: each has their own lock folder.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::project {

// The project's backup beside it: the extension replaced by "kesmobak".
[[nodiscard]] std::filesystem::path backup_file_path(const std::filesystem::path& project);

// The folder of the lock files, created 0700 with its missing parents. Fails
// with "Unsafe lock folder <path>" when it, or the application's folder that
// holds it, is a link, another user's or writable by group or others; or
// with the error of creating it.
[[nodiscard]] Result<std::filesystem::path> project_lock_folder();

// The exclusive lock on a file's lock file, held until this is dropped.
class ProjectLock {
public:
    // Locks the file at `path` (resolved to its canonical form first; the
    // system's error when it does not resolve). Fails with "Cannot lock
    // <canonical path>. Another editor may have this project open: lock
    // acquisition failed because the operation would block" while another
    // holds it ("... due to I/O error" for any other failure of the lock),
    // or with the error of the lock folder or of opening the lock file.
    [[nodiscard]] static Result<ProjectLock> acquire(const std::filesystem::path& path);

    ProjectLock(ProjectLock&& other) noexcept;
    ProjectLock& operator=(ProjectLock&& other) noexcept;
    ~ProjectLock();

    // The canonical path of the locked file.
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    friend Result<struct ProjectFileState> lock_loose_project(const std::filesystem::path&,
                                                              FileSystem&);
    friend Result<void> finish_interrupted_save(const std::filesystem::path&, FileSystem&);
    [[nodiscard]] static Result<ProjectLock> lock_canonical(std::filesystem::path canonical);
    ProjectLock(std::filesystem::path path, int descriptor)
        : m_path(std::move(path)), m_descriptor(descriptor) {}

    std::filesystem::path m_path;
    int m_descriptor = -1;
};

// The message of a project whose file is not what its owner expects.
[[nodiscard]] Error project_changed_on_disk();

// Locks the file and checks that it holds `expected` ("The project has
// changed on disk. Use Save As to keep your changes." otherwise, or the read
// error); the lock is released when this fails.
[[nodiscard]] Result<ProjectLock> lock_and_check_project(const std::filesystem::path& path,
                                                         std::string_view expected);

// An opened loose project: its lock, the manifest bytes as last read or
// written, and its backup as last read or written.
struct ProjectFileState {
    ProjectLock lock;
    std::filesystem::path project_path; // canonical
    std::string saved;
    std::filesystem::path backup_path;
    std::optional<std::string> recorded_backup;
    // Resource files that backups created and no save has accounted for yet.
    std::set<std::string> created;
};

// Every look at a project path, to open it or to see whether a project is
// there, comes here first: when the recovery journal of a save that was cut
// off is beside `path`, the project is locked, the save finished or undone
// as its record says, and the lock released. Without a journal nothing is
// locked or changed. A journal whose project another editor holds is its
// owner's: nothing is done, or, when no file is at the path, this fails with
// the lock message. Fails with the interrupted-save message when the save
// cannot be completed, or the lock folder's error.
[[nodiscard]] Result<void> finish_interrupted_save(const std::filesystem::path& path,
                                                   FileSystem& files = system_file_system());

// Whether a file is at `path` (links followed) once finish_interrupted_save
// is done; its errors, or the system's error of looking.
[[nodiscard]] Result<bool> project_file_exists(const std::filesystem::path& path,
                                               FileSystem& files = system_file_system());

// Opens a loose project for an owner: checks the extension ("kesmo" in any
// letter case, else "Expected a loose .kesmo project file"), locks it,
// finishes or undoes a save that was interrupted (its message when that
// cannot be done), then reads the project file and the backup (none when
// there is none). Errors after the lock release it.
[[nodiscard]] Result<ProjectFileState> lock_loose_project(const std::filesystem::path& path,
                                                          FileSystem& files = system_file_system());

// The project file still holds the saved bytes, and these, as text (bytes
// that are not UTF-8 count as the empty text), are the expected text: the
// changed-on-disk message otherwise, or the read error.
[[nodiscard]] Result<void> check_project_unchanged(const ProjectFileState& state,
                                                   std::string_view expected_text);

// The backup is there exactly when one is recorded, with the recorded bytes:
// "Recovery file changed on disk: <backup path>" otherwise, or the read
// error.
[[nodiscard]] Result<void> check_recovery_unchanged(const ProjectFileState& state);

// 64 lower-case hex digits: SHA-256 of the SHA-256 digests of the path's
// bytes, the manifest and, when there is one, the backup.
[[nodiscard]] std::string project_state_token(const std::filesystem::path& project_path,
                                              std::string_view manifest,
                                              const std::optional<std::string>& backup);
[[nodiscard]] std::string project_state_token(const ProjectFileState& state);

// The token of the project on disk at `path` (canonical path, the file's
// bytes, the backup's when it exists); errors of resolving and reading.
[[nodiscard]] Result<std::string> disk_state_token(const std::filesystem::path& path);

// The state's token is `token`: the changed-on-disk message otherwise.
[[nodiscard]] Result<void> check_saved_manifest_unchanged(const ProjectFileState& state,
                                                          std::string_view token);

} // namespace kesmo::project
