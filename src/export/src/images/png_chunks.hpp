#pragma once

// The chunk structure of PNG data, read without decoding.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>

namespace kesmo::html_export::images {

struct PngChunk {
    std::string_view type;
    std::span<const std::uint8_t> data;
    // Length, type, data and CRC as they stand in the file.
    std::span<const std::uint8_t> whole;
    bool crc_ok = false;
};

// The chunks after the signature, up to the end of the data or to a chunk
// that would run past it; empty without the PNG signature.
[[nodiscard]] std::vector<PngChunk> read_png_chunks(std::span<const std::uint8_t> png);

// What the chunks before the first IDAT say about a PNG.
struct PngTraits {
    bool animated = false;
    // cICP, or gAMA or cHRM without iCCP or sRGB: colours that a resized or
    // converted copy could not carry faithfully.
    bool colour_bound = false;
    bool has_icc = false;
};

[[nodiscard]] PngTraits png_traits(const std::vector<PngChunk>& chunks);

// The ICC profile of an iCCP chunk, inflated. Fails with "The PNG's colour
// profile is damaged" or, past 16 MiB, "The PNG's colour profile is larger
// than any real profile".
[[nodiscard]] Result<std::vector<std::uint8_t>> icc_profile(const PngChunk& iccp);

// The first iCCP chunk before the image data, if any.
[[nodiscard]] const PngChunk* find_iccp(const std::vector<PngChunk>& chunks);

} // namespace kesmo::html_export::images
