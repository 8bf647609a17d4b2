/*
 * Checks a WOFF font and turns it back into an sfnt font. check_woff holds the header and
 * directory to the bounds that the rebuild relies on, so rebuild_sfnt runs it before it touches
 * the destination; it then writes the offset table, the directory and table data, and last the
 * font-wide checksum. decode_woff allocates the buffer itself: it first refuses impossible sizes,
 * then hands the buffer to rebuild_sfnt. Oddities that still leave a usable result come back as
 * warnings, broken data as errors.
 */
#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <optional>
#include <vector>

#include <zlib.h>

#include "woff_format.hpp"

namespace kesmo::html_export {

using namespace woff;

namespace {

// A directory entry in host byte order. A comp_length equal to orig_length means that the block is
// stored as it is, a smaller one that it is zlib data.
struct WoffEntry {
    std::uint32_t tag;
    std::uint32_t offset;
    std::uint32_t comp_length;
    std::uint32_t orig_length;
    std::uint32_t orig_checksum;
};

// Reads without a bounds check: check_woff compares the directory's end with the data before its
// first call.
WoffEntry read_entry(std::span<const std::uint8_t> woff, std::uint32_t index) {
    const std::uint8_t* p = woff.data() + woff_header_size + woff_entry_size * index;
    return {read_u32(p), read_u32(p + 4), read_u32(p + 8), read_u32(p + 12), read_u32(p + 16)};
}

std::uint16_t table_count(std::span<const std::uint8_t> woff) {
    return read_u16(woff.data() + 12);
}
std::uint32_t total_sfnt_size(std::span<const std::uint8_t> woff) {
    return read_u32(woff.data() + 16);
}

// Deflate cannot expand a byte to more than 1032 bytes, so a table that
// claims more cannot inflate to its stated length; refusing it up front keeps
// a few bytes of WOFF from claiming gigabytes.
constexpr std::uint64_t max_inflation = 1032;

// Only decode_woff asks this, since it allocates the stated size itself. 10 stored bytes may claim
// up to 10320, and a table with no stored bytes may claim none. The product is taken in 64 bits
// because a 32-bit one could wrap.
bool inflation_possible(std::span<const std::uint8_t> woff) {
    for (std::uint32_t i = 0; i < table_count(woff); ++i) {
        WoffEntry e = read_entry(woff, i);
        if (e.comp_length < e.orig_length &&
            e.orig_length > std::uint64_t(e.comp_length) * max_inflation)
            return false;
    }
    return true;
}

// searchRange, entrySelector and rangeShift for a table count. Beyond 4095
// tables the 16-bit fields cannot hold the values; they are saturated.
struct SearchFields {
    std::uint16_t search_range;
    std::uint16_t entry_selector;
    std::uint16_t range_shift;
};

// For 10 tables the loop stops at selector 3, as 16 exceeds 10, so the range is 8 * 16 = 128 and
// the shift 160 - 128 = 32. No tables give three zeros.
SearchFields search_fields(std::uint16_t tables) {
    std::uint32_t selector = 0;
    while (tables != 0 && (std::uint32_t(1) << (selector + 1)) <= tables)
        ++selector;
    std::uint32_t range = tables == 0 ? 0 : (std::uint32_t(1) << selector) * 16;
    std::uint32_t shift = std::uint32_t(tables) * 16 - range;
    return {std::uint16_t(std::min<std::uint32_t>(range, 0xFFFF)), std::uint16_t(selector),
            std::uint16_t(std::min<std::uint32_t>(shift, 0xFFFF))};
}

constexpr const char* inflate_failed = "A WOFF table does not inflate to its stated length";

} // namespace

Result<void> check_woff(std::span<const std::uint8_t> woff) {
    if (woff.data() == nullptr || woff.empty())
        return fail("No WOFF data was given");
    if (woff.size() < woff_header_size)
        return broken("The WOFF data is shorter than its header");
    const std::uint8_t* p = woff.data();
    if (read_u32(p) != signature)
        return broken("The data is not a WOFF font");
    if (read_u32(p + 8) != woff.size())
        return broken("The WOFF header gives another length than the data's");
    if (read_u16(p + 14) != 0)
        return broken("The WOFF header's reserved field is not 0");
    std::uint64_t length = woff.size();
    std::uint32_t tables = table_count(woff);
    if (woff_header_size + std::uint64_t(woff_entry_size) * tables > length)
        return broken("The WOFF table directory runs past its end");
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < tables; ++i) {
        WoffEntry e = read_entry(woff, i);
        if (e.comp_length > e.orig_length)
            return broken("A WOFF table is stored longer than its original");
        // The length is tested first so that the subtraction cannot wrap below 0.
        if (e.comp_length > length || e.offset > length - e.comp_length)
            return broken("A WOFF table lies outside its data");
        if (e.orig_length > largest_table)
            return broken("A WOFF table is 4 GiB or longer");
        sum += padded(e.orig_length);
        if (sum > 0xFFFFFFFF)
            return broken("The WOFF font's tables add up to 4 GiB or more");
    }
    // Counted the way rebuild_sfnt lays the font out: a single table of 54 bytes gives 12 + 16 +
    // 56 = 84. As the header must agree, its stated size can serve there as the room that the
    // destination needs.
    std::uint64_t total = sfnt_header_size + std::uint64_t(sfnt_entry_size) * tables + sum;
    if (total > 0xFFFFFFFF || total != total_sfnt_size(woff))
        return broken("The WOFF header's totalSfntSize does not match its tables");
    return {};
}

Result<WoffWarnings> rebuild_sfnt(std::span<const std::uint8_t> woff,
                                  std::span<std::uint8_t> destination) {
    KESMO_TRY(check_woff(woff));
    std::uint32_t total = total_sfnt_size(woff);
    if (destination.size() < total)
        return fail("The destination is smaller than the font");
    WoffWarnings warnings = 0;
    std::uint8_t* out = destination.data();
    std::uint16_t tables = table_count(woff);

    // 1. Offset table.
    std::uint32_t flavour = read_u32(woff.data() + 4);
    if (!is_known_flavour(flavour))
        warnings |= woff_warning::flavour_unrecognised;
    SearchFields search = search_fields(tables);
    write_u32(out, flavour);
    write_u16(out + 4, tables);
    write_u16(out + 6, search.search_range);
    write_u16(out + 8, search.entry_selector);
    write_u16(out + 10, search.range_shift);

    // 2. Tables in the order of their data in the WOFF.
    std::vector<std::uint32_t> order(tables);
    std::iota(order.begin(), order.end(), 0);
    // Stable, so that tables with the same offset, such as an empty one and its successor, keep
    // their directory order.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return read_entry(woff, a).offset < read_entry(woff, b).offset;
    });

    // 3. Table data, each block aligned and followed by zero bytes.
    std::uint64_t place = sfnt_header_size + std::uint64_t(sfnt_entry_size) * tables;
    std::uint32_t sum = 0;
    std::optional<WoffEntry> head;
    std::uint32_t head_offset = 0;
    for (std::uint32_t index : order) {
        WoffEntry e = read_entry(woff, index);
        // The directory keeps the WOFF's entry order while the data follows the sorted order, so
        // the entry is found by `index` and the data by `place`.
        std::uint8_t* entry = out + sfnt_header_size + sfnt_entry_size * index;
        write_u32(entry, e.tag);
        write_u32(entry + 4, e.orig_checksum);
        write_u32(entry + 8, std::uint32_t(place));
        write_u32(entry + 12, e.orig_length);
        if (e.comp_length < e.orig_length) {
            // uncompress takes the room from `inflated` and leaves the length it wrote there, so a
            // block that yields fewer bytes than stated is refused too.
            uLongf inflated = e.orig_length;
            int result = uncompress(out + place, &inflated, woff.data() + e.offset, e.comp_length);
            if (result != Z_OK || inflated != e.orig_length)
                return broken(inflate_failed);
        } else {
            std::memcpy(out + place, woff.data() + e.offset, e.orig_length);
        }
        std::uint64_t end = std::min<std::uint64_t>(padded(place + e.orig_length), total);
        // The destination may hold old bytes, so the padding is cleared here: a table of 54 bytes
        // gets 2 zeros.
        std::memset(out + place + e.orig_length, 0, end - place - e.orig_length);
        if (is_head_tag(e.tag)) {
            head = e;
            head_offset = std::uint32_t(place);
        }
        place = end;
        // Adds the checksum that the directory states; the table's data is not summed again.
        sum += e.orig_checksum;
    }

    // 4. checkSumAdjustment of the rebuilt font.
    if (head) {
        if (head->orig_length < min_head_length)
            return broken("The WOFF font's head table is shorter than 54 bytes");
        // The header and directory are complete only now, so their words join the sum last.
        // Writing the adjustment afterwards leaves the sum valid, because a head table's checksum
        // leaves that field out.
        sum += word_sum(out, sfnt_header_size + std::uint64_t(sfnt_entry_size) * tables);
        std::uint32_t adjustment = checksum_magic - sum;
        if (read_u32(out + head_offset + adjustment_offset) != adjustment)
            warnings |= woff_warning::checksum_fixed;
        write_u32(out + head_offset + adjustment_offset, adjustment);
    }
    return warnings;
}

Result<WoffData> decode_woff(std::span<const std::uint8_t> woff) {
    KESMO_TRY(check_woff(woff));
    if (!inflation_possible(woff))
        return broken(inflate_failed);
    WoffData sfnt;
    try {
        sfnt.bytes.resize(total_sfnt_size(woff));
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory to decode the WOFF font");
    }
    sfnt.warnings = KESMO_TRY(rebuild_sfnt(woff, sfnt.bytes));
    return sfnt;
}

} // namespace kesmo::html_export
