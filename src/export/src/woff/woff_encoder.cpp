/*
 * Packs an sfnt font into a WOFF, compressing its tables with zopfli and repairing checksums that
 * do not match. encode_woff starts encode_pass, which drives a PassEncoder in a fixed order: read
 * the directory, plan the kept tables, check their sizes, write them, compare lengths, write the
 * header. Later steps use fields that earlier ones filled. If a checksum was wrong, the finished
 * WOFF is decoded into a corrected font and a further pass encodes that, with the warnings of the
 * passes merged.
 */
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <zopfli/zopfli.h>

#include "woff_format.hpp"

namespace kesmo::html_export {

using namespace woff;

namespace {

SfntTableEntry read_sfnt_entry(std::span<const std::uint8_t> sfnt, std::uint32_t index) {
    const std::uint8_t* p = sfnt.data() + sfnt_header_size + sfnt_entry_size * index;
    return {read_u32(p), read_u32(p + 4), read_u32(p + 8), read_u32(p + 12)};
}

// zopfli's output buffer, which it allocates with malloc.
struct ZopfliOutput {
    // zopfli appends to the buffer it is given, so the fields must start out null and 0. Null also
    // marks a table that was not compressed.
    unsigned char* data = nullptr;
    std::size_t size = 0;

    ZopfliOutput() = default;
    // The buffer has one owner: the source is left with null, which free ignores. Declaring this
    // also rules out copies, which would free the buffer twice.
    ZopfliOutput(ZopfliOutput&& other) noexcept
        : data(std::exchange(other.data, nullptr)), size(other.size) {}
    ZopfliOutput& operator=(ZopfliOutput&&) = delete;
    ~ZopfliOutput() { std::free(data); }
};

// Threads that compress tables besides the calling one.
constexpr std::size_t max_helpers = 7;

// A table the WOFF keeps, in the order its data is written.
struct KeptTable {
    std::uint32_t sfnt_offset;
    std::uint32_t sfnt_index;
    std::uint32_t woff_index;
};

// zopfli's output for every kept table, in the order of `kept`. Tables are
// independent, so they are compressed side by side on a few helper threads
// (and the calling one); all of them have ended when this returns.
std::vector<ZopfliOutput> compress_tables(std::span<const std::uint8_t> sfnt,
                                          const std::vector<KeptTable>& kept,
                                          const ZopfliOptions& options) {
    std::vector<ZopfliOutput> outputs(kept.size());
    std::atomic<std::size_t> next{0};
    // Each thread draws the next unclaimed index, so no two write the same output, and a thread
    // busy with a large table does not hold up the remaining ones.
    auto work = [&] {
        for (std::size_t i = next++; i < kept.size(); i = next++) {
            SfntTableEntry e = read_sfnt_entry(sfnt, kept[i].sfnt_index);
            if (e.length != 0)
                ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, sfnt.data() + e.offset, e.length,
                               &outputs[i].data, &outputs[i].size);
        }
    };
    // Counts the calling thread: 16 hardware threads and 12 tables give 8, hence 7 helpers.
    // hardware_concurrency may return 0 when it cannot tell, and then the calling thread does all
    // the work.
    std::size_t helpers_wanted = std::min<std::size_t>(
        {std::size_t(std::thread::hardware_concurrency()), kept.size(), max_helpers + 1});
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < helpers_wanted; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer helpers; the calling thread does the rest
        }
    }
    work();
    return outputs;
}

// Passes run until the font's checksums agree with its data; a font rebuilt by
// the decoder always agrees by the third.
constexpr int max_passes = 3;

constexpr const char* too_large = "The WOFF font would be 4 GiB or larger";
constexpr const char* tables_too_long = "The font's tables add up to more than it holds";

Result<WoffData> encode_pass(std::span<const std::uint8_t> sfnt, std::uint16_t major_version,
                             std::uint16_t minor_version, std::int32_t iterations, int pass);

// Steps of one pass; the warnings they find add up in `warnings()`.
class PassEncoder {
public:
    explicit PassEncoder(std::span<const std::uint8_t> sfnt) : m_sfnt(sfnt) {}

    // Reads and checks the offset table and directory.
    [[nodiscard]] Result<void> read_directory() {
        if (m_sfnt.data() == nullptr)
            return fail("No font data was given");
        if (m_sfnt.size() > 0xFFFFFFFF)
            return fail("The font is 4 GiB or larger");
        if (m_sfnt.size() < sfnt_header_size)
            return broken("The font is shorter than its header");
        if (!is_known_flavour(read_u32(m_sfnt.data())))
            warn(woff_warning::flavour_unrecognised);
        std::uint64_t length = m_sfnt.size();
        m_tables = read_u16(m_sfnt.data() + 4);
        if (m_tables == 0)
            return broken("The font has no tables");
        if (sfnt_header_size + std::uint64_t(sfnt_entry_size) * m_tables > length)
            return broken("The font's table directory runs past its end");

        std::uint32_t previous_tag = 0;
        std::uint32_t sum = 0;
        std::optional<SfntTableEntry> head;
        m_computed.resize(m_tables);
        for (std::uint32_t i = 0; i < m_tables; ++i) {
            SfntTableEntry e = read_sfnt_entry(m_sfnt, i);
            // Testing the length before the subtraction keeps that from wrapping, and the
            // largest_table bound keeps the padded length within 32 bits.
            if (e.length > length || e.length > largest_table || e.offset > length - e.length)
                return broken("A table of the font lies outside its data");
            m_computed[i] = sfnt_table_checksum(e, m_sfnt);
            if (m_computed[i] != e.checksum)
                fix_checksums();
            // Strictly ascending, so a repeated tag is refused, and so is a first tag of 0.
            if (e.tag <= previous_tag)
                return broken("The font's table tags are not in ascending order");
            previous_tag = e.tag;
            if (is_head_tag(e.tag)) {
                if (e.length < min_head_length)
                    return broken("The font's head table is shorter than 54 bytes");
                head = e;
            }
            sum += m_computed[i];
        }
        if (!head)
            return broken("The font has no head table");
        // One wrong table checksum already forces a rebuild, which sets the adjustment anew, so
        // the font-wide sum is compared only while the tables match. `sum` holds the tables' sums
        // so far; the words of the header and directory complete it.
        if (!m_fixing) {
            sum += word_sum(m_sfnt.data(), sfnt_header_size + sfnt_entry_size * m_tables);
            std::uint32_t stored = read_u32(m_sfnt.data() + head->offset + adjustment_offset);
            if (checksum_magic - sum != stored)
                fix_checksums();
        }
        return {};
    }

    // The tables to write, in the order of their data in the sfnt.
    void plan_tables() {
        for (std::uint32_t i = 0; i < m_tables; ++i) {
            SfntTableEntry e = read_sfnt_entry(m_sfnt, i);
            // A repair changes bytes that a signature covers, so DSIG is dropped only then. This
            // relies on read_directory having settled m_fixing.
            if (m_fixing && e.tag == tag_dsig) {
                warn(woff_warning::dsig_dropped);
                m_dropped_dsig_length = e.length;
                continue;
            }
            // The directory place is taken before sorting: tables at offsets 300 and 100 get
            // places 0 and 1, yet the second one's data is written first.
            m_kept.push_back({e.offset, i, std::uint32_t(m_kept.size())});
        }
        std::stable_sort(m_kept.begin(), m_kept.end(), [](const KeptTable& a, const KeptTable& b) {
            return a.sfnt_offset < b.sfnt_offset;
        });
    }

    // Whether the sizes of the kept tables break the sfnt's own length; found
    // before any table is compressed.
    [[nodiscard]] Result<void> check_sizes() const {
        std::uint64_t total = first_total();
        for (const KeptTable& kept : m_kept) {
            total += read_sfnt_entry(m_sfnt, kept.sfnt_index).length;
            if (total > largest_table)
                return broken(tables_too_long);
            total = padded(total);
        }
        // Overlapping tables can add up to more than the font holds; refusing them here bounds the
        // compression work by the font's size. Padding the font's length lets a font pass that
        // ends without its last 1 to 3 padding bytes.
        if (total > padded(m_sfnt.size()))
            return broken(tables_too_long);
        return {};
    }

    // Compresses and writes the tables behind the header and directory.
    [[nodiscard]] Result<void> write_tables(std::int32_t iterations) {
        ZopfliOptions options;
        ZopfliInitOptions(&options);
        // 0 or less keeps zopfli's own default count.
        if (iterations > 0)
            options.numiterations = iterations;

        std::uint64_t position = woff_header_size + std::uint64_t(woff_entry_size) * m_kept.size();
        m_woff.assign(position, 0);
        m_total = first_total();
        std::vector<ZopfliOutput> outputs = compress_tables(m_sfnt, m_kept, options);
        for (std::size_t k = 0; k < m_kept.size(); ++k) {
            const KeptTable& kept = m_kept[k];
            SfntTableEntry e = read_sfnt_entry(m_sfnt, kept.sfnt_index);
            // The WOFF grows below, so the entry is found again after each resize.
            std::size_t entry_at = woff_header_size + woff_entry_size * kept.woff_index;
            std::uint8_t* entry = m_woff.data() + entry_at;
            write_u32(entry, e.tag);
            write_u32(entry + 4, std::uint32_t(position));
            write_u32(entry + 12, e.length);
            // decode_woff copies this value into the rebuilt font's directory, so a repair must
            // pass on the computed sum.
            write_u32(entry + 16, m_fixing ? m_computed[kept.sfnt_index] : e.checksum);
            if (e.offset % 4 != 0)
                warn(woff_warning::table_unaligned);

            const std::uint8_t* table = m_sfnt.data() + e.offset;
            const ZopfliOutput& compressed = outputs[k];
            const std::uint8_t* block = table;
            std::uint64_t block_length = e.length;
            // Only a strictly smaller block is used, because the decoder takes equal lengths to
            // mean stored data.
            if (compressed.data != nullptr && compressed.size < e.length) {
                if (compressed.size > largest_table)
                    return fail(too_large);
                block = compressed.data;
                block_length = compressed.size;
            }
            // With one table the position starts at 44 + 20 = 64; a block of 101 bytes then ends
            // at 168, the last 3 bytes being zeros from the resize.
            std::uint64_t end = position + padded(block_length);
            if (end > 0xFFFFFFFF)
                return fail(too_large);
            m_woff.resize(end, 0);
            std::memcpy(m_woff.data() + position, block, block_length);
            write_u32(m_woff.data() + entry_at + 8, std::uint32_t(block_length));
            position = end;

            // Tracks the size of the font that a decoder would rebuild, not that of the WOFF. It
            // becomes totalSfntSize, which check_woff compares with its own count.
            m_total += e.length;
            if (m_total > largest_table)
                return broken(tables_too_long);
            m_total = padded(m_total);
        }
        return {};
    }

    // Compares the tables' total with the sfnt's length.
    [[nodiscard]] Result<void> check_length() {
        std::uint64_t length = m_sfnt.size();
        if (m_total > padded(length))
            return broken(tables_too_long);
        // Happens when the font ends right behind its last table: a single table of 54 bytes makes
        // 82 bytes against a total of 84.
        if (m_total > length) {
            warn(woff_warning::short_padding);
        } else if (m_total < length) {
            std::uint64_t allowed =
                sfnt_entry_size + (m_dropped_dsig_length ? padded(*m_dropped_dsig_length) : 0);
            if (length - m_total > allowed)
                warn(woff_warning::extra_data);
        }
        return {};
    }

    // Must follow write_tables, which settles the size of m_woff and m_total and keeps both within
    // the 32 bits they get here.
    void write_header(std::uint16_t major_version, std::uint16_t minor_version) {
        std::uint8_t* p = m_woff.data();
        write_u32(p, signature);
        std::memcpy(p + 4, m_sfnt.data(), 4);
        write_u32(p + 8, std::uint32_t(m_woff.size()));
        write_u16(p + 12, std::uint16_t(m_kept.size()));
        write_u16(p + 14, 0);
        write_u32(p + 16, std::uint32_t(m_total));
        write_u16(p + 20, major_version);
        write_u16(p + 22, minor_version);
        // Metadata and private blocks: offsets and lengths stay 0.
    }

    [[nodiscard]] bool fixing() const { return m_fixing; }
    [[nodiscard]] std::vector<std::uint8_t>& woff() { return m_woff; }
    [[nodiscard]] WoffWarnings warnings() const { return m_warnings; }

private:
    void warn(WoffWarnings warning) { m_warnings |= warning; }
    void fix_checksums() {
        m_fixing = true;
        warn(woff_warning::checksum_fixed);
    }

    [[nodiscard]] std::uint64_t first_total() const {
        return sfnt_header_size + std::uint64_t(sfnt_entry_size) * m_kept.size();
    }

    std::span<const std::uint8_t> m_sfnt;
    WoffWarnings m_warnings = 0;
    std::uint32_t m_tables = 0;
    // Indexed by the font's own directory, dropped tables included.
    std::vector<std::uint32_t> m_computed;
    bool m_fixing = false;
    std::optional<std::uint32_t> m_dropped_dsig_length;
    std::vector<KeptTable> m_kept;
    std::vector<std::uint8_t> m_woff;
    std::uint64_t m_total = 0;
};

Result<WoffData> encode_pass(std::span<const std::uint8_t> sfnt, std::uint16_t major_version,
                             std::uint16_t minor_version, std::int32_t iterations, int pass) {
    try {
        PassEncoder encoder(sfnt);
        KESMO_TRY(encoder.read_directory());
        encoder.plan_tables();
        KESMO_TRY(encoder.check_sizes());
        KESMO_TRY(encoder.write_tables(iterations));
        KESMO_TRY(encoder.check_length());
        // Written even when a repair follows, since decode_woff refuses a WOFF without a valid
        // header.
        encoder.write_header(major_version, minor_version);
        if (!encoder.fixing())
            return WoffData{std::move(encoder.woff()), encoder.warnings()};
        // The WOFF still holds the font's stale head table: rebuild the font
        // from it, which recomputes every checksum, and encode that.
        assert(pass < max_passes && "a rebuilt font has matching checksums");
        // An unaligned table shows why three passes may be needed. Its sum is taken as 0; if the
        // font states another value, pass 1 passes on that 0 and the rebuild aligns the table.
        // Pass 2 then finds the real sum and rebuilds again, and pass 3 agrees.
        if (pass >= max_passes)
            return broken("The font's checksums cannot be repaired");
        WoffData rebuilt = KESMO_TRY(decode_woff(encoder.woff()));
        // Swapping with an empty vector frees the memory before the next pass needs its own;
        // clear() would keep the capacity.
        std::vector<std::uint8_t>().swap(encoder.woff());
        WoffData woff = KESMO_TRY(
            encode_pass(rebuilt.bytes, major_version, minor_version, iterations, pass + 1));
        // The later pass sees a font already repaired, so what this pass and the rebuild found has
        // to be added here.
        woff.warnings |= encoder.warnings() | rebuilt.warnings;
        return woff;
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory to build the WOFF font");
    }
}

} // namespace

// A result of 0 also stands for a sum that cannot be taken, for instance because the table is
// unaligned or its padding runs past the font's end. read_directory then sees a mismatch unless
// the font states 0 as well.
std::uint32_t sfnt_table_checksum(const SfntTableEntry& entry, std::span<const std::uint8_t> sfnt) {
    if (entry.offset % 4 != 0)
        return 0;
    std::uint64_t length = padded(entry.length);
    if (length > sfnt.size() || entry.offset > sfnt.size() - length)
        return 0;
    // Takes in the font's own padding bytes, so nonzero padding changes the sum; a rebuilt font
    // has zeros there.
    std::uint32_t sum = word_sum(sfnt.data() + entry.offset, length);
    if (is_head_tag(entry.tag)) {
        if (length < min_head_length)
            return 0;
        // The adjustment is derived from the sum of the whole font, so it has to stay out of
        // head's own. Unsigned wraparound keeps the subtraction exact.
        sum -= read_u32(sfnt.data() + entry.offset + adjustment_offset);
    }
    return sum;
}

Result<WoffData> encode_woff(std::span<const std::uint8_t> sfnt, std::uint16_t major_version,
                             std::uint16_t minor_version, std::int32_t iterations) {
    return encode_pass(sfnt, major_version, minor_version, iterations, 1);
}

} // namespace kesmo::html_export
