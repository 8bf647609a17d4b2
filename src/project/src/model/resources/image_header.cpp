/*
 * Finds an image's format and pixel size from its header bytes, without decoding the picture.
 * read_image_header picks the format by signature and hands the bytes to that format's size
 * reader; for JPEG, scan_jpeg_frame walks the segments up to the frame header. The size readers
 * check the length before they index, since the byte-order helpers check nothing. A missing or
 * zero size becomes an error that names the format.
 */
#include <cstring>
#include <string>

#include <kesmo/project/model/resources/image_header.hpp>

namespace kesmo::project {
namespace {

using Bytes = std::span<const std::uint8_t>;

bool starts_with(Bytes bytes, std::string_view prefix, std::size_t at = 0) {
    return bytes.size() >= at + prefix.size() &&
           std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

std::uint32_t be16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 8 | p[1];
}
// The bytes 00 00 01 2C give 300; the caller must have checked that four bytes are there.
std::uint32_t be32(const std::uint8_t* p) {
    return be16(p) << 16 | be16(p + 2);
}
std::uint32_t le16(const std::uint8_t* p) {
    return std::uint32_t(p[1]) << 8 | p[0];
}
std::uint32_t le24(const std::uint8_t* p) {
    return std::uint32_t(p[2]) << 16 | le16(p);
}
std::uint32_t le32(const std::uint8_t* p) {
    return le16(p + 2) << 16 | le16(p);
}

constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n";

bool is_jpeg(Bytes b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// C4, C8 and CC lie inside the range but mark Huffman tables, a reserved code and arithmetic
// coding, not frames.
bool is_start_of_frame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::optional<Size> png_size(Bytes b) {
    // An 8-byte signature and a 4-byte chunk length precede the IHDR tag, hence offset 12; the two
    // big-endian sides end at byte 24.
    if (b.size() < 24 || !starts_with(b, "IHDR", 12))
        return std::nullopt;
    return Size{be32(&b[16]), be32(&b[20])};
}

std::optional<Size> gif_size(Bytes b) {
    if (b.size() < 10)
        return std::nullopt;
    return Size{le16(&b[6]), le16(&b[8])};
}

std::optional<Size> webp_size(Bytes b) {
    // Lossy data: the low 14 bits of each field are the side, the top two a scaling hint that the
    // mask drops.
    if (starts_with(b, "VP8 ", 12) && b.size() >= 30 && b[23] == 0x9D && b[24] == 0x01 &&
        b[25] == 0x2A)
        return Size{le16(&b[26]) & 0x3FFF, le16(&b[28]) & 0x3FFF};
    if (starts_with(b, "VP8L", 12) && b.size() >= 25 && b[20] == 0x2F) {
        // Two 14-bit sides are packed low bits first, each stored less one: 0x18C0C7 holds 199 and
        // 99, so the picture is 200 by 100.
        std::uint32_t bits = le16(&b[21]) | std::uint32_t(le16(&b[23])) << 16;
        return Size{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (starts_with(b, "VP8X", 12) && b.size() >= 30)
        return Size{le24(&b[24]) + 1, le24(&b[27]) + 1};
    return std::nullopt;
}

std::optional<Size> bmp_size(Bytes b) {
    if (b.size() < 18)
        return std::nullopt;
    const std::uint32_t info_size = le32(&b[14]);
    if (info_size == 12) {
        // The old OS/2 header: unsigned 16-bit sides.
        if (b.size() < 22)
            return std::nullopt;
        return Size{le16(&b[18]), le16(&b[20])};
    }
    if (info_size < 16 || b.size() < 26)
        return std::nullopt;
    const auto width = static_cast<std::int32_t>(le32(&b[18]));
    const auto height = static_cast<std::int32_t>(le32(&b[22]));
    // A negative height stores the rows top down; a negative width is no
    // picture, nor is a height whose magnitude does not fit.
    if (width <= 0 || height == INT32_MIN)
        return std::nullopt;
    return Size{std::uint32_t(width), std::uint32_t(height < 0 ? -height : height)};
}

std::string_view format_name(ImageFormat format) {
    switch (format) {
    case ImageFormat::png:
        return "PNG";
    case ImageFormat::jpeg:
        return "JPEG";
    case ImageFormat::gif:
        return "GIF";
    case ImageFormat::webp:
        return "WebP";
    case ImageFormat::bmp:
        return "BMP";
    }
    return "";
}

} // namespace

// Walks marker segments until a start-of-frame gives the size, gathering the Exif payloads met
// before it. Any malformed or cut-off segment ends the scan with nothing.
std::optional<JpegFrame> scan_jpeg_frame(Bytes b) {
    if (!is_jpeg(b))
        return std::nullopt;
    JpegFrame frame;
    std::size_t at = 2;
    for (;;) {
        if (at >= b.size() || b[at] != 0xFF)
            return std::nullopt;
        // A marker may be preceded by any number of 0xFF fill bytes.
        while (at < b.size() && b[at] == 0xFF)
            ++at;
        if (at >= b.size())
            return std::nullopt;
        std::uint8_t marker = b[at++];
        // These markers stand alone; reading a length after them would misplace the scan.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        // Past a start of scan comes entropy-coded data, which can't be walked by segments.
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
            return std::nullopt;
        if (at + 2 > b.size())
            return std::nullopt;
        // The length counts its own two bytes: 17 means a 15-byte payload, and adding 17 to the
        // length field's position lands on the next marker.
        std::size_t length = be16(&b[at]);
        if (length < 2 || at + length > b.size())
            return std::nullopt;
        Bytes payload = b.subspan(at + 2, length - 2);
        if (is_start_of_frame(marker)) {
            if (payload.size() < 6)
                return std::nullopt;
            frame.height = be16(&payload[1]);
            frame.width = be16(&payload[3]);
            frame.components = payload[5];
            return frame;
        }
        // The explicit length 6 keeps the two zero bytes in the prefix; a plain literal would stop
        // at the first.
        if (marker == 0xE1 && starts_with(payload, {"Exif\0\0", 6}))
            frame.exif.push_back(payload);
        at += length;
    }
}

Result<ImageHeader> read_image_header(Bytes b) {
    std::optional<ImageFormat> format;
    std::optional<Size> size;
    if (starts_with(b, png_signature)) {
        format = ImageFormat::png;
        size = png_size(b);
    } else if (is_jpeg(b)) {
        format = ImageFormat::jpeg;
        if (auto frame = scan_jpeg_frame(b))
            size = Size{frame->width, frame->height};
    } else if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) {
        format = ImageFormat::gif;
        size = gif_size(b);
    } else if (starts_with(b, "RIFF") && starts_with(b, "WEBP", 8)) {
        format = ImageFormat::webp;
        size = webp_size(b);
    } else if (starts_with(b, "BM")) {
        format = ImageFormat::bmp;
        size = bmp_size(b);
    }
    if (!format)
        return fail("Unrecognised image format");
    if (!size || size->width == 0 || size->height == 0)
        return fail("Cannot read the " + std::string(format_name(*format)) + " image header");
    return ImageHeader{*format, size->width, size->height};
}

Result<ImageHeader> read_image_header(std::string_view bytes) {
    return read_image_header(
        Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace kesmo::project
