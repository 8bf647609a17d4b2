#pragma once

// Small images made by the tests with libpng and libjpeg: any PNG colour
// type and bit depth, extra chunks, JPEGs with EXIF orientations and colour
// profiles, and real ICC profiles from lcms2.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support.hpp"

namespace kesmo::html_export::testing {

// Samples of one pixel in the colour type's channel order (a palette
// index for palette images).
using Sample = std::array<std::uint16_t, 4>;
using PixelFunction = std::function<Sample(std::uint32_t x, std::uint32_t y)>;

enum PngColourType { grey = 0, rgb = 2, palette = 3, grey_alpha = 4, rgba = 6 };

struct PngSpec {
    std::uint32_t width = 8;
    std::uint32_t height = 8;
    PngColourType colour_type = rgb;
    int bit_depth = 8;
    PixelFunction pixel;
    bool interlaced = false;
    // Palette images: RGB entries and their alphas (tRNS).
    std::vector<std::array<std::uint8_t, 3>> palette{};
    std::vector<std::uint8_t> palette_alpha{};
};

[[nodiscard]] Bytes make_png(const PngSpec& spec);

enum class ChunkPlace { after_header, before_end };
// The PNG with one more chunk, right after IHDR or right before IEND.
[[nodiscard]] Bytes with_chunk(const Bytes& png, const std::string& type, const Bytes& data,
                               ChunkPlace place = ChunkPlace::after_header);
// The chunk types of a PNG in file order.
[[nodiscard]] std::vector<std::string> chunk_types(const Bytes& png);
// An iCCP payload holding the profile.
[[nodiscard]] Bytes iccp_payload(const Bytes& profile);

enum class JpegColour { grey, rgb, cmyk };
[[nodiscard]] Bytes make_jpeg(std::uint32_t width, std::uint32_t height, JpegColour colour,
                              int quality, const PixelFunction& pixel,
                              const Bytes& icc_profile = {});
// The JPEG with an EXIF segment that holds only an orientation.
[[nodiscard]] Bytes with_exif_orientation(const Bytes& jpeg, int orientation);

[[nodiscard]] Bytes srgb_profile();
[[nodiscard]] Bytes grey_profile();

// Deterministic noise for pixels that do not compress.
[[nodiscard]] std::uint8_t noise(std::uint32_t x, std::uint32_t y, std::uint32_t channel);

} // namespace kesmo::html_export::testing
