#pragma once

// Image reduction for the export: every image copied into the export may be
// shrunk to the size at which the document shows it, recompressed (JPEG),
// optimised losslessly (PNG) and given a WebP version. A result is kept only
// when it is smaller than what it replaces; any decoder or encoder failure
// leaves the image as it was. Images of 50,000,001 pixels or more are never
// decoded. The reducing functions fail with the reason an image can't be
// reduced (a damaged file in the codec's words, a kind of image that is kept
// as it is, memory running out).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/export/records.hpp>

namespace kesmo::html_export {

using ImageBytes = std::vector<std::uint8_t>;

// Judged by the first bytes, never by a file name.
enum class ImageKind { png, jpeg, other };
[[nodiscard]] ImageKind image_kind(std::span<const std::uint8_t> bytes);

// Width and height from the file header (PNG, JPEG, GIF, WebP, BMP), swapped for a
// JPEG whose EXIF orientation turns it a quarter (values 5 to 8); none when
// the header cannot be read.
[[nodiscard]] std::optional<ImageSize> probe_image_size(std::span<const std::uint8_t> bytes);

// True when the header's width times height is below 50,000,001.
[[nodiscard]] bool pixel_limit_ok(std::span<const std::uint8_t> bytes);

// The size that still covers the target box in both directions, or none when
// that would shrink the image by less than a factor of 10/11 (an image is
// never enlarged).
[[nodiscard]] std::optional<ImageSize> fit_to_display_size(ImageSize image, ImageSize target);

struct ShrinkRequest {
    // Shrink to fit `target` when the fit rule allows.
    bool resize = false;
    ImageSize target;
    bool optimize_png = false;
    bool recompress_jpeg = false;
    std::uint8_t jpeg_quality = 85;
};

struct ShrinkResult {
    ImageBytes bytes;
    // After the EXIF orientation of a JPEG.
    ImageSize source_size;
    ImageSize new_size;
    // The bytes are a re-encoded JPEG.
    bool recompressed = false;
};

// A reduced version of a PNG or JPEG, or nothing when the request asks
// nothing that applies to it. Fails for other kinds of image, animated PNGs
// ("Animated PNGs are kept as they are"), JPEGs other than grey or RGB
// ("Only grey and RGB JPEGs are reduced"), and images that can't be decoded
// or encoded.
[[nodiscard]] Result<std::optional<ShrinkResult>>
shrink_image_data(std::span<const std::uint8_t> bytes, const ShrinkRequest& request);

// The PNG losslessly optimised: same pixels, ancillary chunks other than
// acTL, fcTL, fdAT, cHRM, pHYs, sRGB, gAMA, cICP and iCCP left out. Fails
// with "Not a PNG image", "Animated PNGs are kept as they are" or the
// decoder's or encoder's reason.
[[nodiscard]] Result<ImageBytes> run_png_optimiser(std::span<const std::uint8_t> bytes);

// A WebP version of a PNG (lossless) or JPEG (lossy at `quality`) at the
// given size, with the source's ICC profile; nothing unless it is shorter
// than `size_limit` bytes. Fails with the reason the source allows none
// (animated or 16-bit PNGs, colours tied to gamma, chromaticities or a
// colour code, CMYK JPEGs, profiles other than RGB, sides of 16384 pixels or
// more) or the decoder's or encoder's.
[[nodiscard]] Result<std::optional<ImageBytes>>
convert_to_webp(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
                std::uint8_t quality, std::uint64_t size_limit);

// A simple WebP rebuilt as an extended one that carries an ICC profile.
// Fails with "Not a simple WebP", for sides outside 1 to 16777216, or for a
// file that would reach 4 GiB.
[[nodiscard]] Result<ImageBytes> add_webp_icc_profile(std::span<const std::uint8_t> webp,
                                                      std::span<const std::uint8_t> profile,
                                                      std::uint32_t width, std::uint32_t height,
                                                      bool has_alpha);

// What the export writes for one image.
struct ShrunkImage {
    ImageBytes bytes;
    // Width and height of the written image, when known.
    std::optional<ImageSize> size;
    std::optional<ImageBytes> webp;
};

// Reduces one image of the export as the usage asks, records what it did in
// the context and advances its progress. Fails only with "The export was
// canceled" (interrupted) when the progress callback answers false.
[[nodiscard]] Result<ShrunkImage>
shrink_export_image(PublishContext& context, const ExportUsage& usage, std::int64_t resource_id,
                    const std::filesystem::path& file, ImageBytes bytes);

// A file's path relative to the export folder when it lies inside it, else
// the whole path, with its components joined by "/".
[[nodiscard]] std::string report_path(const std::filesystem::path& export_folder,
                                      const std::filesystem::path& file);

} // namespace kesmo::html_export
