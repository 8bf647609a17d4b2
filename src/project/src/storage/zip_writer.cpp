/*
 * Writes a ZIP archive into a temporary file: a local header and deflated data for each entry,
 * then the central directory and end record. For an entry the order is begin_entry, any number of
 * write calls, then end_entry; finish comes once, with no entry open. Bytes pass through put into
 * m_buffer until flush writes them at m_buffer_offset, so the archive's end is that offset plus
 * the buffer's size. An entry's CRC and sizes are known only when it ends, so its header goes out
 * with zeros and is patched.
 */
#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <limits>

#include <zlib.h>

#include <kesmo/project/storage/zip_writer.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::project {

namespace {

constexpr std::uint32_t local_header_signature = 0x04034b50;
constexpr std::uint32_t central_header_signature = 0x02014b50;
constexpr std::uint32_t end_record_signature = 0x06054b50;

constexpr std::uint16_t version_needed = 20;                         // 2.0: deflate
constexpr std::uint16_t version_made_by = (3 << 8) | version_needed; // creator system Unix
constexpr std::uint16_t method_deflate = 8;
constexpr std::uint16_t utf8_name_flag = 1 << 11;
// MS-DOS date and time of 1980-01-01 00:00:00.
constexpr std::uint16_t dos_date = 0x0021;
constexpr std::uint16_t dos_time = 0x0000;
// A regular file rw-r--r-- in the upper half of the external attributes.
constexpr std::uint32_t external_attributes = 0100644u << 16;

// All ones in a size, offset or count field tells readers to look for a
// large-file record, so the largest value written is one below.
constexpr std::uint64_t most_in_32_bits = std::numeric_limits<std::uint32_t>::max() - 1;
constexpr std::size_t most_entries = std::numeric_limits<std::uint16_t>::max() - 1;
constexpr std::size_t local_header_size = 30;
// Offset of the CRC and the two sizes inside a local header.
constexpr std::size_t local_header_sizes_at = 14;
constexpr std::size_t flush_threshold = 1 << 20;

// Low byte first, as ZIP wants on any machine: 0x0021 becomes 21 00.
void put16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

Error too_large(std::string_view name) {
    return Error("Package entry " + std::string(name) +
                 " is too large: a package entry holds less than 4 GiB");
}

} // namespace

// Holds the one zlib stream that the entries share in turn. It cannot be copied, because zlib's
// internal state points back at the z_stream it was set up with.
struct ZipWriter::Deflater {
    z_stream stream{};
    bool ready = false;

    // A constructor cannot return an error, so a failed setup is kept in `ready` and reported by
    // begin_entry.
    explicit Deflater(int level) {
        // Raw deflate (no zlib header), the default window and memory.
        ready = deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (ready)
            deflateEnd(&stream);
    }
};

// Offsets count from the start of the file, and writing begins after whatever it already holds.
ZipWriter::ZipWriter(TempFile& file, int level)
    : m_file(&file), m_deflater(std::make_unique<Deflater>(level)), m_buffer_offset(file.size()) {}

// Defined here because unique_ptr needs the complete Deflater type to delete it.
ZipWriter::~ZipWriter() = default;

// Appends first and flushes the whole buffer afterwards, so the bytes of one call are never split
// between file and buffer. patch relies on this for headers.
Result<void> ZipWriter::put(std::string_view bytes) {
    m_buffer.append(bytes);
    if (m_buffer.size() >= flush_threshold)
        return flush();
    return {};
}

Result<void> ZipWriter::flush() {
    if (m_buffer.empty())
        return {};
    KESMO_TRY(m_file->write_at(m_buffer_offset, m_buffer));
    // Reached only when the write succeeded, so a failed flush keeps its bytes and offset.
    m_buffer_offset += m_buffer.size();
    m_buffer.clear();
    return {};
}

// Overwrites bytes that were already put. An offset below m_buffer_offset lies in the file;
// otherwise the bytes are still buffered: with m_buffer_offset 1000, offset 1014 is byte 14 of the
// buffer.
Result<void> ZipWriter::patch(std::uint64_t offset, std::string_view bytes) {
    if (offset < m_buffer_offset) {
        KESMO_TRY(flush());
        return m_file->write_at(offset, bytes);
    }
    std::size_t at = static_cast<std::size_t>(offset - m_buffer_offset);
    assert(at + bytes.size() <= m_buffer.size());
    std::memcpy(m_buffer.data() + at, bytes.data(), bytes.size());
    return {};
}

Result<void> ZipWriter::begin_entry(std::string_view name) {
    assert(!m_open && !m_finished);
    if (!m_deflater->ready)
        return fail("Cannot start the package's compression");
    if (m_entries.size() >= most_entries)
        return fail("A package cannot hold more than 65,534 entries");
    if (name.size() > std::numeric_limits<std::uint16_t>::max())
        return fail("Package entry name too long: " + std::string(name.substr(0, 64)) + "...");
    Entry entry;
    entry.name = name;
    entry.header_offset = m_buffer_offset + m_buffer.size();
    entry.flags = text::is_ascii(name) ? 0 : utf8_name_flag;
    if (entry.header_offset > most_in_32_bits)
        return fail("The package is too large: a package holds less than 4 GiB");

    // The CRC and sizes are filled in when the entry ends.
    std::string header;
    header.reserve(local_header_size + name.size());
    put32(header, local_header_signature);
    put16(header, version_needed);
    put16(header, entry.flags);
    put16(header, method_deflate);
    put16(header, dos_time);
    put16(header, dos_date);
    put32(header, 0); // CRC
    put32(header, 0); // compressed size
    put32(header, 0); // size
    put16(header, static_cast<std::uint16_t>(name.size()));
    put16(header, 0); // no extra field
    header += name;
    KESMO_TRY(put(header));
    // Set once the header is stored, so a failed put leaves no entry open.
    m_open = std::move(entry);
    return {};
}

// Compresses the bytes and puts the output in blocks of up to 64 KiB. Without `finish`, zlib may
// hold data back for later calls; with it, everything is drained and the entry's stream ends.
Result<void> ZipWriter::deflate(std::string_view bytes, bool finish) {
    z_stream& stream = m_deflater->stream;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::array<char, 64 * 1024> out;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        int answer = ::deflate(&stream, finish ? Z_FINISH : Z_NO_FLUSH);
        if (answer == Z_STREAM_ERROR)
            return fail("Cannot compress package entry " + m_open->name);
        std::size_t made = out.size() - stream.avail_out;
        m_open->compressed_size += made;
        KESMO_TRY(put(std::string_view(out.data(), made)));
        // A full output block means that zlib may have more to give, so the loop goes on until
        // there is room left. If the output ended exactly at the block's edge, the extra call
        // makes nothing and returns Z_BUF_ERROR, which ends the loop normally.
        if (finish ? answer == Z_STREAM_END : (stream.avail_in == 0 && stream.avail_out != 0))
            return {};
    }
}

Result<void> ZipWriter::write(std::string_view bytes) {
    assert(m_open);
    // Tested before compressing, so input that is too large is refused with the entry unchanged.
    if (m_open->size + bytes.size() > most_in_32_bits)
        return fail(too_large(m_open->name));
    // zlib counts input in 32 bits: feed it in pieces.
    constexpr std::size_t piece = 1 << 30;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        std::string_view part = bytes.substr(at, piece);
        // The CRC covers the uncompressed bytes and carries on from piece to piece.
        m_open->crc = static_cast<std::uint32_t>(crc32(m_open->crc,
                                                       reinterpret_cast<const Bytef*>(part.data()),
                                                       static_cast<uInt>(part.size())));
        KESMO_TRY(deflate(part, false));
    }
    m_open->size += bytes.size();
    return {};
}

Result<void> ZipWriter::end_entry() {
    assert(m_open);
    KESMO_TRY(deflate({}, true));
    // Each entry is a deflate stream of its own; the reset starts a new one and keeps the level
    // and memory.
    if (deflateReset(&m_deflater->stream) != Z_OK)
        return fail("Cannot compress package entry " + m_open->name);
    // Data that does not compress grows a little under deflate, so this can fail although write
    // kept `size` in range.
    if (m_open->compressed_size > most_in_32_bits)
        return fail(too_large(m_open->name));
    std::string sizes;
    put32(sizes, m_open->crc);
    put32(sizes, static_cast<std::uint32_t>(m_open->compressed_size));
    put32(sizes, static_cast<std::uint32_t>(m_open->size));
    // Twelve bytes in header order: CRC at 14, compressed size at 18, size at 22.
    KESMO_TRY(patch(m_open->header_offset + local_header_sizes_at, sizes));
    m_entries.push_back(std::move(*m_open));
    // Moving the value out leaves the optional engaged; the reset is what closes the entry.
    m_open.reset();
    return {};
}

Result<void> ZipWriter::finish() {
    assert(!m_open && !m_finished);
    std::uint64_t directory_offset = m_buffer_offset + m_buffer.size();
    std::string directory;
    for (const Entry& entry : m_entries) {
        put32(directory, central_header_signature);
        put16(directory, version_made_by);
        put16(directory, version_needed);
        put16(directory, entry.flags);
        put16(directory, method_deflate);
        put16(directory, dos_time);
        put16(directory, dos_date);
        put32(directory, entry.crc);
        put32(directory, static_cast<std::uint32_t>(entry.compressed_size));
        put32(directory, static_cast<std::uint32_t>(entry.size));
        put16(directory, static_cast<std::uint16_t>(entry.name.size()));
        put16(directory, 0); // extra field
        put16(directory, 0); // comment
        put16(directory, 0); // disk number
        put16(directory, 0); // internal attributes
        put32(directory, external_attributes);
        put32(directory, static_cast<std::uint32_t>(entry.header_offset));
        directory += entry.name;
    }
    // Bounds the directory's offset and its size before both are cast to 32 bits.
    if (directory_offset + directory.size() > most_in_32_bits)
        return fail("The package is too large: a package holds less than 4 GiB");
    auto count = static_cast<std::uint16_t>(m_entries.size());
    // Taken before the end record joins the same string, as the size covers the directory records
    // alone.
    auto directory_size = static_cast<std::uint32_t>(directory.size());
    put32(directory, end_record_signature);
    put16(directory, 0); // this disk
    put16(directory, 0); // disk of the directory
    put16(directory, count);
    put16(directory, count);
    put32(directory, directory_size);
    put32(directory, static_cast<std::uint32_t>(directory_offset));
    put16(directory, 0); // comment
    KESMO_TRY(put(directory));
    KESMO_TRY(flush());
    m_finished = true;
    return {};
}

} // namespace kesmo::project
