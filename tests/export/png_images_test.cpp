/*
 * Builds a synthetic RGBA picture, crops it, encodes it as PNG and has pngcheck, PIL and the
 * project's own decoder read the result back. A second test converts premultiplied ARGB words to
 * straight RGBA bytes. The outside programs work on a file, so the encoded bytes are written to a
 * temporary directory first.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include <kesmo/export/images/png_images.hpp>
#include <kesmo/project/storage/digest.hpp>

#include "support.hpp"

namespace kesmo::html_export {
namespace {

using testing::Bytes;

// A snapshot-sized picture with varied colours and alpha.
RgbaImage gradient(std::uint32_t width, std::uint32_t height) {
    RgbaImage image{width, height, {}};
    // Pixels are appended row by row, which is the order the offsets below rely on. Red and green
    // wrap at 256, and alpha stays between 128 and 255, so no pixel is fully transparent.
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            image.pixels.insert(image.pixels.end(),
                                {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y),
                                 std::uint8_t(255 - (x + y) % 128)});
    return image;
}

TEST(PngImages, RgbaWithTheProfileOthersReadBack) {
    const RgbaImage snapshot = gradient(480, 270);
    const RgbaImage cropped = crop_rgba(snapshot, 200, 100);
    ASSERT_EQ(cropped.width, 200u);
    // Blue of the last cropped pixel, x 199 and y 99, at byte 79998 of 80000. It matches only if
    // the crop starts at the top left and its rows are packed to 200 pixels.
    EXPECT_EQ(cropped.pixels[4 * 200 * 99 + 4 * 199 + 2], std::uint8_t(199 ^ 99));
    // The bytes are a repeating pattern, not a real ICC profile; the encoder has to carry them
    // unchanged.
    Bytes profile;
    for (int i = 0; i < 3000; ++i)
        profile.push_back(std::uint8_t(i * 7));
    const auto png = encode_rgba_png(cropped, profile);
    ASSERT_TRUE(png) << png.error().message;

    testing::TempDir dir;
    const auto file = dir.path() / "thumbnail.png";
    testing::write_file(file, *png);
    const auto check = testing::run_command("pngcheck -v " + testing::quoted(file));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("iCCP"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("200 x 100 image, 32-bit RGB+alpha"), std::string::npos)
        << check.output;
    // PIL reads the same profile, and the same pixels.
    const auto pil = testing::run_command(
        std::string(testing::debian_python) +
        " -c \"import sys, hashlib; from PIL import Image; i = Image.open(sys.argv[1]); "
        "print(i.mode, i.size, hashlib.sha256(i.info['icc_profile']).hexdigest(), "
        "hashlib.sha256(i.tobytes()).hexdigest())\" " +
        testing::quoted(file));
    // Must match Python's print exactly: a space between values, the size as a tuple, and a
    // newline at the end.
    const std::string expected =
        "RGBA (200, 100) " +
        project::sha256_hex(
            std::string_view(reinterpret_cast<const char*>(profile.data()), profile.size())) +
        " " +
        project::sha256_hex(std::string_view(reinterpret_cast<const char*>(cropped.pixels.data()),
                                             cropped.pixels.size())) +
        "\n";
    EXPECT_EQ(pil.output, expected);
    const auto decoded = decode_rgba_png(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels, cropped.pixels);

    // No profile: no iCCP chunk.
    const auto plain = encode_rgba_png(cropped);
    ASSERT_TRUE(plain);
    // The end pointer leaves out the literal's terminating zero, so just the four letters are
    // searched for.
    EXPECT_EQ(std::search(plain->begin(), plain->end(), "iCCP", "iCCP" + 4), plain->end());
    // Two by two pixels need 16 bytes, so 15 are refused.
    EXPECT_FALSE(encode_rgba_png(RgbaImage{2, 2, Bytes(15)}));
    // A crop larger than the picture is limited to the picture's own size.
    EXPECT_EQ(crop_rgba(snapshot, 9999, 9999).pixels, snapshot.pixels);
}

TEST(PngImages, PremultipliedSnapshotsBecomeStraight) {
    // Native-endian ARGB32 words: opaque red, half-transparent green at
    // premultiplied 0x40, transparent, and a value premultiplication cannot
    // give (colour above alpha).
    const std::uint32_t words[4] = {0xffff0000u, 0x80004000u, 0x00000000u, 0x10ff0000u};
    const RgbaImage image =
        rgba_from_premultiplied_argb32(reinterpret_cast<const std::uint8_t*>(words), 2, 2, 8);
    // Green 0x40 at alpha 0x80 becomes 64 * 255 / 128 = 127.5, rounded to 128. Red 0xff at alpha
    // 0x10 would exceed a byte and is held at 255. The stride of 8 is two pixels of four bytes.
    EXPECT_EQ(image.pixels, (Bytes{255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 0, 0, 255, 0, 0, 16}));
}

} // namespace
} // namespace kesmo::html_export
