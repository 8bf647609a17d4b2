/*
 * Builds small sfnt fonts in memory and reads back the table directories of sfnt and WOFF data.
 * build_sfnt reserves the header and directory, appends each table's data while filling in its
 * entry, and finally calls set_adjustment_from_directory, which needs the finished checksums.
 * Numbers are big-endian, and the helpers that read and write them throw when a position lies past
 * the end.
 */
#include "sfnt_builder.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace kesmo::html_export::testing {

std::uint32_t be32(const Bytes& data, std::size_t offset) {
    // Widened to unsigned first, because a byte of 0x80 or more shifted by 24 does not fit an int.
    return std::uint32_t(data.at(offset)) << 24 | std::uint32_t(data.at(offset + 1)) << 16 |
           std::uint32_t(data.at(offset + 2)) << 8 | std::uint32_t(data.at(offset + 3));
}

std::uint16_t be16(const Bytes& data, std::size_t offset) {
    return std::uint16_t(data.at(offset) << 8 | data.at(offset + 1));
}

void put_be32(Bytes& data, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        data.at(offset + i) = std::uint8_t(value >> (24 - 8 * i));
}

void put_be16(Bytes& data, std::size_t offset, std::uint16_t value) {
    data.at(offset) = std::uint8_t(value >> 8);
    data.at(offset + 1) = std::uint8_t(value);
}

// Bytes come in runs of seven that step by 13 and wrap at 256: seed 3 gives seven 3s, then seven
// 16s.
Bytes table_bytes(std::size_t length, std::uint8_t seed) {
    Bytes data(length);
    for (std::size_t i = 0; i < length; ++i)
        data[i] = std::uint8_t((i / 7) * 13 + seed);
    return data;
}

// The checksum adjustment at offset 8 must be zero while the table is summed. A length under 12
// throws.
Bytes head_table(std::size_t length) {
    Bytes head = table_bytes(length, 3);
    put_be32(head, 8, 0);
    return head;
}

namespace {

std::uint32_t tag_value(const std::string& tag) {
    if (tag.size() != 4)
        throw std::invalid_argument("tags have four characters");
    return std::uint32_t(std::uint8_t(tag[0])) << 24 | std::uint32_t(std::uint8_t(tag[1])) << 16 |
           std::uint32_t(std::uint8_t(tag[2])) << 8 | std::uint32_t(std::uint8_t(tag[3]));
}

// Sums big-endian words modulo 2^32. Bytes past the end count as zero, so a final 01 02 adds
// 0x01020000.
std::uint32_t words(const Bytes& data, std::size_t offset, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = word << 8 | (offset + i + k < data.size() ? data[offset + i + k] : 0);
        sum += word;
    }
    return sum;
}

} // namespace

Bytes build_sfnt(std::vector<TestTable> tables, const SfntLayout& layout) {
    std::sort(tables.begin(), tables.end(),
              [](const TestTable& a, const TestTable& b) { return a.tag < b.tag; });
    std::size_t count = tables.size();
    Bytes sfnt(12 + 16 * count, 0);
    put_be32(sfnt, 0, layout.version);
    put_be16(sfnt, 4, std::uint16_t(count));
    // The largest power of two not above the count: five tables give power 4 and selector 2, so
    // the fields are 64, 2 and 80 - 64 = 16.
    std::uint16_t power = 1;
    std::uint16_t selector = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++selector;
    }
    put_be16(sfnt, 6, std::uint16_t(power * 16));
    put_be16(sfnt, 8, selector);
    put_be16(sfnt, 10, std::uint16_t(count * 16 - power * 16));

    // Holds positions in the sorted list. Only the data moves with data_order; the directory stays
    // sorted by tag, so data_order has to name each table once.
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    if (!layout.data_order.empty()) {
        order.clear();
        for (const std::string& tag : layout.data_order) {
            for (std::size_t i = 0; i < count; ++i) {
                if (tables[i].tag == tag)
                    order.push_back(i);
            }
        }
    }
    for (std::size_t n = 0; n < order.size(); ++n) {
        const TestTable& table = tables[order[n]];
        sfnt.resize(sfnt.size() + table.gap_before, 0);
        std::size_t offset = sfnt.size();
        sfnt.insert(sfnt.end(), table.data.begin(), table.data.end());
        bool last = n + 1 == order.size();
        // Five bytes of data are padded to eight. Dropping the last padding leaves the checksum
        // unchanged, since words() reads the absent bytes as zero.
        if (!(last && layout.drop_final_padding))
            sfnt.resize((sfnt.size() + 3) & ~std::size_t(3), 0);
        std::uint32_t checksum = words(sfnt, offset, (table.data.size() + 3) & ~std::size_t(3));
        std::size_t entry = 12 + 16 * order[n];
        put_be32(sfnt, entry, tag_value(table.tag));
        put_be32(sfnt, entry + 4, checksum);
        put_be32(sfnt, entry + 8, std::uint32_t(offset));
        // The length without padding.
        put_be32(sfnt, entry + 12, std::uint32_t(table.data.size()));
    }
    // These bytes belong to no table and enter no checksum.
    sfnt.resize(sfnt.size() + layout.trailing_bytes, 0x5A);
    set_adjustment_from_directory(sfnt);
    return sfnt;
}

void set_adjustment_from_directory(Bytes& sfnt) {
    std::uint16_t count = be16(sfnt, 4);
    // Adds the header and directory to the stored table checksums instead of summing the data
    // again, so the entries must be final. Without a head table the font stays as it is.
    std::uint32_t sum = words(sfnt, 0, 12 + 16 * std::size_t(count));
    std::optional<std::size_t> head;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t entry = 12 + 16 * i;
        sum += be32(sfnt, entry + 4);
        if (be32(sfnt, entry) == tag_value("head"))
            head = be32(sfnt, entry + 8);
    }
    if (head)
        put_be32(sfnt, *head + 8, 0xB1B0AFBA - sum);
}

// Gives the position of the directory entry, not of the table's data.
std::size_t sfnt_entry_offset(const Bytes& sfnt, const std::string& tag) {
    std::uint16_t count = be16(sfnt, 4);
    for (std::size_t i = 0; i < count; ++i) {
        if (be32(sfnt, 12 + 16 * i) == tag_value(tag))
            return 12 + 16 * i;
    }
    throw std::invalid_argument("no table " + tag);
}

std::vector<WoffTable> woff_tables(const Bytes& woff) {
    std::vector<WoffTable> tables;
    std::uint16_t count = be16(woff, 12);
    for (std::size_t i = 0; i < count; ++i) {
        // A WOFF header takes 44 bytes and each directory entry 20.
        std::size_t p = 44 + 20 * i;
        std::uint32_t tag = be32(woff, p);
        std::string name;
        for (int k = 3; k >= 0; --k)
            name += char(tag >> (8 * k));
        tables.push_back(
            {name, be32(woff, p + 4), be32(woff, p + 8), be32(woff, p + 12), be32(woff, p + 16)});
    }
    return tables;
}

} // namespace kesmo::html_export::testing
