/*
 * Checks shrink_image_data and convert_to_webp on JPEG and PNG images that the fixtures build in
 * memory. The small functions that map a pixel position to a Sample supply the picture content,
 * and recompress and resize_to supply the requests. Result bytes go to Inspector, which writes
 * them to a temporary folder and lets the Python script, webpinfo or pngcheck judge them, so those
 * programs must be installed where the tests run. Refusals go through expect_nothing together with
 * the reason expected for them.
 */
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include <kesmo/export/images/image_reduction.hpp>

#include "image_fixtures.hpp"
#include "reduction_checks.hpp"
#include "sfnt_builder.hpp"

namespace kesmo::html_export {
namespace {

using namespace testing;

// Reads images back with PIL.
class Inspector {
public:
    // "width height mode"
    std::string describe(const Bytes& image) {
        auto path = write(image);
        auto result = run_command(python() + " describe " + quoted(path));
        EXPECT_EQ(result.status, 0) << result.output;
        // Drops the line break so that callers can compare with plain text such as "40 30 RGB". If
        // there is none, find returns npos and substr keeps the whole output.
        std::string line = result.output.substr(0, result.output.find('\n'));
        return line;
    }

    std::array<int, 4> pixel(const Bytes& image, int x, int y) {
        auto path = write(image);
        auto result = run_command(python() + " pixel " + quoted(path) + " " + std::to_string(x) +
                                  " " + std::to_string(y));
        EXPECT_EQ(result.status, 0) << result.output;
        // Starting from zeros means that output with fewer than four numbers leaves the missing
        // channels at 0 instead of undefined.
        std::array<int, 4> rgba{};
        std::istringstream(result.output) >> rgba[0] >> rgba[1] >> rgba[2] >> rgba[3];
        return rgba;
    }

    void expect_same_pixels(const Bytes& a, const Bytes& b) {
        auto first = write(a);
        auto second = write(b);
        auto result =
            run_command(python() + " same-pixels " + quoted(first) + " " + quoted(second));
        // The script's exit status is the verdict on the comparison; its output only explains a
        // failure.
        EXPECT_EQ(result.status, 0) << result.output;
    }

    void expect_webpinfo_passes(const Bytes& webp) {
        auto path = write(webp, ".webp");
        auto result = run_command("webpinfo -quiet " + quoted(path));
        EXPECT_EQ(result.status, 0) << result.output;
    }

    void expect_pngcheck_passes(const Bytes& png) {
        auto path = write(png, ".png");
        auto result = run_command("pngcheck -q " + quoted(path));
        EXPECT_EQ(result.status, 0) << result.output;
    }

    const TempDir& dir() const { return m_dir; }

private:
    // Ends without a space, so callers must begin their subcommand with one.
    static std::string python() {
        return std::string(debian_python) + " " + quoted(test_script("image_check.py"));
    }
    // The counter gives each file its own name, so expect_same_pixels can hold two images at once:
    // the first two calls on an Inspector give image-0 and image-1, and a third with a suffix
    // gives image-2.png.
    std::filesystem::path write(const Bytes& bytes, const std::string& suffix = "") {
        auto path = m_dir / ("image-" + std::to_string(m_count++) + suffix);
        write_file(path, bytes);
        return path;
    }

    TempDir m_dir;
    int m_count = 0;
};

// Grey with a red block in the stored image's top-left corner.
Sample red_corner(std::uint32_t x, std::uint32_t y) {
    // The red square covers 0 to 7 on both axes. In a stored image of 30 by 40, a quarter turn
    // clockwise takes (x, y) to (39 - y, x), so the square ends up at x 32 to 39 and y 0 to 7.
    if (x < 8 && y < 8)
        return {255, 0, 0, 255};
    return {128, 128, 128, 255};
}

// Neighbouring pixels differ little as long as no channel wraps at 256, which holds for the small
// images here. At (100, 60) the sample is 100, 60, 40, 255.
Sample smooth(std::uint32_t x, std::uint32_t y) {
    return {std::uint16_t(x % 256), std::uint16_t(y % 256), std::uint16_t((x + y) / 4 % 256), 255};
}

// Alpha grows by 5 a column. At the 48 columns used below it reaches 47 * 5 = 235; from column 52
// on it would pass the 8-bit maximum of 255.
Sample translucent(std::uint32_t x, std::uint32_t y) {
    Sample s = smooth(x, y);
    s[3] = std::uint16_t(x * 5);
    return s;
}

Sample noisy(std::uint32_t x, std::uint32_t y) {
    return {noise(x, y, 0), noise(x, y, 1), noise(x, y, 2), noise(x, y, 3)};
}

// Takes a string_view so that a text with a zero byte inside can be searched for, provided the
// caller gives the length.
bool contains(const Bytes& haystack, std::string_view text) {
    Bytes needle(text.begin(), text.end());
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// The target stays empty because resize is off; a JPEG keeps its upright size and gets the new
// quality.
ShrinkRequest recompress(std::uint8_t quality) {
    return {.resize = false,
            .target = {},
            .optimize_png = false,
            .recompress_jpeg = true,
            .jpeg_quality = quality};
}

// Leaves jpeg_quality at its default. Turning recompress_jpeg off does not stop a JPEG from being
// encoded again when its size changes.
ShrinkRequest resize_to(ImageSize target, bool optimize = false) {
    return {.resize = true, .target = target, .optimize_png = optimize, .recompress_jpeg = false};
}

TEST(ShrinkJpeg, HonoursTheExifOrientation) {
    Inspector inspect;
    // Orientation 6 asks viewers for a quarter turn clockwise, so the stored 30 by 40 pixels count
    // as 40 by 30 in the sizes below.
    Bytes jpeg = with_exif_orientation(make_jpeg(30, 40, JpegColour::rgb, 95, red_corner), 6);

    auto upright = made(shrink_image_data(jpeg, recompress(90)));
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->source_size, (ImageSize{40, 30}));
    EXPECT_EQ(upright->new_size, (ImageSize{40, 30}));
    EXPECT_TRUE(upright->recompressed);
    EXPECT_EQ(inspect.describe(upright->bytes), "40 30 RGB");
    // A quarter turn clockwise moves the stored top-left corner to the top right.
    auto corner = inspect.pixel(upright->bytes, 36, 3);
    EXPECT_GT(corner[0], 200);
    EXPECT_LT(corner[1], 60);
    // Had the turn been skipped, the red square would still be here with a red value near 255; the
    // grey background gives about 128.
    auto elsewhere = inspect.pixel(upright->bytes, 3, 3);
    EXPECT_LT(elsewhere[0], 160);
    EXPECT_FALSE(contains(upright->bytes, "Exif")) << "the pixels are upright now";

    // The target is a size to cover, not a box to fit in. The larger of 20/40 and 20/30 sets the
    // scale, so 40 by 30 becomes 26.7 by 20, rounded to 27 by 20. Working from the stored sides
    // would give 20 by 27.
    auto smaller = made(shrink_image_data(jpeg, resize_to({20, 20})));
    ASSERT_TRUE(smaller);
    EXPECT_EQ(smaller->source_size, (ImageSize{40, 30}));
    EXPECT_EQ(smaller->new_size, (ImageSize{27, 20}));
    EXPECT_EQ(inspect.describe(smaller->bytes), "27 20 RGB");
}

TEST(ShrinkJpeg, KeepsGreyAndProfilesAndLeavesOthersAlone) {
    Inspector inspect;
    auto grey =
        made(shrink_image_data(make_jpeg(32, 32, JpegColour::grey, 90, smooth), recompress(70)));
    ASSERT_TRUE(grey);
    // L is PIL's single-channel grey mode, so this fails if grey is widened to RGB on the way.
    EXPECT_EQ(inspect.describe(grey->bytes), "32 32 L");

    Bytes profile = srgb_profile();
    auto profiled = made(
        shrink_image_data(make_jpeg(32, 32, JpegColour::rgb, 90, smooth, profile), recompress(70)));
    ASSERT_TRUE(profiled);
    // The zero byte belongs to the marker's name. Without the explicit 12 the view would stop
    // after 11 characters.
    EXPECT_TRUE(contains(profiled->bytes, std::string_view("ICC_PROFILE\0", 12)));
    // Compares the first 64 bytes of the profile, so the profile must be at least that long.
    EXPECT_TRUE(contains(profiled->bytes,
                         std::string_view(reinterpret_cast<const char*>(profile.data()), 64)));

    Bytes rgb = make_jpeg(64, 48, JpegColour::rgb, 90, noisy);
    Bytes damaged = rgb;
    // In JPEG scan data 0xFF introduces a marker, so this run breaks the coded stream while the
    // length of the file stays the same.
    std::fill(damaged.begin() + std::ptrdiff_t(damaged.size() / 2),
              damaged.begin() + std::ptrdiff_t(damaged.size() / 2 + 40), 0xFF);
    struct Row {
        const char* name;
        Bytes bytes;
        ShrinkRequest request;
        std::string reason;
    };
    const std::string undecodable = "Cannot decode the JPEG: ";
    const Row rows[] = {
        {"CMYK", make_jpeg(16, 16, JpegColour::cmyk, 90, noisy), recompress(80),
         "Only grey and RGB JPEGs are reduced"},
        {"cut in the scan data", Bytes(rgb.begin(), rgb.begin() + std::ptrdiff_t(rgb.size() / 2)),
         recompress(80), undecodable},
        {"damaged scan data", damaged, recompress(80), undecodable},
        {"nothing to do", rgb, resize_to({64, 48}), ""},
        {"declares 60000 by 60000 pixels",
         [&] {
             // Changes only the declared size: 60000 * 60000 is 3.6 billion pixels in a file of a
             // few kilobytes at most, so the refusal has to come from the header.
             Bytes bomb = rgb;
             // The start-of-frame of libjpeg's output follows its tables.
             for (std::size_t i = 2; i + 9 < bomb.size(); ++i) {
                 // After the two marker bytes come a two-byte length and one byte of precision,
                 // which puts the height at i + 5 and the width at i + 7. The loop's bound keeps
                 // both writes inside the data.
                 if (bomb[i] == 0xFF && bomb[i + 1] == 0xC0) {
                     put_be16(bomb, i + 5, 60000);
                     put_be16(bomb, i + 7, 60000);
                     break;
                 }
             }
             return bomb;
         }(),
         recompress(80), "The image has 50,000,001 pixels or more"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_nothing(shrink_image_data(row.bytes, row.request), row.reason);
    }
    // Resizing alone re-encodes too.
    auto resized = made(shrink_image_data(rgb, resize_to({32, 24})));
    ASSERT_TRUE(resized);
    EXPECT_TRUE(resized->recompressed);
}

TEST(ShrinkPng, ResizesWithAlphaWeightedColourAndKeepsTheProfile) {
    Inspector inspect;
    // Left half invisible red, right half opaque blue: no red may bleed into
    // the blue edge.
    auto halves = [](std::uint32_t x, std::uint32_t) -> Sample {
        return x < 32 ? Sample{255, 0, 0, 0} : Sample{0, 0, 255, 255};
    };
    Bytes png =
        with_chunk(make_png({.width = 64, .height = 64, .colour_type = rgba, .pixel = halves}),
                   "iCCP", iccp_payload(srgb_profile()));
    auto small = made(shrink_image_data(png, resize_to({16, 16})));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->new_size, (ImageSize{16, 16}));
    EXPECT_FALSE(small->recompressed);
    inspect.expect_pngcheck_passes(small->bytes);
    // A PNG's first chunk is IHDR, and iCCP has to stand before the image data, so index 1 is
    // where the kept profile is expected.
    EXPECT_EQ(chunk_types(small->bytes)[1], "iCCP");
    // At a quarter of the size the edge at column 32 falls at column 8, so these columns lie on
    // both sides of it. Averaging colour without regard to alpha would mix the invisible red into
    // the blue there. Fully transparent pixels are skipped, as their colour does not show.
    for (int x = 6; x < 10; ++x) {
        auto p = inspect.pixel(small->bytes, x, 8);
        SCOPED_TRACE(x);
        if (p[3] > 0) {
            EXPECT_LT(p[0], 8);
            EXPECT_GT(p[2], 240);
        }
    }

    // 16-bit samples keep their precision through the resampling.
    auto constant16 = [](std::uint32_t, std::uint32_t) -> Sample { return {12345}; };
    // 12345 does not survive a trip through 8 bits: it would come back as 48 * 257 = 12336. A
    // constant image should stay constant under resampling, so the result can be compared exactly.
    Bytes wide = make_png(
        {.width = 40, .height = 40, .colour_type = grey, .bit_depth = 16, .pixel = constant16});
    auto wide_small = made(shrink_image_data(wide, resize_to({10, 10}, true)));
    ASSERT_TRUE(wide_small);
    inspect.expect_same_pixels(wide_small->bytes, make_png({.width = 10,
                                                            .height = 10,
                                                            .colour_type = grey,
                                                            .bit_depth = 16,
                                                            .pixel = constant16}));
}

TEST(ShrinkPng, ColoursTiedToGammaAreOptimisedButNeverResized) {
    Bytes plain = make_png({.width = 64, .height = 64, .pixel = smooth});
    Bytes gamma_only = with_chunk(plain, "gAMA", {0, 0, 0xB1, 0x8F});
    Bytes gamma_srgb = with_chunk(gamma_only, "sRGB", {0});
    Bytes cicp = with_chunk(plain, "cICP", {1, 13, 0, 1});

    for (const Bytes* bound : {&gamma_only, &cicp}) {
        auto optimised = made(shrink_image_data(*bound, resize_to({16, 16}, true)));
        ASSERT_TRUE(optimised);
        // The resize was asked for but is not applied; this result comes from the optimising
        // alone.
        EXPECT_EQ(optimised->new_size, (ImageSize{64, 64}));
        expect_nothing(
            convert_to_webp(*bound, 64, 64, 80, 1 << 20),
            "A WebP cannot carry colours tied to gamma, chromaticities or a colour code");
        // Without optimising asked nothing applies.
        expect_nothing(shrink_image_data(*bound, resize_to({16, 16})), "");
    }
    // An sRGB chunk takes precedence over gAMA, so the colours are known and the resize goes
    // ahead.
    auto resized = made(shrink_image_data(gamma_srgb, resize_to({16, 16}, true)));
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->new_size, (ImageSize{16, 16}));
}

TEST(ConvertToWebp, MakesValidFilesOnlyWhereAllowed) {
    Inspector inspect;
    Bytes png = make_png({.width = 48, .height = 32, .colour_type = rgba, .pixel = translucent});
    Bytes jpeg = make_jpeg(48, 32, JpegColour::rgb, 95, smooth);
    Bytes profiled = make_jpeg(48, 32, JpegColour::rgb, 95, smooth, srgb_profile());
    Bytes turned = with_exif_orientation(make_jpeg(30, 40, JpegColour::rgb, 95, red_corner), 6);

    struct Made {
        const char* name;
        std::optional<Bytes> webp;
        const char* image_chunk;
        const char* size;
    };
    // Each limit is the size of the source, so a version has to be smaller than its source to be
    // made. The turned JPEG is asked for at its upright 40 by 30.
    Made webps[] = {
        {"PNG, lossless", made(convert_to_webp(png, 48, 32, 80, png.size())), "VP8L", "48 32 RGBA"},
        {"JPEG, lossy", made(convert_to_webp(jpeg, 48, 32, 80, jpeg.size())), "VP8 ", "48 32 RGB"},
        {"JPEG, resized", made(convert_to_webp(jpeg, 24, 16, 80, jpeg.size())), "VP8 ",
         "24 16 RGB"},
        {"JPEG with a profile", made(convert_to_webp(profiled, 48, 32, 80, profiled.size())),
         "VP8X", "48 32 RGB"},
        {"JPEG turned by EXIF", made(convert_to_webp(turned, 40, 30, 80, turned.size())), "VP8 ",
         "40 30 RGB"},
    };
    for (const Made& m : webps) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(m.webp);
        // RIFF, a four-byte size and WEBP fill the first 12 bytes, so the first chunk's name is at
        // 12 to 15. It has four characters, hence the space in "VP8 ". A profile needs the
        // extended form, which starts with VP8X.
        EXPECT_EQ(std::string(m.webp->begin() + 12, m.webp->begin() + 16), m.image_chunk);
        inspect.expect_webpinfo_passes(*m.webp);
        EXPECT_EQ(inspect.describe(*m.webp), m.size);
    }
    // Index 3 is the row with the profile, so this depends on the order of the table.
    EXPECT_TRUE(contains(*webps[3].webp, "ICCP"));

    Bytes grey_profiled = make_jpeg(48, 32, JpegColour::grey, 95, smooth, grey_profile());
    Bytes animated = with_chunk(png, "acTL", {0, 0, 0, 1, 0, 0, 0, 0});
    Bytes wide = make_png({.width = 16,
                           .height = 16,
                           .bit_depth = 16,
                           .pixel = [](std::uint32_t x, std::uint32_t y) -> Sample {
                               // The largest value is 15 * 4000 + 1 = 60001, which still fits in
                               // 16 bits.
                               return {std::uint16_t(x * 4000 + 1), std::uint16_t(y), 7};
                           }});
    struct Refused {
        const char* name;
        Bytes bytes;
        std::uint32_t width;
        std::uint64_t limit;
        std::string reason;
    };
    const Refused refused[] = {
        {"grey profile", grey_profiled, 48, 1 << 20,
         "Only images without a colour profile or with an RGB one get a WebP version"},
        {"CMYK", make_jpeg(16, 16, JpegColour::cmyk, 90, noisy), 16, 1 << 20,
         "Only grey and RGB JPEGs get a WebP version"},
        {"animated PNG", animated, 48, 1 << 20, "Animated PNGs get no WebP version"},
        {"16-bit PNG", wide, 16, 1 << 20, "16-bit PNGs get no WebP version"},
        {"not smaller than the limit", png, 48, 40, ""},
        {"16384 pixels wide", png, 16384, 1 << 20, "A WebP version holds 1 to 16383 pixels a side"},
        {"a GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}, 1, 1 << 20,
         "Only PNG and JPEG images get a WebP version"},
        {"not an image", Bytes{'n', 'o', 'p', 'e'}, 1, 1 << 20, "Cannot read the image's header"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        // Rows carry no height: a width of 48 means 48 by 32, and other widths stand for a square,
        // such as 16 by 16.
        expect_nothing(convert_to_webp(r.bytes, r.width, r.width == 48 ? 32 : r.width, 80, r.limit),
                       r.reason);
    }
}

} // namespace
} // namespace kesmo::html_export
