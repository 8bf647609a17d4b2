/*
 * Reads zip packages through libzip, from a file, a descriptor or bytes in memory. Each way of
 * opening builds a libzip source, turns it into a read-only archive and loads the whole directory
 * into m_entries before the archive is handed out. An entry's position in m_entries is also its
 * libzip index, so the result of find or find_raw can go straight to read. Contents are
 * decompressed only on request, piece by piece into a sink.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <kesmo/project/storage/zip_archive.hpp>

#include "storage/io_error.hpp"
#include "storage/zip_owners.hpp"

namespace kesmo::project {

namespace {

// The reader's text for a libzip error; format errors are invalid data, the
// rest failures of reading.
Error archive_error(zip_error_t* error, std::string_view context) {
    int code = zip_error_code_zip(error);
    std::string text(context);
    text += zip_error_strerror(error);
    ErrorKind kind = ErrorKind::invalid_data;
    // These codes mean that reading or memory failed, which says nothing about the package itself.
    if (code == ZIP_ER_READ || code == ZIP_ER_SEEK || code == ZIP_ER_OPEN || code == ZIP_ER_MEMORY)
        kind = ErrorKind::io;
    return Error(std::move(text), kind);
}

// For failures known only by their code, with no error record filled in by libzip.
Error open_error(int code) {
    libzip::ErrorRecord error(code);
    return archive_error(error.get(), "Cannot open package: ");
}

// The archive read from a source just made (none when making it failed, as
// `error` says); the archive owns the source from then on.
Result<std::unique_ptr<zip, ZipArchive::Deleter>> open_source(libzip::Source source,
                                                              libzip::ErrorRecord& error) {
    zip_t* handle = source ? zip_open_from_source(source.get(), ZIP_RDONLY, error.get()) : nullptr;
    if (!handle)
        return fail(archive_error(error.get(), "Cannot open package: "));
    // A successful open has taken over the source, so freeing it here too would be a double free.
    // On failure the source is still ours, and its destructor frees it.
    source.release();
    return std::unique_ptr<zip, ZipArchive::Deleter>(handle);
}

} // namespace

// Backslashes count as well as slashes, so both "a/" and "a\" are directories.
bool ZipEntry::is_directory() const {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

void ZipArchive::Deleter::operator()(zip* archive) const {
    // Opened read-only: nothing is ever written back.
    zip_discard(archive);
}

// The handle may read from `bytes` for as long as it is open, so the archive keeps both; `bytes`
// is null for an archive read from a file.
ZipArchive::ZipArchive(std::unique_ptr<zip, Deleter> handle,
                       std::unique_ptr<const std::string> bytes)
    : m_bytes(std::move(bytes)), m_handle(std::move(handle)) {}

ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::open(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(system_error(errno));
    return open_descriptor(fd);
}

// Takes over `fd`: it is closed on failure too, so the caller must not close it again.
Result<ZipArchive> ZipArchive::open_descriptor(int fd) {
    libzip::File file(::fdopen(fd, "rb"));
    if (!file) {
        // The error is taken before ::close, which may overwrite errno.
        Error error = system_error(errno);
        ::close(fd);
        return fail(std::move(error));
    }
    libzip::ErrorRecord error;
    // The source owns the file once it exists.
    libzip::Source source(zip_source_filep_create(file.get(), 0, -1, error.get()));
    if (source)
        file.release();
    ZipArchive archive(KESMO_TRY(open_source(std::move(source), error)), nullptr);
    KESMO_TRY(archive.read_directory());
    return archive;
}

Result<ZipArchive> ZipArchive::from_bytes(std::string bytes) {
    // Held through a pointer because libzip keeps the address of the data: moving a short
    // std::string itself would move its characters, while moving the pointer leaves them in place.
    auto owned = std::make_unique<const std::string>(std::move(bytes));
    libzip::ErrorRecord error;
    // The 0 tells libzip not to free the buffer, which stays with `owned`.
    libzip::Source source(zip_source_buffer_create(owned->data(), owned->size(), 0, error.get()));
    ZipArchive archive(KESMO_TRY(open_source(std::move(source), error)), std::move(owned));
    KESMO_TRY(archive.read_directory());
    return archive;
}

Result<void> ZipArchive::read_directory() {
    zip_int64_t count = zip_get_num_entries(m_handle.get(), 0);
    if (count < 0)
        return fail(open_error(ZIP_ER_INCONS));
    m_entries.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_handle.get(), index, 0, &stat) != 0)
            return fail(archive_error(zip_get_error(m_handle.get()), "Cannot open package: "));
        // The name's bytes as stored in the package, without the character set conversion that
        // stat.name may have gone through.
        const char* raw = zip_get_name(m_handle.get(), index, ZIP_FL_ENC_RAW);
        ZipEntry entry;
        entry.name = stat.name ? stat.name : "";
        entry.raw_name = raw ? raw : "";
        // libzip marks in `valid` which fields it filled in; a field without its mark reads as 0
        // here.
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        entry.compressed_size = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
        entry.method = (stat.valid & ZIP_STAT_COMP_METHOD) ? stat.comp_method : 0;
        entry.crc = (stat.valid & ZIP_STAT_CRC) ? stat.crc : 0;
        entry.encrypted =
            (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Unix systems keep the file mode in the upper 16 bits: 0x81A40000 gives 0x81A4, which is
        // 0100644, a regular file with mode 0644. For other systems unix_mode is left as it was.
        if (zip_file_get_external_attributes(m_handle.get(), index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX)
            entry.unix_mode = attributes >> 16;
        // With duplicate names the first entry keeps its place in the index; later ones remain in
        // m_entries and can be reached by position. This comes before the push_back, while the
        // size is still the new entry's position and its name has not been moved away.
        m_index.try_emplace(entry.name, m_entries.size());
        m_entries.push_back(std::move(entry));
    }
    return {};
}

std::optional<std::size_t> ZipArchive::find(std::string_view name) const {
    auto found = m_index.find(std::string(name));
    if (found == m_index.end())
        return std::nullopt;
    return found->second;
}

// Searches in order and gives the first match, as raw names have no index.
std::optional<std::size_t> ZipArchive::find_raw(std::string_view raw_name) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].raw_name == raw_name)
            return i;
    return std::nullopt;
}

Result<std::uint64_t> ZipArchive::read(std::size_t entry, std::uint64_t limit,
                                       const std::function<Result<void>(std::string_view)>& sink) {
    // at() throws std::out_of_range for a bad position before libzip is asked.
    const std::string context = "Cannot read package entry " + m_entries.at(entry).name + ": ";
    libzip::EntryFile file(zip_fopen_index(m_handle.get(), entry, 0));
    if (!file)
        return fail(archive_error(zip_get_error(m_handle.get()), context));
    std::array<char, 64 * 1024> buffer;
    std::uint64_t total = 0;
    // Reaching the limit is not an error: with a limit of 100, an entry of 150 bytes delivers 100
    // and returns 100. A total equal to the limit therefore doesn't tell whether more data
    // follows.
    while (total < limit) {
        auto want =
            static_cast<zip_uint64_t>(std::min<std::uint64_t>(buffer.size(), limit - total));
        zip_int64_t got = zip_fread(file.get(), buffer.data(), want);
        if (got < 0)
            return fail(archive_error(zip_file_get_error(file.get()), context));
        if (got == 0)
            break; // the end, checksum verified by the reader
        total += static_cast<std::uint64_t>(got);
        // The piece points into the buffer that the next round overwrites, so a sink must copy
        // what it keeps. Its failure ends the read.
        KESMO_TRY(sink(std::string_view(buffer.data(), static_cast<std::size_t>(got))));
    }
    return total;
}

Result<std::string> ZipArchive::read_bytes(std::size_t entry, std::uint64_t limit) {
    std::string bytes;
    // A declared size is only a claim: reserve at most a modest part of it.
    constexpr std::uint64_t most_reserved = 64 * 1024 * 1024;
    // An entry that declares 4 GiB under a limit of 1 GiB reserves 64 MiB; the string grows beyond
    // that only as data really arrives.
    bytes.reserve(
        static_cast<std::size_t>(std::min({m_entries.at(entry).size, limit, most_reserved})));
    KESMO_TRY(read(entry, limit, [&](std::string_view piece) -> Result<void> {
        bytes.append(piece);
        return {};
    }));
    return bytes;
}

} // namespace kesmo::project
