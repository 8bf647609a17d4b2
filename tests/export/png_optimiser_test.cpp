/*
 * Generates images from small pixel functions, runs them through the PNG optimiser and checks the
 * colour type, bit depth and chunks of what comes out. Source and output pairs are collected in a
 * Checked object, which hands them to outside programs at the end of a test to prove that no pixel
 * changed. The last test goes the other way: damaged, animated, oversized and non-PNG input must
 * give no output but a stated reason, from the optimiser and from the shrinking function alike.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <kesmo/export/images/image_reduction.hpp>

#include "image_fixtures.hpp"
#include "reduction_checks.hpp"
#include "sfnt_builder.hpp"

namespace kesmo::html_export {
namespace {

using namespace testing;

// Spreads an 8-bit value over 16 bits by repeating its byte: 0xAB becomes 0xABAB. Such a sample
// can go back to 8 bits without loss.
std::uint16_t wide(std::uint8_t v) {
    return std::uint16_t(v * 257);
}

// Pixels with all four channel values spread out.
Sample noisy(std::uint32_t x, std::uint32_t y) {
    return {noise(x, y, 0), noise(x, y, 1), noise(x, y, 2), noise(x, y, 3)};
}

// High and low bytes come from different noise channels, so the samples do not fit the
// repeated-byte pattern of wide() and have to stay at 16 bits.
Sample noisy16(std::uint32_t x, std::uint32_t y) {
    return {std::uint16_t(noise(x, y, 0) << 8 | noise(x, y, 4)),
            std::uint16_t(noise(x, y, 1) << 8 | noise(x, y, 5)),
            std::uint16_t(noise(x, y, 2) << 8 | noise(x, y, 6)),
            std::uint16_t(noise(x, y, 3) << 8 | noise(x, y, 7))};
}

// Blocks three pixels wide and five high: x 7, y 5 gives 2 + 1 = 3, the last colour. None of the
// four is grey, so the smallest form is a palette with 2-bit indexes.
Sample four_colours(std::uint32_t x, std::uint32_t y) {
    static const Sample colours[] = {
        {200, 10, 10, 255}, {10, 200, 10, 255}, {10, 10, 200, 255}, {90, 90, 20, 255}};
    return colours[(x / 3 + y / 5) % 4];
}

// The optimiser's output, checked by other programs: pngcheck and an
// independent decoder comparing every pixel with the source's.
class Checked {
public:
    void add(const std::string& name, const Bytes& source, const Bytes& output) {
        // The number of names so far is the file stem, so it has to be taken before the name is
        // pushed. File 0 then belongs to m_names[0].
        std::string stem = std::to_string(m_names.size());
        write_file(m_dir / (stem + ".in.png"), source);
        write_file(m_dir / (stem + ".out.png"), output);
        m_names.push_back(name);
    }

    // Call it once, after the last add(). Each program runs a single time over all files, and the
    // legend translates file numbers back to case names when one of them fails.
    void expect_valid_and_lossless() const {
        std::string outputs;
        std::string pairs;
        std::string legend;
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            std::string stem = std::to_string(i);
            std::string output = " " + quoted(m_dir / (stem + ".out.png"));
            outputs += output;
            // The script takes its files in pairs, source first and output second.
            pairs += " " + quoted(m_dir / (stem + ".in.png")) + output;
            legend += stem + ": " + m_names[i] + "\n";
        }
        auto pngcheck = run_command("pngcheck -q" + outputs);
        EXPECT_EQ(pngcheck.status, 0) << pngcheck.output << legend;
        auto pixels = run_command(std::string(debian_python) + " " +
                                  quoted(test_script("image_check.py")) + " same-pixels" + pairs);
        EXPECT_EQ(pixels.status, 0) << pixels.output << legend;
    }

private:
    TempDir m_dir;
    std::vector<std::string> m_names;
};

struct Format {
    int colour_type;
    int bit_depth;
    bool transparency_chunk;
};

// Reads fixed offsets: the 8-byte signature and the 8 bytes of IHDR's length and type put width at
// 16, height at 20, bit depth at 24 and colour type at 25. The result lists colour type first, so
// the two offsets look swapped.
Format format_of(const Bytes& png) {
    auto types = chunk_types(png);
    bool trns = std::find(types.begin(), types.end(), "tRNS") != types.end();
    return {png.at(25), png.at(24), trns};
}

TEST(PngOptimiser, KeepsEveryPixelInTheSmallestFormat) {
    struct Row {
        const char* name;
        PngSpec spec;
        Format expected;
    };
    auto grey_noise = [](std::uint32_t x, std::uint32_t y) -> Sample {
        return {noise(x, y, 0), noise(x, y, 1)};
    };
    // Transparent pixels all have the value 7. Opaque ones have bit 3 set, which 7 lacks, so a
    // tRNS key of 7 cannot hit an opaque pixel and the alpha channel can go.
    auto keyed_grey = [](std::uint32_t x, std::uint32_t y) -> Sample {
        if (x < 4)
            return {7, 0};
        return {std::uint16_t(noise(x, y, 0) | 8), 255};
    };
    // The same idea in colour: the transparent colour has blue 3, while opaque pixels have bit 2
    // of blue set and so can never equal it.
    auto keyed_rgba = [](std::uint32_t x, std::uint32_t y) -> Sample {
        if ((x + y) % 5 == 0)
            return {1, 2, 3, 0};
        return {noise(x, y, 0), noise(x, y, 1), std::uint16_t(noise(x, y, 2) | 4), 255};
    };
    // Transparent pixels whose colours differ must keep them.
    auto unkeyed_rgba = [](std::uint32_t x, std::uint32_t y) -> Sample {
        Sample s = noisy(x, y);
        s[3] = (x + y) % 5 == 0 ? 0 : 255;
        return s;
    };
    // Forty colours are too many for 4-bit indexes, which reach 16, so the palette must stay at 8
    // bits. Red alone keeps the entries distinct, as i * 6 ends at 234; the square in blue wraps
    // from i = 16 on.
    std::vector<std::array<std::uint8_t, 3>> forty;
    for (std::uint8_t i = 0; i < 40; ++i)
        forty.push_back({std::uint8_t(i * 6), std::uint8_t(255 - i), std::uint8_t(i * i)});
    // Covers the first four entries; in PNG, palette entries beyond the end of tRNS are opaque.
    std::vector<std::uint8_t> forty_alpha = {0, 64, 128, 200};

    // The expected format is colour type, bit depth and whether a tRNS chunk is present. The types
    // are 0 grey, 2 RGB, 3 palette, 4 grey with alpha and 6 RGBA.
    const Row rows[] = {
        {"grey 1-bit checker",
         {.width = 16,
          .height = 16,
          .colour_type = grey,
          .bit_depth = 1,
          .pixel = [](std::uint32_t x, std::uint32_t y) -> Sample {
              return {std::uint16_t((x + y) % 2)};
          }},
         {0, 1, false}},
        {"grey 8-bit gradient",
         {.width = 16,
          .height = 16,
          .colour_type = grey,
          .pixel = [](std::uint32_t x, std::uint32_t y) -> Sample {
              // Runs through all 256 values, 0 at the top left to 255 at the bottom right, so no
              // lower depth can hold them.
              return {std::uint16_t(x * 16 + y)};
          }},
         {0, 8, false}},
        {"grey 4-bit values stored at 8 bits",
         {.width = 16,
          .height = 16,
          .colour_type = grey,
          .pixel = [](std::uint32_t x, std::uint32_t y) -> Sample {
              // Multiplying by 17 repeats the nibble: 5 becomes 85, or 0x55, which is what a 4-bit
              // sample of 5 expands to.
              return {std::uint16_t(((x + y) % 16) * 17)};
          }},
         {0, 4, false}},
        {"grey 16-bit",
         {.width = 16, .height = 16, .colour_type = grey, .bit_depth = 16, .pixel = noisy16},
         {0, 16, false}},
        {"grey 16-bit that needs only 8",
         {.width = 16,
          .height = 16,
          .colour_type = grey,
          .bit_depth = 16,
          .pixel = [](std::uint32_t x, std::uint32_t y) -> Sample {
              return {wide(noise(x, y, 0))};
          }},
         {0, 8, false}},
        {"grey and alpha, one transparent value",
         {.width = 16, .height = 16, .colour_type = grey_alpha, .pixel = keyed_grey},
         {0, 8, true}},
        {"grey and soft alpha",
         {.width = 24, .height = 24, .colour_type = grey_alpha, .pixel = grey_noise},
         {4, 8, false}},
        {"grey and alpha, 16-bit",
         {.width = 16, .height = 16, .colour_type = grey_alpha, .bit_depth = 16, .pixel = noisy16},
         {4, 16, false}},
        {"RGB of four colours", {.width = 30, .height = 20, .pixel = four_colours}, {3, 2, false}},
        {"RGB noise", {.width = 24, .height = 24, .pixel = noisy}, {2, 8, false}},
        {"RGB 16-bit",
         {.width = 16, .height = 16, .bit_depth = 16, .pixel = noisy16},
         {2, 16, false}},
        {"RGB without colour",
         {.width = 24,
          .height = 24,
          .pixel = [](std::uint32_t x, std::uint32_t y) -> Sample {
              auto v = noise(x, y, 0);
              // Equal channels carry no colour, so one grey sample per pixel is enough.
              return {v, v, v};
          }},
         {0, 8, false}},
        {"RGBA, opaque",
         {.width = 24,
          .height = 24,
          .colour_type = rgba,
          .pixel = [](std::uint32_t x, std::uint32_t y) -> Sample {
              Sample s = noisy(x, y);
              // With every pixel opaque the alpha channel holds nothing and is dropped.
              s[3] = 255;
              return s;
          }},
         {2, 8, false}},
        {"RGBA, soft alpha",
         {.width = 24, .height = 24, .colour_type = rgba, .pixel = noisy},
         {6, 8, false}},
        {"RGBA, one transparent colour",
         {.width = 24, .height = 24, .colour_type = rgba, .pixel = keyed_rgba},
         {2, 8, true}},
        {"RGBA, transparent pixels of many colours",
         {.width = 24, .height = 24, .colour_type = rgba, .pixel = unkeyed_rgba},
         {6, 8, false}},
        {"RGBA 16-bit",
         {.width = 16, .height = 16, .colour_type = rgba, .bit_depth = 16, .pixel = noisy16},
         {6, 16, false}},
        {"palette with transparency",
         {.width = 20,
          .height = 20,
          .colour_type = palette,
          .pixel = [](std::uint32_t x, std::uint32_t y) -> Sample {
              // x * 3 + y runs from 0 to 76, so all forty entries are used and none can be
              // removed.
              return {std::uint16_t((x * 3 + y) % 40)};
          },
          .palette = forty,
          .palette_alpha = forty_alpha},
         {3, 8, true}},
        {"palette of two, one translucent",
         {.width = 20,
          .height = 20,
          .colour_type = palette,
          .bit_depth = 1,
          .pixel = [](std::uint32_t x, std::uint32_t) -> Sample { return {std::uint16_t(x % 2)}; },
          .palette = {{1, 2, 3}, {4, 5, 6}},
          .palette_alpha = {255, 100}},
         {3, 1, true}},
        {"interlaced",
         {.width = 30, .height = 20, .pixel = four_colours, .interlaced = true},
         {3, 2, false}},
        {"one translucent pixel",
         {.width = 1,
          .height = 1,
          .colour_type = rgba,
          .pixel = [](std::uint32_t, std::uint32_t) -> Sample {
              // Even a single pixel is expected as a palette image: one colour in PLTE, its alpha
              // in tRNS and a 1-bit index.
              return {9, 8, 7, 6};
          }},
         {3, 1, true}},
    };
    Checked checked;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes source = make_png(row.spec);
        auto output = run_png_optimiser(source);
        // Ends the whole test when a row gives no output, because the lines below dereference it;
        // the outside programs are then not run.
        ASSERT_TRUE(output);
        Format format = format_of(*output);
        EXPECT_EQ(format.colour_type, row.expected.colour_type);
        EXPECT_EQ(format.bit_depth, row.expected.bit_depth);
        EXPECT_EQ(format.transparency_chunk, row.expected.transparency_chunk);
        // Byte 28 is IHDR's interlace method. The interlaced row makes this more than a formality.
        EXPECT_EQ(output->at(28), 0) << "never interlaced";
        checked.add(row.name, source, *output);
    }
    checked.expect_valid_and_lossless();
}

TEST(PngOptimiser, KeepsOnlyTheNineAncillaryChunksThatMatter) {
    Bytes plain = make_png({.width = 40, .height = 30, .pixel = four_colours});
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
    // Text, time and background chunks are added along with gamma, sRGB and pixel size, and one
    // text chunk goes behind the image data, so both places are covered. The source is RGB, so the
    // PLTE in the expected list comes from the optimiser.
    Bytes source = plain;
    source = with_chunk(source, "tIME", {0x07, 0xE8, 1, 2, 3, 4, 5});
    source = with_chunk(source, "bKGD", {0, 1, 0, 2, 0, 3});
    source = with_chunk(source, "pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1});
    source = with_chunk(source, "sRGB", {0});
    source = with_chunk(source, "gAMA", {0, 0, 0xB1, 0x8F});
    source = with_chunk(source, "tEXt", text);
    source = with_chunk(source, "zTXt", {'a', 0, 0, 0x78, 0x9C, 0x03, 0, 0, 0, 0, 1});
    source = with_chunk(source, "tEXt", text, ChunkPlace::before_end);

    auto output = run_png_optimiser(source);
    ASSERT_TRUE(output);
    EXPECT_EQ(chunk_types(*output),
              (std::vector<std::string>{"IHDR", "gAMA", "sRGB", "pHYs", "PLTE", "IDAT", "IEND"}));

    // A chunk whose CRC is wrong is not carried over.
    Bytes damaged = with_chunk(plain, "pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1});
    // The added chunk starts at 33, after the signature and the 25 bytes of IHDR. Skipping 8 bytes
    // of length and type and 9 of data lands on the first CRC byte, so the payload itself stays
    // intact.
    damaged[33 + 8 + 9] ^= 0xFF;
    auto repaired = run_png_optimiser(damaged);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(chunk_types(*repaired), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));

    Checked checked;
    checked.add("chunks", source, *output);
    checked.expect_valid_and_lossless();
}

TEST(PngOptimiser, AColourProfileKeepsTheImagesClassOfColour) {
    // Colourless pixels under an RGB profile stay colour, and a grey image
    // under a grey profile does not become a palette image.
    auto colourless = [](std::uint32_t x, std::uint32_t y) -> Sample {
        // Gives the greys 0, 85 and 170, few enough for either a small palette or low-depth grey.
        // What decides between them is the profile.
        std::uint16_t v = std::uint16_t(((x + y) % 3) * 85);
        return {v, v, v};
    };
    Bytes rgb = with_chunk(make_png({.width = 30, .height = 30, .pixel = colourless}), "iCCP",
                           iccp_payload(srgb_profile()));
    Bytes grey_image = with_chunk(make_png({.width = 30,
                                            .height = 30,
                                            .colour_type = grey,
                                            .pixel = [](std::uint32_t x, std::uint32_t) -> Sample {
                                                // Three values would suit a palette, which is the
                                                // change that the grey profile has to prevent.
                                                return {std::uint16_t((x % 3) * 50)};
                                            }}),
                                  "iCCP", iccp_payload(grey_profile()));
    auto rgb_out = run_png_optimiser(rgb);
    auto grey_out = run_png_optimiser(grey_image);
    ASSERT_TRUE(rgb_out);
    ASSERT_TRUE(grey_out);
    EXPECT_EQ(format_of(*rgb_out).colour_type, 3) << "a palette is colour";
    EXPECT_EQ(format_of(*grey_out).colour_type, 0);
    // The profile has to come before PLTE and IDAT, and here it directly follows IHDR.
    EXPECT_EQ(chunk_types(*rgb_out)[1], "iCCP");
    EXPECT_EQ(chunk_types(*grey_out)[1], "iCCP");

    // Without a profile the same pixels may become grey.
    auto free_out = run_png_optimiser(make_png({.width = 30, .height = 30, .pixel = colourless}));
    ASSERT_TRUE(free_out);
    EXPECT_EQ(format_of(*free_out).colour_type, 0);

    Checked checked;
    checked.add("rgb", rgb, *rgb_out);
    checked.add("grey", grey_image, *grey_out);
    checked.expect_valid_and_lossless();
}

TEST(PngOptimiser, RefusesDamagedAnimatedAndOversizedImages) {
    Bytes sound = make_png({.width = 64, .height = 64, .pixel = noisy});
    // Walks the chunks from the first one after IHDR. A chunk is 4 bytes of length, 4 of type, the
    // data and 4 of CRC, so the step is the length plus 12. The loop has no end check and relies
    // on make_png having written an IDAT.
    std::size_t idat = 33;
    while (std::string(sound.begin() + std::ptrdiff_t(idat + 4),
                       sound.begin() + std::ptrdiff_t(idat + 8)) != "IDAT")
        idat += 12 + be32(sound, idat);
    Bytes bad_crc = sound;
    // Changes the byte 20 into the compressed data and leaves the stored CRC alone, so the two no
    // longer agree.
    bad_crc[idat + 8 + 20] ^= 0x55;
    Bytes bomb = make_png({.width = 1, .height = 1, .pixel = noisy});
    // Overwrites width and height in IHDR. 60000 by 60000 is 3.6 billion pixels, far over the
    // limit, though the file holds data for just one.
    put_be32(bomb, 16, 60000);
    put_be32(bomb, 20, 60000);
    // A sound CRC, so that the decoder's own size limit is what refuses it.
    put_be32(bomb, 29, static_cast<std::uint32_t>(crc32(0, bomb.data() + 12, 17)));
    // The acTL chunk marks an animated PNG. The still image inside is intact, so the refusal comes
    // from the mark and not from damage.
    Bytes animated = with_chunk(sound, "acTL", {0, 0, 0, 1, 0, 0, 0, 0});
    struct Row {
        const char* name;
        Bytes bytes;
        std::string reason;
        // Of shrinking to 8 by 8 with optimising, when it differs.
        std::optional<std::string> shrink_reason = std::nullopt;
    };
    const std::string undecodable = "Cannot decode the PNG: ";
    // Cutting the last 12 bytes removes exactly the empty IEND chunk: all image data is there, and
    // the file is refused all the same.
    const Row rows[] = {
        {"cut inside the image data",
         Bytes(sound.begin(), sound.begin() + std::ptrdiff_t(idat + 200)), undecodable},
        {"cut before IEND", Bytes(sound.begin(), sound.end() - 12), undecodable},
        {"damaged image data", bad_crc, undecodable},
        {"declares 60000 by 60000 pixels", bomb, "The image has 50,000,001 pixels or more"},
        {"animated", animated, "Animated PNGs are kept as they are"},
        {"only a signature", Bytes(sound.begin(), sound.begin() + 8), "Not a PNG image",
         "Cannot read the PNG's header"},
        // An 8 by 8 JPEG needs nothing to fit 8 by 8, and nothing recompresses it.
        {"a JPEG", make_jpeg(8, 8, JpegColour::rgb, 80, noisy), "Not a PNG image", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_nothing(run_png_optimiser(row.bytes), row.reason);
        // The same bytes go through the resizing path, where the PNG rows have to fail for the
        // same reason unless the row names another.
        expect_nothing(
            shrink_image_data(
                row.bytes,
                {.resize = true, .target = {8, 8}, .optimize_png = true, .recompress_jpeg = false}),
            row.shrink_reason.value_or(row.reason));
    }
}

} // namespace
} // namespace kesmo::html_export
