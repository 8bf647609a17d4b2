#include <cstring>

#include <gtest/gtest.h>

#include <kesmo/export/images/image_reduction.hpp>

#include "image_fixtures.hpp"
#include "reduction_checks.hpp"
#include "sfnt_builder.hpp"

namespace kesmo::html_export {
namespace {

using namespace testing;

Sample flat(std::uint32_t, std::uint32_t) {
    return {10, 20, 30, 255};
}

// Just the signature and IHDR of a PNG of any declared size.
Bytes png_header(std::uint32_t width, std::uint32_t height) {
    Bytes png = make_png({.width = 1, .height = 1, .pixel = flat});
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    return Bytes(png.begin(), png.begin() + 33);
}

TEST(FitToDisplaySize, ShrinksOnlyByMoreThanAnEleventh) {
    struct Row {
        const char* name;
        ImageSize image;
        ImageSize target;
        std::optional<ImageSize> expected;
    };
    const Row rows[] = {
        {"photo to a square box", {4000, 3000}, {1000, 1000}, ImageSize{1334, 1000}},
        {"95 % is not worth it", {1000, 1000}, {950, 950}, std::nullopt},
        {"90 % is", {1000, 1000}, {900, 900}, ImageSize{900, 900}},
        {"exactly 10/11", {1100, 1100}, {1000, 1000}, std::nullopt},
        {"just below 10/11", {1100, 1100}, {999, 2}, ImageSize{999, 999}},
        {"never enlarged", {100, 50}, {400, 400}, std::nullopt},
        {"the wider scale wins", {1000, 500}, {100, 250}, ImageSize{500, 250}},
        {"at least one pixel", {1000, 10}, {0, 0}, ImageSize{1, 1}},
        {"zero-sized image", {0, 10}, {1, 1}, std::nullopt},
        {"largest sides", {0xFFFFFFFF, 0xFFFFFFFF}, {1, 1}, ImageSize{1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fit_to_display_size(row.image, row.target), row.expected);
    }
}

TEST(ProbeImageSize, ReadsHeadersAndTurnsQuarterTurnedJpegs) {
    Bytes jpeg = make_jpeg(30, 40, JpegColour::rgb, 80, flat);
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x2C, 0x01, 0x64, 0x00, 0, 0, 0};
    Bytes webp_vp8x = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8',
                       'X', 10,  0,   0,   0, 0, 0, 0, 0,   99,  0,   0,   49,  0,   0};
    struct Row {
        const char* name;
        Bytes bytes;
        std::optional<ImageSize> expected;
    };
    const Row rows[] = {
        {"PNG", make_png({.width = 7, .height = 3, .pixel = flat}), ImageSize{7, 3}},
        {"JPEG", jpeg, ImageSize{30, 40}},
        {"JPEG, EXIF 6", with_exif_orientation(jpeg, 6), ImageSize{40, 30}},
        {"JPEG, EXIF 8", with_exif_orientation(jpeg, 8), ImageSize{40, 30}},
        {"JPEG, EXIF 5", with_exif_orientation(jpeg, 5), ImageSize{40, 30}},
        {"JPEG, EXIF 3", with_exif_orientation(jpeg, 3), ImageSize{30, 40}},
        {"JPEG, EXIF 9 is not an orientation", with_exif_orientation(jpeg, 9), ImageSize{30, 40}},
        {"GIF", gif, ImageSize{300, 100}},
        {"WebP", webp_vp8x, ImageSize{100, 50}},
        {"JPEG of three bytes", Bytes(jpeg.begin(), jpeg.begin() + 3), std::nullopt},
        {"PNG of width 0", png_header(0, 5), std::nullopt},
        {"JPEG without a frame", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, std::nullopt},
        {"JPEG cut inside a segment", Bytes(jpeg.begin(), jpeg.begin() + 30), std::nullopt},
        {"text", Bytes{'<', 's', 'v', 'g', '>'}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(probe_image_size(row.bytes), row.expected);
    }
}

TEST(ImageKind, IsJudgedByContentNotName) {
    EXPECT_EQ(image_kind(make_png({.pixel = flat})), ImageKind::png);
    EXPECT_EQ(image_kind(make_jpeg(8, 8, JpegColour::grey, 80, flat)), ImageKind::jpeg);
    EXPECT_EQ(image_kind(Bytes{0x89, 'P', 'N'}), ImageKind::other);
    EXPECT_EQ(image_kind(Bytes{0xFF, 0xD8, 0xFE}), ImageKind::other);
    EXPECT_EQ(image_kind(Bytes{'G', 'I', 'F', '8', '9', 'a'}), ImageKind::other);
}

TEST(PixelLimit, RefusesDecompressionBombsByTheirHeader) {
    EXPECT_TRUE(pixel_limit_ok(png_header(7071, 7071)));
    EXPECT_TRUE(pixel_limit_ok(png_header(50'000'000, 1)));
    EXPECT_FALSE(pixel_limit_ok(png_header(50'000'001, 1)));
    EXPECT_FALSE(pixel_limit_ok(png_header(100'000, 100'000)));
    EXPECT_FALSE(pixel_limit_ok(png_header(0x7FFFFFFF, 0x7FFFFFFF)));
    EXPECT_FALSE(pixel_limit_ok(Bytes{'G', 'I', 'F'}));
}

TEST(ReportPath, IsRelativeToTheExportFolderWhenInsideIt) {
    struct Row {
        const char* folder;
        const char* file;
        const char* expected;
    };
    const Row rows[] = {
        {"/tmp/out", "/tmp/out/resources/logo.png", "resources/logo.png"},
        {"/tmp/out/", "/tmp/out/a/b/c.png", "a/b/c.png"},
        {"/tmp/out", "/tmp/outside/logo.png", "/tmp/outside/logo.png"},
        {"/tmp/out", "/tmp/out", "/tmp/out"},
        {"out", "out/./x/../y.png", "./x/../y.png"},
        {"/tmp/out", "rel/z.png", "rel/z.png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_EQ(report_path(row.folder, row.file), row.expected);
    }
}

TEST(AddWebpIccProfile, BuildsAnExtendedFileAroundTheImageChunk) {
    // A simple lossless WebP of 3 by 2 pixels (the image chunk's content is
    // copied, not read).
    Bytes simple = {'R', 'I', 'F', 'F', 14,  0, 0, 0, 'W', 'E',  'B',
                    'P', 'V', 'P', '8', 'L', 2, 0, 0, 0,   0x2F, 0x02};
    Bytes profile = {1, 2, 3}; // odd: padded with one zero byte
    auto extended = add_webp_icc_profile(simple, profile, 3, 2, true);
    ASSERT_TRUE(extended);
    Bytes expected = {'R', 'I', 'F', 'F', 44,  0,   0,   0,    'W', 'E', 'B', 'P',  'V',
                      'P', '8', 'X', 10,  0,   0,   0,   0x30, 0,   0,   0,   2,    0,
                      0,   1,   0,   0,   'I', 'C', 'C', 'P',  3,   0,   0,   0,    1,
                      2,   3,   0,   'V', 'P', '8', 'L', 2,    0,   0,   0,   0x2F, 0x02};
    EXPECT_EQ(*extended, expected);

    auto opaque = add_webp_icc_profile(simple, profile, 3, 2, false);
    ASSERT_TRUE(opaque);
    EXPECT_EQ((*opaque)[20], 0x20);

    Bytes extended_input = simple;
    std::memcpy(extended_input.data() + 12, "VP8X", 4);
    expect_nothing(add_webp_icc_profile(extended_input, profile, 3, 2, false), "Not a simple WebP");
    expect_nothing(
        add_webp_icc_profile(Bytes(simple.begin(), simple.begin() + 10), profile, 3, 2, false),
        "Not a simple WebP");
    expect_nothing(add_webp_icc_profile(simple, profile, 0, 2, false),
                   "An extended WebP holds 1 to 16777216 pixels a side");
}

} // namespace
} // namespace kesmo::html_export
