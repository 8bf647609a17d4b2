/*
 * Guards a loose project file with an flock taken in a private per-user folder, and compares what
 * is on disk with what was read earlier. The lock file is named after a hash of the canonical
 * path, so spellings that resolve to the same file meet at the same lock. The fullest route
 * resolves the path, locks, settles an interrupted save, and then reads the project and its backup
 * into a ProjectFileState. Later checks reread both files against that state, since flock does not
 * stop a program that ignores it.
 */
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/storage/digest.hpp>
#include <kesmo/project/storage/recovery_journal.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>
#include <kesmo/userdirs/private_files.hpp>
#include <kesmo/userdirs/userdirs.hpp>

#include "storage/io_error.hpp"

namespace kesmo::project {

namespace {

namespace fs = std::filesystem;

// fs::canonical follows links and needs the path to exist, so a missing file is an error here. The
// error carries the path as the caller spelled it.
Result<fs::path> canonical_path(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error)
        return fail(at_path(system_error(error), path));
    return canonical;
}

bool has_journal(const fs::path& path) {
    struct stat info {};
    return ::lstat(recovery_journal_folder(path).c_str(), &info) == 0;
}

// A save killed between setting the old project file aside and moving the
// new one in leaves no file: its folder is resolved instead, so that the
// save can be settled.
Result<fs::path> canonical_project_file(const fs::path& path) {
    Result<fs::path> canonical = canonical_path(path);
    if (!canonical && canonical.error().kind == ErrorKind::not_found) {
        struct stat info {};
        // The folder stands in only if the name itself is absent and a journal exists. lstat finds
        // a dangling link, so such a link keeps the first error, as does a failure other than
        // ENOENT.
        if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT && has_journal(path)) {
            canonical = canonical_path(folder_of(path));
            if (canonical)
                *canonical /= path.filename();
        }
    }
    return canonical;
}

// A folder that only this user can change, reached without a link.
Result<void> check_private_folder(const fs::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return fail(at_path(system_error(errno), folder));
    // lstat does not follow a link, so a link to a folder fails S_ISDIR. The mask 022 is write
    // access for group and others: mode 0755 passes, 0775 is refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
        return fail("Unsafe lock folder " + folder.string());
    return {};
}

bool has_extension(const fs::path& path, std::string_view extension) {
    const std::string found = path.extension().string();
    // The extension comes with its dot: "a.KESMO" gives ".KESMO", which matches "kesmo". A name
    // without one gives an empty string, on which substr(1) would throw, so the dot is tested
    // first.
    return found.starts_with('.') &&
           text::equals_ignoring_ascii_case(std::string_view(found).substr(1), extension);
}

} // namespace

fs::path backup_file_path(const fs::path& project) {
    fs::path backup = project;
    backup.replace_extension(".kesmobak");
    return backup;
}

Result<fs::path> project_lock_folder() {
    fs::path base;
    if (std::optional<fs::path> runtime = userdirs::private_runtime_folder())
        base = std::move(*runtime);
    else
        base = KESMO_TRY(userdirs::cache_folder());
    const fs::path application = base / "com.brenx.kesmo";
    const fs::path locks = application / "locks";
    KESMO_TRY(userdirs::create_private_folders(locks));
    KESMO_TRY(check_private_folder(application));
    KESMO_TRY(check_private_folder(locks));
    return locks;
}

Result<ProjectLock> ProjectLock::acquire(const fs::path& path) {
    return lock_canonical(KESMO_TRY(canonical_path(path)));
}

// The path must already be canonical, as nothing resolves it here. Two spellings of one file would
// otherwise take two different locks.
Result<ProjectLock> ProjectLock::lock_canonical(fs::path canonical) {
    const fs::path folder = KESMO_TRY(project_lock_folder());
    // The digest turns a path of any length, slashes included, into one plain file name. Locking a
    // separate file also keeps the lock valid when a save puts a new file in the project's place.
    const fs::path lock_file = folder / sha256_hex(canonical.native());
    int fd;
    // O_CLOEXEC keeps a program started by exec from holding the lock open, and O_NOFOLLOW refuses
    // a link as the lock file. The file stays behind after release: deleting it could let two
    // processes lock different files under one name.
    do
        fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(at_path(system_error(errno), lock_file));
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Read errno before close, which may change it.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return fail("Cannot lock " + canonical.string() +
                    ". Another editor may have this project open: lock acquisition failed " +
                    (held ? "because the operation would block" : "due to I/O error"));
    }
    return ProjectLock(std::move(canonical), fd);
}

// A descriptor of -1 marks a lock that was moved from, so one object alone closes it.
ProjectLock::ProjectLock(ProjectLock&& other) noexcept
    : m_path(std::move(other.m_path)), m_descriptor(std::exchange(other.m_descriptor, -1)) {}

ProjectLock& ProjectLock::operator=(ProjectLock&& other) noexcept {
    // Without this test, a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_path = std::move(other.m_path);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

ProjectLock::~ProjectLock() {
    // Closing the descriptor ends the lock.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

Error project_changed_on_disk() {
    return Error("The project has changed on disk. Use Save As to keep your changes.");
}

Result<ProjectLock> lock_and_check_project(const fs::path& path, std::string_view expected) {
    ProjectLock lock = KESMO_TRY(ProjectLock::acquire(path));
    const std::string bytes = KESMO_TRY(read_whole_file(lock.path()));
    if (bytes != expected)
        return fail(project_changed_on_disk());
    return lock;
}

Result<void> finish_interrupted_save(const fs::path& path, FileSystem& files) {
    if (!has_journal(path))
        return {};
    const fs::path canonical = KESMO_TRY(canonical_project_file(path));
    Result<ProjectLock> lock = ProjectLock::lock_canonical(canonical);
    if (!lock) {
        // Its owner settles it; a file that is there is there.
        struct stat info {};
        // This is reached after any lock failure, not just a held lock. stat follows links, so a
        // dangling link counts as missing and the lock error is returned.
        if (::stat(path.c_str(), &info) == 0)
            return {};
        return fail(std::move(lock).error());
    }
    return recover_interrupted_save(lock->path(), files);
}

Result<bool> project_file_exists(const fs::path& path, FileSystem& files) {
    // This comes before the test, or a project set aside by an interrupted save would be reported
    // as missing.
    KESMO_TRY(finish_interrupted_save(path, files));
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return true;
    // ENOTDIR means that a parent in the path is not a folder, so no file can be there. Other
    // errors, such as a denied folder, leave the answer open and are returned.
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    return fail(at_path(system_error(errno), path));
}

Result<ProjectFileState> lock_loose_project(const fs::path& path, FileSystem& files) {
    if (!has_extension(path, "kesmo"))
        return fail("Expected a loose .kesmo project file");
    ProjectLock lock =
        KESMO_TRY(ProjectLock::lock_canonical(KESMO_TRY(canonical_project_file(path))));
    fs::path project = lock.path();
    // What an interrupted save left is settled before the saved bytes are
    // read, so that they are the old project's or the new one's.
    KESMO_TRY(recover_interrupted_save(project, files));
    std::string saved = KESMO_TRY(read_whole_file(project));
    fs::path backup = backup_file_path(project);
    std::optional<std::string> recorded = KESMO_TRY(read_if_exists(backup));
    // The state carries the lock, so the project stays locked for as long as the state lives.
    return ProjectFileState{std::move(lock),   std::move(project),  std::move(saved),
                            std::move(backup), std::move(recorded), {}};
}

Result<void> check_project_unchanged(const ProjectFileState& state,
                                     std::string_view expected_text) {
    // Bytes that are not valid UTF-8 compare as empty text, so only an empty expected_text matches
    // them.
    const std::string_view saved_text =
        text::is_valid_utf8(state.saved) ? std::string_view(state.saved) : std::string_view();
    if (saved_text != expected_text)
        return fail(project_changed_on_disk());
    const std::string bytes = KESMO_TRY(read_whole_file(state.project_path));
    if (bytes != state.saved)
        return fail(project_changed_on_disk());
    return {};
}

Result<void> check_recovery_unchanged(const ProjectFileState& state) {
    const std::optional<std::string> backup = KESMO_TRY(read_if_exists(state.backup_path));
    // Comparing optionals also catches a backup that has appeared or vanished, and tells an empty
    // file from none.
    if (backup != state.recorded_backup)
        return fail("Recovery file changed on disk: " + state.backup_path.string());
    return {};
}

// Each part is hashed alone and its fixed-size digest fed to the outer hash, so the parts cannot
// run together: "ab" then "c" differs from "a" then "bc". No backup feeds two digests and an empty
// backup three, so those tokens differ too.
std::string project_state_token(const fs::path& project_path, std::string_view manifest,
                                const std::optional<std::string>& backup) {
    Sha256 token;
    auto feed = [&](std::string_view bytes) {
        const Sha256Digest digest = sha256_digest(bytes);
        token.update(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
    };
    feed(project_path.native());
    feed(manifest);
    if (backup)
        feed(*backup);
    return token.hex_digest();
}

std::string project_state_token(const ProjectFileState& state) {
    return project_state_token(state.project_path, state.saved, state.recorded_backup);
}

// It must use the canonical path and the same parts as the state's token, or the two could never
// match.
Result<std::string> disk_state_token(const fs::path& path) {
    const fs::path project = KESMO_TRY(canonical_path(path));
    const std::string manifest = KESMO_TRY(read_whole_file(project));
    const std::optional<std::string> backup = KESMO_TRY(read_if_exists(backup_file_path(project)));
    return project_state_token(project, manifest, backup);
}

Result<void> check_saved_manifest_unchanged(const ProjectFileState& state, std::string_view token) {
    if (project_state_token(state) != token)
        return fail(project_changed_on_disk());
    return {};
}

} // namespace kesmo::project
