// Picture sizes from image headers, judged by content alone.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/resources/image_header.hpp>

namespace kesmo::project {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Overwrites four bytes in place, lowest first, so the buffer must already reach at + 4. For
// example, 300 is written as 2C 01 00 00.
void put_le32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The file header and an info header of `info_size` bytes; the sides
// are 32-bit signed for the Windows headers, 16-bit for the OS/2 one.
Bytes bmp(std::uint32_t info_size, std::int32_t width, std::int32_t height) {
    // At least 12 bytes follow the 14 of the file header, even for an info_size of 8. That makes
    // 26 bytes, just enough for the height written at offsets 22 to 25.
    Bytes bytes(14 + std::max<std::uint32_t>(info_size, 12), 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put_le32(bytes, 14, info_size);
    // The short header packs both sides into offsets 18 to 21, two bytes each, so a width of 300
    // is stored as 2C 01.
    if (info_size == 12) {
        bytes[18] = static_cast<std::uint8_t>(width);
        bytes[19] = static_cast<std::uint8_t>(width >> 8);
        bytes[20] = static_cast<std::uint8_t>(height);
        bytes[21] = static_cast<std::uint8_t>(height >> 8);
    } else {
        // The cast keeps the bits of a negative side: -23 becomes E9 FF FF FF, which a reader has
        // to take as signed again.
        put_le32(bytes, 18, static_cast<std::uint32_t>(width));
        put_le32(bytes, 22, static_cast<std::uint32_t>(height));
    }
    return bytes;
}

// Stops after the two sides, 24 bytes in all, without the rest of the chunk. PNG stores numbers
// highest byte first, so 640 is 00 00 02 80.
Bytes png(std::uint32_t width, std::uint32_t height) {
    Bytes bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(side >> shift));
    return bytes;
}

// SOI, an EXIF APP1 segment, a comment and a baseline frame of 3 components.
Bytes jpeg(std::uint16_t width, std::uint16_t height) {
    // A segment's length counts its own two bytes: 8 covers the six of "Exif" and its two zeros,
    // and 3 covers the single "!". A scanner has to step by these lengths to reach the frame at
    // offset 17, where the height comes before the width.
    return {0xFF,
            0xD8,
            0xFF,
            0xE1,
            0,
            8,
            'E',
            'x',
            'i',
            'f',
            0,
            0,
            0xFF,
            0xFE,
            0,
            3,
            '!',
            0xFF,
            0xC0,
            0,
            11,
            8,
            std::uint8_t(height >> 8),
            std::uint8_t(height),
            std::uint8_t(width >> 8),
            std::uint8_t(width),
            3,
            1,
            0x22,
            0};
}

TEST(ImageHeader, ReadsTheSizeOfEachFormat) {
    // The sides are 16-bit, lowest byte first: 2C 01 is 300 and 64 00 is 100.
    const Bytes gif = {'G', 'I', 'F', '8', '7', 'a', 0x2C, 0x01, 0x64, 0x00};
    // After the start code 9D 01 2A each side has 14 bits, with two scale bits above them. The
    // bytes 21 C0 make 0xC021, whose low 14 bits are 0x21, or 33; 17 00 gives 23.
    const Bytes vp8 = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W',  'E',  'B',  'P',  'V',  'P',  '8',
                       ' ', 0,   0,   0,   0, 0, 0, 0, 0x9D, 0x01, 0x2A, 0x21, 0xC0, 0x17, 0x00};
    // After the 2F byte both sides are packed as 14-bit values, each one less than the side. The
    // four bytes make 0x00058024: the low 14 bits are 36, so the width is 37, and the next 14 are
    // 22, so the height is 23.
    const Bytes vp8l = {'R', 'I', 'F', 'F', 0, 0, 0, 0,    'W',  'E',  'B',  'P', 'V',
                        'P', '8', 'L', 0,   0, 0, 0, 0x2F, 0x24, 0x80, 0x05, 0x00};
    // These sides are also stored less one, in three bytes each: E7 03 00 is 999 for a width of
    // 1000, and 0F 27 00 is 9999 for a height of 10000.
    const Bytes vp8x = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E',  'B',  'P',  'V',  'P',  '8',
                        'X', 10,  0,   0,   0, 0, 0, 0, 0,   0xE7, 0x03, 0x00, 0x0F, 0x27, 0x00};
    const struct {
        const char* name;
        Bytes bytes;
        ImageHeader expected;
    } rows[] = {
        {"PNG", png(640, 480), {ImageFormat::png, 640, 480}},
        {"JPEG after other segments", jpeg(1200, 800), {ImageFormat::jpeg, 1200, 800}},
        {"GIF", gif, {ImageFormat::gif, 300, 100}},
        {"lossy WebP, scale bits dropped", vp8, {ImageFormat::webp, 33, 23}},
        {"lossless WebP", vp8l, {ImageFormat::webp, 37, 23}},
        {"extended WebP (24-bit sides)", vp8x, {ImageFormat::webp, 1000, 10000}},
        {"BMP, Windows header", bmp(40, 37, 23), {ImageFormat::bmp, 37, 23}},
        {"BMP stored top down", bmp(124, 37, -23), {ImageFormat::bmp, 37, 23}},
        {"BMP, OS/2 header", bmp(12, 300, 2), {ImageFormat::bmp, 300, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto header = read_image_header(row.bytes);
        ASSERT_TRUE(header) << header.error().message;
        EXPECT_EQ(*header, row.expected);
    }
}

// Two kinds of refusal are kept apart: bytes with no known signature, and bytes whose signature
// names a format but whose header gives no usable size.
TEST(ImageHeader, RefusesBytesItCannotMeasure) {
    Bytes cut_jpeg = jpeg(10, 10);
    // Twenty bytes end inside the frame's length field, so the frame marker is there but its sides
    // are not.
    cut_jpeg.resize(20);
    Bytes signature_only = png(1, 1);
    signature_only.resize(8);
    Bytes bmp_cut = bmp(40, 37, 23);
    // The width at offsets 18 to 21 is whole, but the height loses its last two bytes.
    bmp_cut.resize(24);
    // A negative BMP height normally means rows stored top down and is turned positive, but
    // INT32_MIN has no positive 32-bit counterpart and must be refused. A negative width has no
    // such meaning.
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } rows[] = {
        {"empty", {}, "Unrecognised image format"},
        {"text", {'<', 's', 'v', 'g', '>'}, "Unrecognised image format"},
        {"TIFF", {'I', 'I', 42, 0, 8, 0, 0, 0}, "Unrecognised image format"},
        {"PNG without its header chunk", signature_only, "Cannot read the PNG image header"},
        {"PNG of width 0", png(0, 5), "Cannot read the PNG image header"},
        {"JPEG cut before its frame", cut_jpeg, "Cannot read the JPEG image header"},
        {"JPEG that ends first", {0xFF, 0xD8, 0xFF, 0xD9}, "Cannot read the JPEG image header"},
        {"GIF cut short", {'G', 'I', 'F', '8', '9', 'a', 1}, "Cannot read the GIF image header"},
        {"WebP of an unknown chunk",
         {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '9', ' '},
         "Cannot read the WebP image header"},
        {"BMP cut short", bmp_cut, "Cannot read the BMP image header"},
        {"BMP of negative width", bmp(40, -5, 5), "Cannot read the BMP image header"},
        {"BMP of the lowest height", bmp(40, 5, INT32_MIN), "Cannot read the BMP image header"},
        {"BMP of height 0", bmp(40, 5, 0), "Cannot read the BMP image header"},
        {"BMP with an unknown header", bmp(8, 5, 5), "Cannot read the BMP image header"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto header = read_image_header(row.bytes);
        ASSERT_FALSE(header);
        EXPECT_EQ(header.error().message, row.message);
    }
}

// The collected segment is its payload without marker and length, but still with the "Exif"
// identifier and its two zeros. The comment segment between it and the frame is not collected.
TEST(JpegFrame, CollectsTheExifSegmentsBeforeTheFrame) {
    const Bytes bytes = jpeg(4, 2);
    auto frame = scan_jpeg_frame(bytes);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->components, 3);
    ASSERT_EQ(frame->exif.size(), 1u);
    // The length 6 is given because a string built from the bare literal would stop at the first
    // zero.
    EXPECT_EQ(std::string(frame->exif[0].begin(), frame->exif[0].end()),
              std::string("Exif\0\0", 6));
    EXPECT_FALSE(scan_jpeg_frame(png(4, 2)));
}

} // namespace
} // namespace kesmo::project
