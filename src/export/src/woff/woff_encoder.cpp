#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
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
    unsigned char* data = nullptr;
    std::size_t size = 0;

    ZopfliOutput() = default;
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
    auto work = [&] {
        for (std::size_t i = next++; i < kept.size(); i = next++) {
            SfntTableEntry e = read_sfnt_entry(sfnt, kept[i].sfnt_index);
            if (e.length != 0)
                ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, sfnt.data() + e.offset, e.length,
                               &outputs[i].data, &outputs[i].size);
        }
    };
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

std::optional<std::vector<std::uint8_t>>
encode_pass(std::span<const std::uint8_t> sfnt, std::uint16_t major_version,
            std::uint16_t minor_version, std::int32_t iterations, WoffStatus* status, int pass);

// Steps of one pass. Fails with a status code; warnings go into `scope`.
class PassEncoder {
public:
    PassEncoder(std::span<const std::uint8_t> sfnt, StatusScope& scope)
        : m_sfnt(sfnt), m_scope(scope) {}

    // Reads and checks the offset table and directory.
    [[nodiscard]] WoffStatus read_directory() {
        if (m_sfnt.data() == nullptr || m_sfnt.size() > 0xFFFFFFFF)
            return woff_status::bad_argument;
        if (m_sfnt.size() < sfnt_header_size)
            return woff_status::malformed;
        if (!is_known_flavour(read_u32(m_sfnt.data())))
            m_scope.warn(woff_status::flavour_unrecognised);
        std::uint64_t length = m_sfnt.size();
        m_tables = read_u16(m_sfnt.data() + 4);
        if (m_tables == 0 || sfnt_header_size + std::uint64_t(sfnt_entry_size) * m_tables > length)
            return woff_status::malformed;

        std::uint32_t previous_tag = 0;
        std::uint32_t sum = 0;
        std::optional<SfntTableEntry> head;
        m_computed.resize(m_tables);
        for (std::uint32_t i = 0; i < m_tables; ++i) {
            SfntTableEntry e = read_sfnt_entry(m_sfnt, i);
            if (e.length > length || e.length > largest_table || e.offset > length - e.length)
                return woff_status::malformed;
            m_computed[i] = sfnt_table_checksum(e, m_sfnt);
            if (m_computed[i] != e.checksum)
                fix_checksums();
            if (e.tag <= previous_tag)
                return woff_status::malformed;
            previous_tag = e.tag;
            if (is_head_tag(e.tag)) {
                if (e.length < min_head_length)
                    return woff_status::malformed;
                head = e;
            }
            sum += m_computed[i];
        }
        if (!head)
            return woff_status::malformed;
        if (!m_fixing) {
            sum += word_sum(m_sfnt.data(), sfnt_header_size + sfnt_entry_size * m_tables);
            std::uint32_t stored = read_u32(m_sfnt.data() + head->offset + adjustment_offset);
            if (checksum_magic - sum != stored)
                fix_checksums();
        }
        return woff_status::ok;
    }

    // The tables to write, in the order of their data in the sfnt.
    void plan_tables() {
        for (std::uint32_t i = 0; i < m_tables; ++i) {
            SfntTableEntry e = read_sfnt_entry(m_sfnt, i);
            if (m_fixing && e.tag == tag_dsig) {
                m_scope.warn(woff_status::dsig_dropped);
                m_dropped_dsig_length = e.length;
                continue;
            }
            m_kept.push_back({e.offset, i, std::uint32_t(m_kept.size())});
        }
        std::stable_sort(m_kept.begin(), m_kept.end(), [](const KeptTable& a, const KeptTable& b) {
            return a.sfnt_offset < b.sfnt_offset;
        });
    }

    // Whether the sizes of the kept tables break the sfnt's own length; found
    // before any table is compressed, with the warnings the table loop would
    // have raised by then.
    [[nodiscard]] WoffStatus check_sizes() {
        WoffStatus warnings = 0;
        std::uint64_t total = first_total();
        for (const KeptTable& kept : m_kept) {
            if (kept.sfnt_offset % 4 != 0)
                warnings |= woff_status::table_unaligned;
            total += read_sfnt_entry(m_sfnt, kept.sfnt_index).length;
            if (total > largest_table) {
                m_scope.warn(warnings);
                return woff_status::malformed;
            }
            total = padded(total);
        }
        if (total > padded(m_sfnt.size())) {
            m_scope.warn(warnings);
            return woff_status::malformed;
        }
        return woff_status::ok;
    }

    // Compresses and writes the tables behind the header and directory.
    [[nodiscard]] WoffStatus write_tables(std::int32_t iterations) {
        ZopfliOptions options;
        ZopfliInitOptions(&options);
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
            write_u32(entry + 16, m_fixing ? m_computed[kept.sfnt_index] : e.checksum);
            if (e.offset % 4 != 0)
                m_scope.warn(woff_status::table_unaligned);

            const std::uint8_t* table = m_sfnt.data() + e.offset;
            const ZopfliOutput& compressed = outputs[k];
            const std::uint8_t* block = table;
            std::uint64_t block_length = e.length;
            if (compressed.data != nullptr && compressed.size < e.length) {
                if (compressed.size > largest_table)
                    return woff_status::no_memory;
                block = compressed.data;
                block_length = compressed.size;
            }
            std::uint64_t end = position + padded(block_length);
            if (end > 0xFFFFFFFF)
                return woff_status::no_memory;
            m_woff.resize(end, 0);
            std::memcpy(m_woff.data() + position, block, block_length);
            write_u32(m_woff.data() + entry_at + 8, std::uint32_t(block_length));
            position = end;

            m_total += e.length;
            if (m_total > largest_table)
                return woff_status::malformed;
            m_total = padded(m_total);
        }
        return woff_status::ok;
    }

    // Compares the tables' total with the sfnt's length.
    [[nodiscard]] WoffStatus check_length() {
        std::uint64_t length = m_sfnt.size();
        if (m_total > padded(length))
            return woff_status::malformed;
        if (m_total > length) {
            m_scope.warn(woff_status::short_padding);
        } else if (m_total < length) {
            std::uint64_t allowed =
                sfnt_entry_size + (m_dropped_dsig_length ? padded(*m_dropped_dsig_length) : 0);
            if (length - m_total > allowed)
                m_scope.warn(woff_status::extra_data);
        }
        return woff_status::ok;
    }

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

private:
    void fix_checksums() {
        m_fixing = true;
        m_scope.warn(woff_status::checksum_fixed);
    }

    [[nodiscard]] std::uint64_t first_total() const {
        return sfnt_header_size + std::uint64_t(sfnt_entry_size) * m_kept.size();
    }

    std::span<const std::uint8_t> m_sfnt;
    StatusScope& m_scope;
    std::uint32_t m_tables = 0;
    std::vector<std::uint32_t> m_computed;
    bool m_fixing = false;
    std::optional<std::uint32_t> m_dropped_dsig_length;
    std::vector<KeptTable> m_kept;
    std::vector<std::uint8_t> m_woff;
    std::uint64_t m_total = 0;
};

std::optional<std::vector<std::uint8_t>>
encode_pass(std::span<const std::uint8_t> sfnt, std::uint16_t major_version,
            std::uint16_t minor_version, std::int32_t iterations, WoffStatus* status, int pass) {
    StatusScope scope(status);
    if (scope.blocked())
        return std::nullopt;
    std::optional<std::vector<std::uint8_t>> woff;
    try {
        PassEncoder encoder(sfnt, scope);
        WoffStatus code = encoder.read_directory();
        if (code == woff_status::ok) {
            encoder.plan_tables();
            code = encoder.check_sizes();
        }
        if (code == woff_status::ok)
            code = encoder.write_tables(iterations);
        if (code == woff_status::ok)
            code = encoder.check_length();
        if (code != woff_status::ok) {
            scope.fail(code);
            return std::nullopt;
        }
        encoder.write_header(major_version, minor_version);
        if (!encoder.fixing()) {
            scope.succeed();
            return std::move(encoder.woff());
        }
        // The WOFF still holds the font's stale head table: rebuild the font
        // from it, which recomputes every checksum, and encode that.
        assert(pass < max_passes && "a rebuilt font has matching checksums");
        if (pass >= max_passes) {
            scope.fail(woff_status::malformed);
            return std::nullopt;
        }
        WoffStatus passes = scope.found();
        std::optional<std::vector<std::uint8_t>> rebuilt = decode_woff(encoder.woff(), &passes);
        std::vector<std::uint8_t>().swap(encoder.woff());
        if (rebuilt)
            woff =
                encode_pass(*rebuilt, major_version, minor_version, iterations, &passes, pass + 1);
        if (!woff) {
            scope.fail_with(passes);
            return std::nullopt;
        }
        scope.warn(passes);
    } catch (const std::bad_alloc&) {
        scope.fail(woff_status::no_memory);
        return std::nullopt;
    }
    scope.succeed();
    return woff;
}

} // namespace

std::uint32_t sfnt_table_checksum(const SfntTableEntry& entry, std::span<const std::uint8_t> sfnt) {
    if (entry.offset % 4 != 0)
        return 0;
    std::uint64_t length = padded(entry.length);
    if (length > sfnt.size() || entry.offset > sfnt.size() - length)
        return 0;
    std::uint32_t sum = word_sum(sfnt.data() + entry.offset, length);
    if (is_head_tag(entry.tag)) {
        if (length < min_head_length)
            return 0;
        sum -= read_u32(sfnt.data() + entry.offset + adjustment_offset);
    }
    return sum;
}

std::optional<std::vector<std::uint8_t>> encode_woff(std::span<const std::uint8_t> sfnt,
                                                     std::uint16_t major_version,
                                                     std::uint16_t minor_version,
                                                     std::int32_t iterations, WoffStatus* status) {
    return encode_pass(sfnt, major_version, minor_version, iterations, status, 1);
}

} // namespace kesmo::html_export
