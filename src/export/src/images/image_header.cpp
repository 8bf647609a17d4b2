#include "image_header.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <libexif/exif-data.h>

#include <kesmo/export/image_reduction.hpp>

#include "bitmap.hpp"

namespace kesmo::html_export {

namespace images {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
    return bytes.size() >= at + prefix.size() &&
           std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

std::uint32_t be16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 8 | p[1];
}
std::uint32_t be32(const std::uint8_t* p) {
    return be16(p) << 16 | be16(p + 2);
}
std::uint32_t le16(const std::uint8_t* p) {
    return std::uint32_t(p[1]) << 8 | p[0];
}
std::uint32_t le24(const std::uint8_t* p) {
    return std::uint32_t(p[2]) << 16 | le16(p);
}

constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n";

bool is_start_of_frame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<ImageSize> gif_size(std::span<const std::uint8_t> b) {
    if (b.size() < 10)
        return std::nullopt;
    return ImageSize{le16(&b[6]), le16(&b[8])};
}

std::optional<ImageSize> webp_size(std::span<const std::uint8_t> b) {
    if (starts_with(b, "VP8 ", 12) && b.size() >= 30 && b[23] == 0x9D && b[24] == 0x01 &&
        b[25] == 0x2A)
        return ImageSize{le16(&b[26]) & 0x3FFF, le16(&b[28]) & 0x3FFF};
    if (starts_with(b, "VP8L", 12) && b.size() >= 25 && b[20] == 0x2F) {
        std::uint32_t bits = le16(&b[21]) | std::uint32_t(le16(&b[23])) << 16;
        return ImageSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (starts_with(b, "VP8X", 12) && b.size() >= 30)
        return ImageSize{le24(&b[24]) + 1, le24(&b[27]) + 1};
    return std::nullopt;
}

struct ExifDataRelease {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

} // namespace

std::optional<JpegHeader> scan_jpeg_header(std::span<const std::uint8_t> b) {
    if (image_kind(b) != ImageKind::jpeg)
        return std::nullopt;
    JpegHeader header;
    std::size_t at = 2;
    for (;;) {
        if (at >= b.size() || b[at] != 0xFF)
            return std::nullopt;
        while (at < b.size() && b[at] == 0xFF)
            ++at;
        if (at >= b.size())
            return std::nullopt;
        std::uint8_t marker = b[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
            return std::nullopt;
        if (at + 2 > b.size())
            return std::nullopt;
        std::size_t length = be16(&b[at]);
        if (length < 2 || at + length > b.size())
            return std::nullopt;
        std::span<const std::uint8_t> payload = b.subspan(at + 2, length - 2);
        if (is_start_of_frame(marker)) {
            if (payload.size() < 6)
                return std::nullopt;
            header.height = be16(&payload[1]);
            header.width = be16(&payload[3]);
            header.components = payload[5];
            return header;
        }
        if (marker == 0xE1 && header.orientation == 1 && starts_with(payload, {"Exif\0\0", 6}))
            header.orientation = exif_orientation(payload);
        at += length;
    }
}

std::optional<ImageSize> header_size(std::span<const std::uint8_t> b) {
    std::optional<ImageSize> size;
    if (starts_with(b, png_signature) && b.size() >= 24 && starts_with(b, "IHDR", 12)) {
        size = ImageSize{be32(&b[16]), be32(&b[20])};
    } else if (image_kind(b) == ImageKind::jpeg) {
        if (auto jpeg = scan_jpeg_header(b))
            size = ImageSize{jpeg->width, jpeg->height};
    } else if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) {
        size = gif_size(b);
    } else if (starts_with(b, "RIFF") && starts_with(b, "WEBP", 8)) {
        size = webp_size(b);
    }
    if (!size || size->width == 0 || size->height == 0)
        return std::nullopt;
    return size;
}

int exif_orientation(std::span<const std::uint8_t> app1_payload) {
    std::unique_ptr<ExifData, ExifDataRelease> data(exif_data_new());
    if (!data)
        return 1;
    // Read only: never let the library add or fix entries.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), app1_payload.data(), unsigned(app1_payload.size()));
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 ||
        entry->data == nullptr || entry->size < 2)
        return 1;
    int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return value >= 1 && value <= 8 ? value : 1;
}

} // namespace images

ImageKind image_kind(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
        bytes[3] == 'G')
        return ImageKind::png;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return ImageKind::jpeg;
    return ImageKind::other;
}

std::optional<ImageSize> probe_image_size(std::span<const std::uint8_t> bytes) {
    if (image_kind(bytes) != ImageKind::jpeg)
        return images::header_size(bytes);
    auto jpeg = images::scan_jpeg_header(bytes);
    if (!jpeg || jpeg->width == 0 || jpeg->height == 0)
        return std::nullopt;
    if (images::is_quarter_turn(jpeg->orientation))
        return ImageSize{jpeg->height, jpeg->width};
    return ImageSize{jpeg->width, jpeg->height};
}

bool pixel_limit_ok(std::span<const std::uint8_t> bytes) {
    auto size = images::header_size(bytes);
    return size && std::uint64_t(size->width) * size->height < images::pixel_limit;
}

} // namespace kesmo::html_export
