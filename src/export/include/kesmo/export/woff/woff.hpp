#pragma once

// WOFF 1.0 for embedding installed fonts in an export: one sfnt font (TrueType
// or CFF, not a collection) packed table by table, each table compressed with
// zopfli when that makes it smaller. The decoder rebuilds the sfnt; the
// encoder uses it to repair fonts whose checksums do not match their data.
//
// A result carries the warnings found on the way, which never stop the work;
// a failure carries the reason only. Calls keep no state and may run on
// several threads at once.

#include <cstdint>
#include <span>
#include <vector>

#include <kesmo/error.hpp>

namespace kesmo::html_export {

// Bits of what the encoder or decoder noticed and worked around.
using WoffWarnings = std::uint32_t;

namespace woff_warning {
// The sfnt version (or WOFF flavor) is none of 0x00010000, "OTTO", "true".
inline constexpr WoffWarnings flavour_unrecognised = 0x100;
// Checksums did not match the data and were recomputed.
inline constexpr WoffWarnings checksum_fixed = 0x200;
inline constexpr WoffWarnings table_unaligned = 0x400;
// The sfnt is longer than its tables account for.
inline constexpr WoffWarnings extra_data = 0x800;
// The sfnt ends inside the padding after its last table.
inline constexpr WoffWarnings short_padding = 0x1000;
// The DSIG table was left out because the font's data was changed.
inline constexpr WoffWarnings dsig_dropped = 0x2000;
} // namespace woff_warning

// A WOFF or sfnt made by a call, with its warnings.
struct WoffData {
    std::vector<std::uint8_t> bytes;
    WoffWarnings warnings = 0;
};

// One table directory entry of an sfnt.
struct SfntTableEntry {
    std::uint32_t tag = 0;
    std::uint32_t checksum = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// The WOFF form of an sfnt. `iterations` is zopfli's iteration count per table
// (0 or less: zopfli's default of 15). Fails with "No font data was given",
// with a reason naming the sfnt rule its directory or tables break ("The
// font has no head table", ...), with "The WOFF font would be 4 GiB or
// larger" or with "Not enough memory to build the WOFF font".
[[nodiscard]] Result<WoffData> encode_woff(std::span<const std::uint8_t> sfnt,
                                           std::uint16_t major_version, std::uint16_t minor_version,
                                           std::int32_t iterations);

// The sfnt rebuilt from a WOFF (totalSfntSize bytes). Fails with the reason
// of check_woff, "A WOFF table does not inflate to its stated length" or
// "Not enough memory to decode the WOFF font".
[[nodiscard]] Result<WoffData> decode_woff(std::span<const std::uint8_t> woff);

// The WOFF header and directory tests of the decoder. Fails with "No WOFF
// data was given", "The data is not a WOFF font" or a reason naming the rule
// the header or directory breaks.
[[nodiscard]] Result<void> check_woff(std::span<const std::uint8_t> woff);

// Rebuilds the sfnt of a WOFF into `destination`, which must hold
// totalSfntSize bytes ("The destination is smaller than the font"); gives
// the warnings.
[[nodiscard]] Result<WoffWarnings> rebuild_sfnt(std::span<const std::uint8_t> woff,
                                                std::span<std::uint8_t> destination);

// The OpenType checksum of one table (for "head" and "bhed" without the
// checkSumAdjustment word); 0 for a table that is unaligned, does not fit the
// data with its padding, or is a head table shorter than 54 bytes.
[[nodiscard]] std::uint32_t sfnt_table_checksum(const SfntTableEntry& entry,
                                                std::span<const std::uint8_t> sfnt);

} // namespace kesmo::html_export
