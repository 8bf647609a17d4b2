#pragma once

// A ZIP archive written entry by entry into a temporary file.
//
// Every entry gets the same options: Deflate (method 8) at the writer's
// level (6 unless asked: ad packages take 9), the date
// 1980-01-01 00:00:00, the Unix permissions rw-r--r-- (creator system Unix),
// no encryption and no extra field. The archive has no large-file (ZIP64)
// records, so an entry whose data or compressed data reaches 4,294,967,295
// bytes, an archive that grows to that size, and more than 65,534 entries
// fail (all ones in those fields would tell readers to look for ZIP64).
//
// Bytes reach the file only through the temporary file, and so through its
// file system; the caller syncs the file after finish().

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/project/storage/temp_file.hpp>

namespace kesmo::project {

class ZipWriter {
public:
    // Writes the archive from the file's current end.
    explicit ZipWriter(TempFile& file, int level = 6);
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    ~ZipWriter();

    // Starts an entry; the previous one must have been ended. Names with
    // bytes outside ASCII are marked as UTF-8.
    [[nodiscard]] Result<void> begin_entry(std::string_view name);
    // Adds data to the open entry.
    [[nodiscard]] Result<void> write(std::string_view bytes);
    [[nodiscard]] Result<void> end_entry();
    // Writes the central directory and the end record. Nothing can be added
    // afterwards.
    [[nodiscard]] Result<void> finish();

private:
    // What the central directory repeats of an entry.
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t compressed_size = 0;
        std::uint64_t size = 0;
        std::uint64_t header_offset = 0;
        std::uint16_t flags = 0;
    };
    struct Deflater;

    [[nodiscard]] Result<void> put(std::string_view bytes);
    [[nodiscard]] Result<void> flush();
    [[nodiscard]] Result<void> patch(std::uint64_t offset, std::string_view bytes);
    [[nodiscard]] Result<void> deflate(std::string_view bytes, bool finish);

    TempFile* m_file;
    std::unique_ptr<Deflater> m_deflater;
    std::string m_buffer;          // bytes not yet written to the file
    std::uint64_t m_buffer_offset; // where the buffer starts in the file
    std::vector<Entry> m_entries;  // ended entries, for the central directory
    std::optional<Entry> m_open;   // the entry being written
    bool m_finished = false;
};

} // namespace kesmo::project
