#pragma once

// The bytes of a resource file that waits with an open project until it is
// saved (a file added or replaced since the last save).
//
// They never change, and every copy of the project, undo and redo steps
// included, refers to the same bytes, so an undo step costs nothing of them.
// A file of at most memory_file_cap bytes is held in memory; a larger one in
// a private temporary file (0600, in a folder of its own made 0700), which
// is removed when the last copy lets go of it. Readers that can take a path
// (the savers, the media probe) read that file in place.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::project {

// The largest file held in memory (64 MiB).
inline constexpr std::uint64_t memory_file_cap = 64ull * 1024 * 1024;

class FileBytes {
public:
    FileBytes();
    // Bytes held in memory.
    FileBytes(std::string bytes); // NOLINT(google-explicit-constructor): bytes are bytes

    [[nodiscard]] std::uint64_t size() const;
    // The bytes when they are held in memory, else nullptr.
    [[nodiscard]] const std::string* memory() const;
    // The private file that holds them, else nullptr. Its name ends in the
    // extension of the file name it was made for.
    [[nodiscard]] const std::filesystem::path* file() const;

    // The bytes in memory, read from the private file when they are there.
    // Fails with "Resource file is too large" (invalid data) above `cap`, or
    // the system's error.
    [[nodiscard]] Result<std::string> read(std::optional<std::uint64_t> cap = std::nullopt) const;
    // Hands the bytes to the sink in pieces of at most 64 KiB.
    [[nodiscard]] Result<void>
    stream(const std::function<Result<void>(std::string_view)>& sink) const;

    // Whether two handles refer to the very same bytes (not only equal ones).
    [[nodiscard]] bool shares_with(const FileBytes& other) const;

    // Equal bytes held in memory (a private file never compares equal).
    friend bool operator==(const FileBytes& bytes, std::string_view text) {
        const std::string* held = bytes.memory();
        return held != nullptr && *held == text;
    }

    struct Store;

private:
    friend class FileBytesWriter;
    explicit FileBytes(std::shared_ptr<const Store> store);

    std::shared_ptr<const Store> m_store;
};

// Fills a new private file piece by piece; finish() gives its bytes. A
// writer dropped before finish() removes its file.
class FileBytesWriter {
public:
    // A new private file named with the extension of `file_name` (none when
    // it has none, or an unusable one). Fails with the system's error.
    [[nodiscard]] static Result<FileBytesWriter> create(std::string_view file_name);

    FileBytesWriter(FileBytesWriter&&) noexcept;
    FileBytesWriter& operator=(FileBytesWriter&&) noexcept;
    ~FileBytesWriter();

    [[nodiscard]] Result<void> write(std::string_view bytes);
    [[nodiscard]] std::uint64_t size() const;
    // Closes the file; the bytes it holds from now on never change.
    [[nodiscard]] Result<FileBytes> finish() &&;

private:
    explicit FileBytesWriter(std::shared_ptr<FileBytes::Store> store);
    std::shared_ptr<FileBytes::Store> m_store;
};

// Bytes for a file: in memory up to memory_file_cap, else copied into a
// private file. Fails like FileBytesWriter.
[[nodiscard]] Result<FileBytes> keep_file_bytes(std::string bytes, std::string_view file_name);

} // namespace kesmo::project
