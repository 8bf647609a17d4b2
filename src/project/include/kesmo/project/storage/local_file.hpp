#pragma once

// Local files the user or an assistant names (imports, originals of
// resources, paths of tools), read in steps.
//
// A FIFO would hang the reading task and a device or a growing log would
// fill memory, so a file opens without blocking, must be a regular file
// ("Not a regular file"), and is read to the size it had when it opened,
// never further. Steps let a caller report progress and stop in between.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/project/document/file_bytes.hpp>

namespace kesmo::project {

// What the reader asks of the system: a seam for tests that count opens or
// change a file between steps.
class LocalFileAccess {
public:
    LocalFileAccess() = default;
    LocalFileAccess(const LocalFileAccess&) = delete;
    LocalFileAccess& operator=(const LocalFileAccess&) = delete;
    virtual ~LocalFileAccess() = default;

    struct Metadata {
        bool regular = false;
        std::uint64_t size = 0;
    };

    // Opens read-only without blocking; gives the descriptor.
    [[nodiscard]] virtual Result<int> open(const std::filesystem::path& path);
    [[nodiscard]] virtual Result<Metadata> metadata(int file);
    // Reads at most buffer.size() bytes; 0 at the end.
    [[nodiscard]] virtual Result<std::size_t> step(int file, std::span<char> buffer);
    virtual void close(int file);
};

// The system's.
[[nodiscard]] LocalFileAccess& system_local_files();

// One regular file, open, with the size it had when opened.
class LocalFile {
public:
    // Fails with the system's error, or "Not a regular file" (invalid data)
    // for a folder, a FIFO, a device or a socket.
    [[nodiscard]] static Result<LocalFile> open(const std::filesystem::path& path,
                                                LocalFileAccess& access = system_local_files());

    LocalFile(LocalFile&& other) noexcept;
    LocalFile& operator=(LocalFile&&) = delete;
    ~LocalFile();

    [[nodiscard]] std::uint64_t size() const { return m_size; }

    // Reads the file from its start in steps of at most `step_size` bytes,
    // no further than size(), handing each piece to `piece`; a false answer
    // stops the reading (answered false). Fails with the system's error, or
    // "The file changed while it was read" when it ends before its size.
    [[nodiscard]] Result<bool>
    read_steps(std::size_t step_size, const std::function<Result<bool>(std::string_view)>& piece);

    // Gives the descriptor up to the caller, who closes it.
    [[nodiscard]] int release();

private:
    LocalFile(LocalFileAccess& access, int descriptor, std::uint64_t size)
        : m_access(&access), m_descriptor(descriptor), m_size(size) {}

    LocalFileAccess* m_access;
    int m_descriptor;
    std::uint64_t m_size;
};

// The step of read_local_file.
inline constexpr std::size_t local_file_step = 1024 * 1024;

// Progress after each step: bytes read so far and the file's size; false
// stops the reading.
using LocalReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// The whole of an open file as the bytes of a project file (in memory up to
// memory_file_cap, else copied step by step into a private file), read in
// steps of local_file_step; `file_name` names the private file's extension.
// None when the progress stopped it. Fails like LocalFile and FileBytesWriter.
[[nodiscard]] Result<std::optional<FileBytes>>
read_local_file(LocalFile& file, std::string_view file_name, const LocalReadProgress& progress);

// The same for a path, opened and read at most to `cap` bytes ("Resource file
// is too large" past it), without progress.
[[nodiscard]] Result<FileBytes> read_local_file(const std::filesystem::path& path,
                                                std::optional<std::uint64_t> cap = std::nullopt,
                                                LocalFileAccess& access = system_local_files());

} // namespace kesmo::project
