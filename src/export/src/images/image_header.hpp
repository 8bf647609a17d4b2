#pragma once

// What the image reduction reads from file headers without decoding.

#include <cstdint>
#include <optional>
#include <span>

#include <kesmo/export/records.hpp>

namespace kesmo::html_export::images {

struct JpegHeader {
    // Colour components of the first frame.
    std::uint8_t components = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // EXIF orientation, 1 to 8 (1 when there is none).
    int orientation = 1;
};

// Scans the markers up to the first start-of-frame; none when the data ends,
// or an image, end or scan marker comes first.
[[nodiscard]] std::optional<JpegHeader> scan_jpeg_header(std::span<const std::uint8_t> bytes);

// Width and height as the file header states them, without any EXIF turn;
// none when the header cannot be read or a side is 0.
[[nodiscard]] std::optional<ImageSize> header_size(std::span<const std::uint8_t> bytes);

// EXIF orientations 5 to 8 turn the image a quarter.
[[nodiscard]] constexpr bool is_quarter_turn(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The orientation stored in the IFD0 of an APP1 "Exif" payload, 1 when none.
[[nodiscard]] int exif_orientation(std::span<const std::uint8_t> app1_payload);

} // namespace kesmo::html_export::images
