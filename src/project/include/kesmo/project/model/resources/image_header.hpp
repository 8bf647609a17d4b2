#pragma once

// Picture sizes read from image file headers, without decoding: PNG, JPEG,
// GIF, WebP and BMP, each recognised by its first bytes, never by a file
// name. Sizes are as stored; turning by EXIF orientation is the caller's
// business.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>

namespace kesmo::project {

enum class ImageFormat : std::uint8_t { png, jpeg, gif, webp, bmp };

struct ImageHeader {
    ImageFormat format = ImageFormat::png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const ImageHeader&, const ImageHeader&) = default;
};

// The format and size a header states. Fails with "Unrecognised image
// format" when the bytes start like none of the formats, and with "Cannot
// read the <format> image header" when the header is cut short, damaged or
// gives a side of 0.
[[nodiscard]] Result<ImageHeader> read_image_header(std::span<const std::uint8_t> bytes);
[[nodiscard]] Result<ImageHeader> read_image_header(std::string_view bytes);

// The first frame of a JPEG as its markers state it.
struct JpegFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t components = 0; // colour components
    // The payloads of the APP1 segments before the frame that hold EXIF
    // data ("Exif\0\0" and what follows), in file order.
    std::vector<std::span<const std::uint8_t>> exif;
};

// Scans a JPEG's markers up to its first start-of-frame; nothing when the
// bytes are no JPEG, end first, or an image, end or scan marker comes first.
[[nodiscard]] std::optional<JpegFrame> scan_jpeg_frame(std::span<const std::uint8_t> bytes);

} // namespace kesmo::project
