#pragma once

// The file operations through which a save changes the disk.
//
// Saving creates, fills, syncs, renames and removes files and folders only
// through this interface, so that a test can make any one of those steps fail
// and show that the project on disk is still whole. Reading (examining paths,
// listing folders, reading resource files) goes to the system directly: a
// failed read cannot damage anything.
//
// Errors carry the system's text and kind, without the path; callers add the
// path where it helps the user (at_path).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::project {

// Whether a move may replace what is at its destination.
enum class Replace : std::uint8_t {
    Refuse, // the move fails with already-exists when anything is there
    Allow,  // the destination is replaced in one step
};

class FileSystem {
public:
    FileSystem() = default;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;
    virtual ~FileSystem() = default;

    // Creates a file that must not exist yet (nor a link in its place), open
    // for reading and writing, with the permissions before the umask. Gives
    // its descriptor.
    [[nodiscard]] virtual Result<int> create_file(const std::filesystem::path& path,
                                                  unsigned mode) = 0;
    // Writes all bytes at an offset.
    [[nodiscard]] virtual Result<void> write_at(int file, std::uint64_t offset,
                                                std::string_view bytes) = 0;
    // Sets the permission bits of an open file, whatever the umask.
    [[nodiscard]] virtual Result<void> set_mode(int file, unsigned mode) = 0;
    // Flushes data and metadata to stable storage, the device's cache
    // included.
    [[nodiscard]] virtual Result<void> sync(int file) = 0;
    // Releases the descriptor, also when the answer is a failure.
    [[nodiscard]] virtual Result<void> close(int file) = 0;
    // Moves within one file system. With Replace::Refuse the move fails
    // (already exists) when anything is at the destination; where the file
    // system has no exclusive move, the destination is examined first.
    [[nodiscard]] virtual Result<void> rename(const std::filesystem::path& from,
                                              const std::filesystem::path& to, Replace replace) = 0;
    [[nodiscard]] virtual Result<void> remove_file(const std::filesystem::path& path) = 0;
    // Creates one folder (not its parents) with the permissions before the
    // umask; fails when anything is at the path.
    [[nodiscard]] virtual Result<void> make_directory(const std::filesystem::path& path,
                                                      unsigned mode) = 0;
    // Removes an empty folder.
    [[nodiscard]] virtual Result<void> remove_directory(const std::filesystem::path& path) = 0;
    // Flushes a folder's entries (what was created, renamed or removed in
    // it) to stable storage: a rename is durable only once the folders on
    // both of its ends are. The folder is opened without following a link.
    [[nodiscard]] virtual Result<void> sync_directory(const std::filesystem::path& path) = 0;
};

// The operating system's file operations.
[[nodiscard]] FileSystem& system_file_system();

// The folder that holds a path: its parent, "." for a bare name.
[[nodiscard]] std::filesystem::path folder_of(const std::filesystem::path& path);

// The error with the path it concerns in front: "<path>: <text>".
[[nodiscard]] Error at_path(Error error, const std::filesystem::path& path);

// The bytes of a whole file (links followed). Fails with the system's error
// after the path, a folder included.
[[nodiscard]] Result<std::string> read_whole_file(const std::filesystem::path& path);

// The same, or none when nothing is at the path (a dangling link included).
[[nodiscard]] Result<std::optional<std::string>> read_if_exists(const std::filesystem::path& path);

// Feeds a whole file to a sink in pieces (links followed), with the failures
// of read_whole_file and the sink's.
[[nodiscard]] Result<void>
stream_whole_file(const std::filesystem::path& path,
                  const std::function<Result<void>(std::string_view)>& sink);

// Removes a folder with everything in it (links are removed, not followed).
// Goes on past a failure and gives the first one. A path where nothing is
// counts as removed.
[[nodiscard]] Result<void> remove_tree(FileSystem& files, const std::filesystem::path& path);

} // namespace kesmo::project
