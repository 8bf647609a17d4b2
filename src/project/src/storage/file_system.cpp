/*
 * Carries out file operations through Linux system calls and returns failures as error values
 * built from errno. Each SystemFileSystem operation first reports a step to its StepSeam, which
 * can log it or end the process there, and then makes the call. The free functions below it read
 * files directly, without steps, while remove_tree deletes through the FileSystem it is given, so
 * its deletions can be counted.
 */
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/project/storage/exclusive_rename.hpp>
#include <kesmo/project/storage/file_system.hpp>

#include "storage/io_error.hpp"

namespace kesmo::project {

namespace {

namespace fs = std::filesystem;

// Reads errno, so nothing that could change it may run between the system call and this one.
Result<void> checked(int answer) {
    if (answer != 0)
        return fail(system_error(errno));
    return {};
}

} // namespace

// Renames without replacing an existing `to`, for when the kernel or file system cannot do that in
// one call. A taken name gives EEXIST.
Result<void> rename_examining_first(const fs::path& from, const fs::path& to) {
    struct stat info {};
    // lstat does not follow links, so even a dangling link at `to` counts as a taken name.
    if (::lstat(to.c_str(), &info) == 0)
        return fail(system_error(EEXIST));
    // ENOENT alone shows that the name is free; after another failure, such as EACCES, nothing is
    // known about it.
    if (errno != ENOENT)
        return fail(system_error(errno));
    // Refills `info` with the source's type. A missing source also fails here, before a folder is
    // made at `to`.
    if (::lstat(from.c_str(), &info) != 0)
        return fail(system_error(errno));
    if (!S_ISDIR(info.st_mode))
        return checked(::rename(from.c_str(), to.c_str()));
    // A folder renamed onto an empty folder replaces it, so one made since
    // the check would be lost: take the name first, then move onto our own.
    if (::mkdir(to.c_str(), 0700) != 0)
        return fail(system_error(errno));
    // Succeeds over the folder just made because that one is empty. The moved folder keeps its own
    // mode, not the 0700 above.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // Saved before rmdir, which may overwrite errno. Removing the placeholder frees the name
        // again.
        const int code = errno;
        ::rmdir(to.c_str());
        return fail(system_error(code));
    }
    return {};
}

namespace {

// Test seams, off unless set, for crash tests: every step on a path under
// KESMO_TEST_KILL_UNDER is counted (and logged to KESMO_TEST_FILE_STEPS),
// and KESMO_TEST_KILL_AT_STEP=<n> ends the process with SIGKILL just before
// the n-th.
class StepSeam {
public:
    StepSeam() {
        const char* under = std::getenv("KESMO_TEST_KILL_UNDER");
        if (!under || !*under)
            return;
        std::error_code error;
        m_under = fs::weakly_canonical(under, error).lexically_normal().string();
        if (error || m_under.empty())
            return;
        // The closing slash makes the prefix test stop at a whole name: "/tmp/a/" covers
        // "/tmp/a/x" but neither "/tmp/ab/x" nor "/tmp/a" itself.
        if (m_under.back() != '/')
            m_under.push_back('/');
        if (const char* steps = std::getenv("KESMO_TEST_FILE_STEPS"); steps && *steps)
            m_log = ::open(steps, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (const char* at = std::getenv("KESMO_TEST_KILL_AT_STEP"); at && *at)
            m_kill_at = std::strtoull(at, nullptr, 10);
        // Set last, so the early returns above leave the seam off.
        m_on = true;
    }

    [[nodiscard]] bool covers(const fs::path& path) const {
        if (!m_on)
            return false;
        std::error_code error;
        const fs::path absolute = fs::absolute(path, error).lexically_normal();
        return !error && absolute.string().starts_with(m_under);
    }

    void step(std::string_view operation, const fs::path& path) {
        if (covers(path))
            count(operation, path.string());
    }
    // For operations that know just the descriptor: the path comes from the map that `opened`
    // fills. A descriptor missing there is not counted.
    void step(std::string_view operation, int file) {
        if (!m_on)
            return;
        std::string path;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_files.find(file);
            if (it == m_files.end())
                return;
            // Copied so that the lock can be released first: count takes the same mutex, which is
            // not recursive, and would deadlock.
            path = it->second;
        }
        count(operation, path);
    }
    void opened(int file, const fs::path& path) {
        if (!covers(path))
            return;
        std::lock_guard lock(m_mutex);
        m_files.insert_or_assign(file, path.string());
    }
    void closed(int file) {
        if (!m_on)
            return;
        std::lock_guard lock(m_mutex);
        m_files.erase(file);
    }

private:
    void count(std::string_view operation, const std::string& path) {
        std::uint64_t n = 0;
        {
            std::lock_guard lock(m_mutex);
            n = ++m_steps;
        }
        // Logged before the kill, so the log's last line can name the step that was about to run.
        // Each line goes out in one write to a file opened for appending.
        if (m_log >= 0) {
            const std::string line =
                std::to_string(n) + " " + std::string(operation) + " " + path + "\n";
            (void)!::write(m_log, line.data(), line.size());
        }
        // Counting starts at 1, so the default m_kill_at of 0 never matches. With 3, two steps run
        // and the third does not.
        if (n == m_kill_at)
            ::kill(::getpid(), SIGKILL);
    }

    bool m_on = false;
    std::string m_under;
    int m_log = -1;
    std::uint64_t m_kill_at = 0;
    std::mutex m_mutex;
    std::uint64_t m_steps = 0;
    std::map<int, std::string> m_files;
};

class SystemFileSystem final : public FileSystem {
public:
    Result<int> create_file(const fs::path& path, unsigned mode) override {
        // Counted before the call, as in the methods below, so a kill here leaves the operation
        // undone.
        m_seam.step("create", path);
        int fd;
        do
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                        static_cast<mode_t>(mode));
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return fail(system_error(errno));
        // Recorded only after a successful open, so that later steps on this descriptor can be
        // traced to its path.
        m_seam.opened(fd, path);
        return fd;
    }

    Result<void> write_at(int file, std::uint64_t offset, std::string_view bytes) override {
        m_seam.step("write", file);
        // pwrite may write less than asked. If 4 of 10 bytes go to offset 100, the next round
        // writes the other 6 at 104. Empty input counts as a step but writes nothing.
        while (!bytes.empty()) {
            ssize_t wrote = ::pwrite(file, bytes.data(), bytes.size(), static_cast<off_t>(offset));
            if (wrote < 0) {
                if (errno == EINTR)
                    continue;
                return fail(system_error(errno));
            }
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
            offset += static_cast<std::uint64_t>(wrote);
        }
        return {};
    }

    Result<void> set_mode(int file, unsigned mode) override {
        m_seam.step("mode", file);
        return checked(::fchmod(file, static_cast<mode_t>(mode)));
    }

    // On Linux fsync also flushes the device's write cache.
    Result<void> sync(int file) override {
        m_seam.step("sync", file);
        int answer;
        do
            answer = ::fsync(file);
        while (answer != 0 && errno == EINTR);
        return checked(answer);
    }

    // Linux releases the descriptor even when close reports an error, so
    // it is never retried.
    Result<void> close(int file) override {
        m_seam.step("close", file);
        // Forgotten before the real close: once closed, the number may be given to another
        // thread's new file, whose entry would then be erased instead.
        m_seam.closed(file);
        return checked(::close(file));
    }

    Result<void> rename(const fs::path& from, const fs::path& to, Replace replace) override {
        // One rename is one step even when both paths are covered. The source stands in when the
        // target lies outside the watched folder.
        m_seam.step("rename", m_seam.covers(to) ? to : from);
        if (replace == Replace::Allow)
            return checked(::rename(from.c_str(), to.c_str()));
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return {};
        // These codes can mean that the kernel or file system lacks RENAME_NOREPLACE, so the
        // slower way is tried. Others, such as EEXIST, are the answer itself.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return fail(system_error(errno));
        return rename_examining_first(from, to);
    }

    Result<void> remove_file(const fs::path& path) override {
        m_seam.step("remove", path);
        return checked(::unlink(path.c_str()));
    }

    Result<void> make_directory(const fs::path& path, unsigned mode) override {
        m_seam.step("mkdir", path);
        return checked(::mkdir(path.c_str(), static_cast<mode_t>(mode)));
    }

    Result<void> remove_directory(const fs::path& path) override {
        m_seam.step("rmdir", path);
        return checked(::rmdir(path.c_str()));
    }

    // Syncing a folder makes the names created, renamed or removed in it durable, which syncing a
    // file alone does not promise. O_NOFOLLOW refuses a link as the last part of the path.
    Result<void> sync_directory(const fs::path& path) override {
        m_seam.step("syncdir", path);
        int fd;
        do
            fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return fail(system_error(errno));
        int answer;
        do
            answer = ::fsync(fd);
        while (answer != 0 && errno == EINTR);
        // close may change errno, so it is saved first; the value matters only when fsync failed.
        const int code = errno;
        ::close(fd);
        if (answer != 0)
            return fail(system_error(code));
        return {};
    }

private:
    StepSeam m_seam;
};

} // namespace

FileSystem& system_file_system() {
    // Built on first use, which is also when the seam reads its environment variables; later
    // changes to them have no effect.
    static SystemFileSystem files;
    return files;
}

// A bare name such as "a.json" has an empty parent, which system calls would not accept as the
// current folder, hence ".".
fs::path folder_of(const fs::path& path) {
    fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Only the message changes; the kind stays, which read_if_exists relies on to recognise a missing
// file.
Error at_path(Error error, const fs::path& path) {
    error.message = path.string() + ": " + error.message;
    return error;
}

// Hands the file to `sink` in pieces of at most 64 KiB. A piece is valid only during its call,
// since the next read reuses the buffer. An empty file never reaches the sink, and a sink's error
// stops the reading and is returned without the path added.
Result<void> stream_whole_file(const fs::path& path,
                               const std::function<Result<void>(std::string_view)>& sink) {
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(at_path(system_error(errno), path));
    std::vector<char> buffer(64 * 1024);
    Result<void> result;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result = fail(at_path(system_error(errno), path));
            break;
        }
        if (got == 0)
            break;
        result = sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        if (!result)
            break;
    }
    ::close(fd);
    return result;
}

Result<std::string> read_whole_file(const fs::path& path) {
    std::string bytes;
    KESMO_TRY(stream_whole_file(path, [&](std::string_view piece) -> Result<void> {
        bytes.append(piece);
        return {};
    }));
    return bytes;
}

Result<std::optional<std::string>> read_if_exists(const fs::path& path) {
    Result<std::string> bytes = read_whole_file(path);
    if (bytes)
        return std::optional<std::string>(std::move(*bytes));
    // Absence is a success with no value, while an empty file gives an empty string. ENOTDIR also
    // maps to not_found, so a path below a plain file counts as absent.
    if (bytes.error().kind == ErrorKind::not_found)
        return std::optional<std::string>();
    return fail(std::move(bytes).error());
}

Result<void> remove_tree(FileSystem& files, const fs::path& path) {
    std::error_code error;
    // Does not follow links, so a link to a folder is removed as a link and its target stays
    // untouched. The type is tested before `error`, because a missing path may set both.
    fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found)
        return {};
    if (error)
        return fail(at_path(system_error(error), path));
    if (status.type() != fs::file_type::directory) {
        if (auto removed = files.remove_file(path); !removed)
            return fail(at_path(std::move(removed).error(), path));
        return {};
    }
    // Listed in full before anything is deleted, so the iteration does not run over a folder that
    // is changing.
    std::vector<fs::path> children;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        children.push_back(it->path());
    if (error)
        return fail(at_path(system_error(error), path));
    // Removes what it can, so that a failure leaves as little as possible.
    Result<void> result;
    // Keeps the first error but goes on: if the first of three children fails, the other two are
    // still tried, and this folder is left in place.
    for (const fs::path& child : children)
        if (auto removed = remove_tree(files, child); !removed && result)
            result = std::move(removed);
    if (!result)
        return result;
    if (auto removed = files.remove_directory(path); !removed)
        return fail(at_path(std::move(removed).error(), path));
    return {};
}

} // namespace kesmo::project
