#pragma once

// Small sfnt fonts made by the tests: tables in tag order, each at an aligned
// offset with zero padding, with right checksums and checkSumAdjustment unless
// a test breaks them afterwards.

#include <cstdint>
#include <string>
#include <vector>

#include "support.hpp"

namespace kesmo::html_export::testing {

struct TestTable {
    std::string tag;
    Bytes data;
    // Bytes inserted before the table (an odd count leaves it unaligned).
    std::uint32_t gap_before = 0;
};

struct SfntLayout {
    std::uint32_t version = 0x00010000;
    // Bytes appended after the last table's padding.
    std::uint32_t trailing_bytes = 0;
    // The data ends right after the last table, without its padding.
    bool drop_final_padding = false;
    // Tags in the order their data is written; empty: the directory's order.
    std::vector<std::string> data_order{};
};

// A table of `length` bytes whose content depends on `seed`.
[[nodiscard]] Bytes table_bytes(std::size_t length, std::uint8_t seed);
// A head table of 54 bytes (or `length`), checkSumAdjustment zero.
[[nodiscard]] Bytes head_table(std::size_t length = 54);

[[nodiscard]] Bytes build_sfnt(std::vector<TestTable> tables, const SfntLayout& layout = {});

// Directory access for tests that change a built font.
[[nodiscard]] std::uint32_t be32(const Bytes& data, std::size_t offset);
[[nodiscard]] std::uint16_t be16(const Bytes& data, std::size_t offset);
void put_be32(Bytes& data, std::size_t offset, std::uint32_t value);
void put_be16(Bytes& data, std::size_t offset, std::uint16_t value);
// Sets head's checkSumAdjustment from the directory's stored checksums.
void set_adjustment_from_directory(Bytes& sfnt);
// The byte offset of the directory entry with the tag, or of the n-th entry.
[[nodiscard]] std::size_t sfnt_entry_offset(const Bytes& sfnt, const std::string& tag);

// A WOFF's directory entry, read back.
struct WoffTable {
    std::string tag;
    std::uint32_t offset;
    std::uint32_t comp_length;
    std::uint32_t orig_length;
    std::uint32_t orig_checksum;
};
[[nodiscard]] std::vector<WoffTable> woff_tables(const Bytes& woff);

} // namespace kesmo::html_export::testing
