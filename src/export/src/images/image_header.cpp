#include "image_header.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <libexif/exif-data.h>

#include <kesmo/export/images/image_reduction.hpp>
#include <kesmo/project/model/resources/image_header.hpp>

#include "bitmap.hpp"

namespace kesmo::html_export {

namespace images {

namespace {

struct ExifDataRelease {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

} // namespace

std::optional<JpegHeader> scan_jpeg_header(std::span<const std::uint8_t> b) {
    auto frame = project::scan_jpeg_frame(b);
    if (!frame)
        return std::nullopt;
    JpegHeader header{frame->components, frame->width, frame->height, 1};
    for (std::span<const std::uint8_t> exif : frame->exif) {
        header.orientation = exif_orientation(exif);
        if (header.orientation != 1)
            break;
    }
    return header;
}

std::optional<ImageSize> header_size(std::span<const std::uint8_t> b) {
    auto header = project::read_image_header(b);
    if (!header)
        return std::nullopt;
    return ImageSize{header->width, header->height};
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
