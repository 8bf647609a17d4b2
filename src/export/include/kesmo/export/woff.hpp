#pragma once

// WOFF 1.0 for embedding installed fonts in an export: one sfnt font (TrueType
// or CFF, not a collection) packed table by table, each table compressed with
// zopfli when that makes it smaller. The decoder rebuilds the sfnt; the
// encoder uses it to repair fonts whose checksums do not match their data.
//
// Status words: the low 8 bits are an error code, the bits above warnings
// that never stop the work. A status passed in with an error code does
// nothing and stays as it is. On failure a call replaces the status with its
// error code and the warnings it found before the error; on success it adds
// its warnings. Calls keep no state and may run on several threads at once.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kesmo::html_export {

using WoffStatus = std::uint32_t;

namespace woff_status {
inline constexpr WoffStatus ok = 0;
// An allocation failed, or the WOFF would outgrow 32 bits.
inline constexpr WoffStatus no_memory = 1;
inline constexpr WoffStatus malformed = 2;
// A compressed table did not inflate to its stated length.
inline constexpr WoffStatus inflate_failed = 3;
inline constexpr WoffStatus not_woff = 4;
// No data was given.
inline constexpr WoffStatus bad_argument = 6;
inline constexpr WoffStatus error_mask = 0xFF;

// The sfnt version (or WOFF flavor) is none of 0x00010000, "OTTO", "true".
inline constexpr WoffStatus flavour_unrecognised = 0x100;
// Checksums did not match the data and were recomputed.
inline constexpr WoffStatus checksum_fixed = 0x200;
inline constexpr WoffStatus table_unaligned = 0x400;
// The sfnt is longer than its tables account for.
inline constexpr WoffStatus extra_data = 0x800;
// The sfnt ends inside the padding after its last table.
inline constexpr WoffStatus short_padding = 0x1000;
// The DSIG table was left out because the font's data was changed.
inline constexpr WoffStatus dsig_dropped = 0x2000;
} // namespace woff_status

[[nodiscard]] constexpr WoffStatus woff_error_code(WoffStatus status) {
    return status & woff_status::error_mask;
}

// One table directory entry of an sfnt.
struct SfntTableEntry {
    std::uint32_t tag = 0;
    std::uint32_t checksum = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// The WOFF form of an sfnt. `iterations` is zopfli's iteration count per table
// (0 or less: zopfli's default of 15). Fails with bad_argument when `sfnt` has
// no data pointer, malformed when its directory or tables break the sfnt
// rules, no_memory when memory runs out.
[[nodiscard]] std::optional<std::vector<std::uint8_t>>
encode_woff(std::span<const std::uint8_t> sfnt, std::uint16_t major_version,
            std::uint16_t minor_version, std::int32_t iterations, WoffStatus* status = nullptr);

// The sfnt rebuilt from a WOFF (totalSfntSize bytes). Fails with the code of
// check_woff, no_memory, or inflate_failed.
[[nodiscard]] std::optional<std::vector<std::uint8_t>>
decode_woff(std::span<const std::uint8_t> woff, WoffStatus* status = nullptr);

// The error code of the WOFF header and directory tests (0 when they pass).
[[nodiscard]] WoffStatus check_woff(std::span<const std::uint8_t> woff);

// Rebuilds the sfnt of a WOFF into `destination`, which must hold
// totalSfntSize bytes; gives the sfnt length, 0 on failure.
[[nodiscard]] std::uint32_t rebuild_sfnt(std::span<const std::uint8_t> woff,
                                         std::span<std::uint8_t> destination,
                                         WoffStatus* status = nullptr);

// The OpenType checksum of one table (for "head" and "bhed" without the
// checkSumAdjustment word); 0 for a table that is unaligned, does not fit the
// data with its padding, or is a head table shorter than 54 bytes.
[[nodiscard]] std::uint32_t sfnt_table_checksum(const SfntTableEntry& entry,
                                                std::span<const std::uint8_t> sfnt);

} // namespace kesmo::html_export
