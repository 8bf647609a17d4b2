#pragma once

// A ZIP archive opened for reading.
//
// The directory is read once, at opening. Entries are listed in archive
// order with the bytes of their names as stored and their sizes; they are
// looked up by exact name, and read to their end through a byte limit, the
// checksum verified when the end is reached. One archive is used by one
// thread at a time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <kesmo/error.hpp>

struct zip;

namespace kesmo::project {

struct ZipEntry {
    std::string name;       // as the archive decodes it (UTF-8)
    std::string raw_name;   // the bytes stored in the archive
    std::uint64_t size = 0; // uncompressed, as the directory declares it
    std::uint64_t compressed_size = 0;
    std::uint16_t method = 0; // 0 stored, 8 deflate
    std::uint32_t crc = 0;
    bool encrypted = false;
    // The Unix mode (file type and permission bits) of an entry made on
    // Unix, from the upper half of its external attributes; 0 otherwise.
    std::uint32_t unix_mode = 0;

    // Names ending in a slash or a backslash carry nothing.
    [[nodiscard]] bool is_directory() const;
};

class ZipArchive {
public:
    // Opens the file read-only. Fails with the system's error for a file
    // that can't be opened, or the reader's ("Not a zip archive", ...).
    [[nodiscard]] static Result<ZipArchive> open(const std::filesystem::path& path);
    // Reads the archive from an open file descriptor, which it takes over
    // (closed also when opening fails).
    [[nodiscard]] static Result<ZipArchive> open_descriptor(int fd);
    // An archive held in memory.
    [[nodiscard]] static Result<ZipArchive> from_bytes(std::string bytes);

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    [[nodiscard]] const std::vector<ZipEntry>& entries() const { return m_entries; }

    // The first entry whose decoded name is exactly the name.
    [[nodiscard]] std::optional<std::size_t> find(std::string_view name) const;
    // The first entry, in archive order, whose stored name bytes are these.
    [[nodiscard]] std::optional<std::size_t> find_raw(std::string_view raw_name) const;

    // Reads an entry from its start and hands the bytes to the sink in
    // pieces, stopping after `limit` bytes. Gives the count handed over; the
    // checksum is verified only when the entry's end was reached within the
    // limit. Fails with the reader's error for a damaged entry (a failed
    // checksum, an unsupported method, a truncated archive) or the sink's.
    [[nodiscard]] Result<std::uint64_t>
    read(std::size_t entry, std::uint64_t limit,
         const std::function<Result<void>(std::string_view)>& sink);

    // The entry's bytes up to the limit, in memory.
    [[nodiscard]] Result<std::string> read_bytes(std::size_t entry, std::uint64_t limit);

    // Owns the archive's libzip handle.
    struct Deleter {
        void operator()(zip* archive) const;
    };

private:
    ZipArchive(std::unique_ptr<zip, Deleter> handle, std::unique_ptr<const std::string> bytes);
    [[nodiscard]] Result<void> read_directory();

    std::unique_ptr<const std::string> m_bytes; // the archive of from_bytes, which libzip borrows
    std::unique_ptr<zip, Deleter> m_handle;
    std::vector<ZipEntry> m_entries;
    std::unordered_map<std::string, std::size_t> m_index; // decoded name to its first entry
};

} // namespace kesmo::project
