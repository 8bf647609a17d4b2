#pragma once

// The file operations of saving, passed to the system one by one while a
// test watches them, makes a chosen one fail, or acts between them (as
// another program would).

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::project::testing {

struct Operation {
    std::string kind; // create_file, write_at, set_mode, sync, close, rename, remove_file,
                      // make_directory, remove_directory, sync_directory
    std::filesystem::path path;   // the file written, synced or closed, or the path acted on
    std::filesystem::path target; // of a rename

    [[nodiscard]] bool is_removal() const {
        return kind == "remove_file" || kind == "remove_directory";
    }
};

class ScriptedFileSystem final : public FileSystem {
public:
    // Asked before each operation; an error makes it fail without reaching
    // the system.
    std::function<std::optional<Error>(const Operation&)> before;
    // Called after each operation that reached the system and succeeded.
    std::function<void(const Operation&)> after;
    std::vector<Operation> log;      // every operation asked for, in order
    std::optional<Operation> failed; // the last one made to fail
    // Syncs (of files and folders) are logged but not passed on: a killed
    // process loses nothing that reached the system, and the sweeps that
    // kill run many saves.
    bool skip_syncs = false;

    // Makes the n-th operation (from 1) fail with an input/output error.
    void fail_at(std::size_t n) {
        before = [this, n](const Operation&) -> std::optional<Error> {
            if (log.size() == n)
                return Error("Input/output error", ErrorKind::io);
            return std::nullopt;
        };
    }

    // Kills this process just before the n-th operation (from 1), as a crash
    // would stop it there.
    void kill_at(std::size_t n) {
        before = [this, n](const Operation&) -> std::optional<Error> {
            if (log.size() == n)
                std::raise(SIGKILL);
            return std::nullopt;
        };
    }

    [[nodiscard]] std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        for (const Operation& op : log)
            out.push_back(op.kind);
        return out;
    }

    Result<int> create_file(const std::filesystem::path& path, unsigned mode) override {
        Result<int> fd = run<int>({"create_file", path, {}},
                                  [&] { return system_file_system().create_file(path, mode); });
        if (fd)
            m_paths[*fd] = path;
        return fd;
    }
    Result<void> write_at(int file, std::uint64_t offset, std::string_view bytes) override {
        return run<void>({"write_at", m_paths[file], {}},
                         [&] { return system_file_system().write_at(file, offset, bytes); });
    }
    Result<void> set_mode(int file, unsigned mode) override {
        return run<void>({"set_mode", m_paths[file], {}},
                         [&] { return system_file_system().set_mode(file, mode); });
    }
    Result<void> sync(int file) override {
        return run<void>({"sync", m_paths[file], {}}, [&] {
            return skip_syncs ? Result<void>() : system_file_system().sync(file);
        });
    }
    Result<void> close(int file) override {
        // The descriptor is released whatever the answer, as the system does.
        Result<void> closed =
            run<void>({"close", m_paths[file], {}}, [] { return Result<void>(); });
        (void)system_file_system().close(file);
        m_paths.erase(file);
        return closed;
    }
    Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to,
                        Replace replace) override {
        return run<void>({"rename", from, to},
                         [&] { return system_file_system().rename(from, to, replace); });
    }
    Result<void> remove_file(const std::filesystem::path& path) override {
        return run<void>({"remove_file", path, {}},
                         [&] { return system_file_system().remove_file(path); });
    }
    Result<void> make_directory(const std::filesystem::path& path, unsigned mode) override {
        return run<void>({"make_directory", path, {}},
                         [&] { return system_file_system().make_directory(path, mode); });
    }
    Result<void> remove_directory(const std::filesystem::path& path) override {
        return run<void>({"remove_directory", path, {}},
                         [&] { return system_file_system().remove_directory(path); });
    }
    Result<void> sync_directory(const std::filesystem::path& path) override {
        return run<void>({"sync_directory", path, {}}, [&] {
            return skip_syncs ? Result<void>() : system_file_system().sync_directory(path);
        });
    }

private:
    template <class T, class Do>
    Result<T> run(Operation op, Do&& action) {
        log.push_back(op);
        if (before) {
            if (std::optional<Error> error = before(op)) {
                failed = op;
                return std::unexpected<Error>(std::move(*error));
            }
        }
        Result<T> result = action();
        if (result && after)
            after(op);
        return result;
    }

    std::map<int, std::filesystem::path> m_paths;
};

// Runs an operation in a forked child whose file system (syncs skipped)
// kills it just before its n-th operation (none: it runs to its end). Gives
// the number of operations the child asked for when it ended on its own
// with success; nothing when it was killed or the operation failed.
inline std::optional<std::size_t>
run_in_killed_child(const std::function<bool(FileSystem&)>& operation,
                    std::optional<std::size_t> n) {
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ScriptedFileSystem files;
        files.skip_syncs = true;
        if (n)
            files.kill_at(*n);
        const bool done = operation(files);
        const std::size_t count = files.log.size();
        const bool told = ::write(channel[1], &count, sizeof count) == sizeof count;
        ::_exit(done && told ? 0 : 1);
    }
    ::close(channel[1]);
    std::size_t count = 0;
    const bool heard = ::read(channel[0], &count, sizeof count) == sizeof count;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!heard || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return count;
}

} // namespace kesmo::project::testing
