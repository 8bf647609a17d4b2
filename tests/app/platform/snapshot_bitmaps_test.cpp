#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/app/platform/snapshot_bitmaps.hpp>

namespace kesmo::app {
namespace {

TEST(Snapshot, PremultipliedPixelsBecomeStraight) {
    std::array<std::uint8_t, 16> pixels = {
        64,  32, 0,   128, // half transparent
        7,   8,  9,   0,   // transparent: kept as stored
        10,  20, 30,  255, // opaque: kept
        200, 1,  255, 100, // colours above alpha saturate
    };
    unpremultiply_rgba(pixels);
    EXPECT_EQ(pixels, (std::array<std::uint8_t, 16>{128, 64, 0, 128, 7, 8, 9, 0, 10, 20, 30, 255,
                                                    255, 3, 255, 100}));
}

TEST(Snapshot, CairoWordsBecomeStraightRgbaRowsWithTheSrgbProfile) {
    // Two rows of two pixels, each row padded to 12 bytes.
    const std::array<std::uint32_t, 6> words = {
        0x80400000, 0xff102030, 0, // alpha 128 with stored red 64; opaque
        0x00070809, 0x64c801ff, 0, // transparent keeps its bytes; saturating
    };
    std::array<std::uint8_t, sizeof words> bytes{};
    std::memcpy(bytes.data(), words.data(), sizeof words);
    const auto bitmap = snapshot_from_argb32(bytes, 12, 2, 2);
    ASSERT_TRUE(bitmap) << bitmap.error().message;
    EXPECT_EQ(bitmap->width, 2u);
    EXPECT_EQ(bitmap->height, 2u);
    EXPECT_EQ(bitmap->rgba, (std::vector<std::uint8_t>{128, 0, 0, 128, 16, 32, 48, 255, 7, 8, 9, 0,
                                                       255, 3, 255, 100}));
    const std::string& icc = bitmap->icc_profile;
    ASSERT_GE(icc.size(), 128u);
    const auto big_endian = [&](std::size_t at) {
        return std::uint32_t{static_cast<std::uint8_t>(icc[at])} << 24 |
               std::uint32_t{static_cast<std::uint8_t>(icc[at + 1])} << 16 |
               std::uint32_t{static_cast<std::uint8_t>(icc[at + 2])} << 8 |
               std::uint32_t{static_cast<std::uint8_t>(icc[at + 3])};
    };
    EXPECT_EQ(big_endian(0), icc.size());
    EXPECT_EQ(icc.substr(16, 4), "RGB ");
    EXPECT_EQ(icc.substr(36, 4), "acsp");

    for (const auto& [stride, size] : std::vector<std::pair<std::size_t, std::size_t>>{
             {7, bytes.size()}, // rows narrower than the pixels
             {12, 19},          // the last row cut short
         }) {
        const auto refused = snapshot_from_argb32(std::span(bytes).first(size), stride, 2, 2);
        ASSERT_FALSE(refused) << stride << " " << size;
        EXPECT_EQ(refused.error().message, "Unexpected snapshot bitmap layout");
    }
}

} // namespace
} // namespace kesmo::app
