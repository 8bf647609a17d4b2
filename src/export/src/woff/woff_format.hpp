#pragma once

// What the WOFF encoder and decoder share: big-endian access, the layout
// constants of sfnt and WOFF data, and the failure of data that breaks them.

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include <kesmo/export/woff/woff.hpp>

namespace kesmo::html_export::woff {

inline constexpr std::uint32_t sfnt_header_size = 12;
inline constexpr std::uint32_t sfnt_entry_size = 16;
inline constexpr std::uint32_t woff_header_size = 44;
inline constexpr std::uint32_t woff_entry_size = 20;
inline constexpr std::uint32_t largest_table = 0xFFFFFFFC;
inline constexpr std::uint32_t checksum_magic = 0xB1B0AFBA;
// Where checkSumAdjustment stands in a head table, and the least head length.
inline constexpr std::uint32_t adjustment_offset = 8;
inline constexpr std::uint32_t min_head_length = 54;

constexpr std::uint32_t tag(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
           std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}

inline constexpr std::uint32_t tag_head = tag("head");
inline constexpr std::uint32_t tag_bhed = tag("bhed");
inline constexpr std::uint32_t tag_dsig = tag("DSIG");
inline constexpr std::uint32_t signature = tag("wOFF");

constexpr bool is_known_flavour(std::uint32_t flavour) {
    return flavour == 0x00010000 || flavour == tag("OTTO") || flavour == tag("true");
}

constexpr bool is_head_tag(std::uint32_t t) {
    return t == tag_head || t == tag_bhed;
}

// Raised to the next multiple of 4, in 64 bits so that it cannot wrap.
constexpr std::uint64_t padded(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t(3);
}

// Callers check bounds before reading or writing.
inline std::uint16_t read_u16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}
inline std::uint32_t read_u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}
inline void write_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}
inline void write_u32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// Sum of the big-endian words of a range whose length is a multiple of 4.
inline std::uint32_t word_sum(const std::uint8_t* p, std::uint64_t length) {
    std::uint32_t sum = 0;
    for (std::uint64_t i = 0; i < length; i += 4)
        sum += read_u32(p + i);
    return sum;
}

// Data that breaks a rule of the sfnt or WOFF format.
[[nodiscard]] inline std::unexpected<Error> broken(std::string reason) {
    return fail(std::move(reason), ErrorKind::invalid_data);
}

} // namespace kesmo::html_export::woff
