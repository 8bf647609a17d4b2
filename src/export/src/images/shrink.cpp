#include <algorithm>
#include <cstring>

#include <kesmo/export/images/image_reduction.hpp>

#include "image_header.hpp"
#include "jpeg_codec.hpp"
#include "png_chunks.hpp"
#include "png_decoder.hpp"
#include "png_encoder.hpp"
#include "resize.hpp"
#include "webp_encoder.hpp"

namespace kesmo::html_export {

using namespace images;

namespace {

// Quality of a JPEG that is only resized.
constexpr int resize_only_quality = 92;
constexpr std::uint32_t largest_jpeg_side = 65535;
constexpr std::uint32_t webp_side_limit = 16384;

int clamped_quality(int quality) {
    return std::clamp(quality, 1, 100);
}

// The chunks the optimiser keeps; everything else ancillary is left out.
bool is_kept_chunk(std::string_view type) {
    for (std::string_view kept :
         {"acTL", "fcTL", "fdAT", "cHRM", "pHYs", "sRGB", "gAMA", "cICP", "iCCP"}) {
        if (type == kept)
            return true;
    }
    return false;
}

// A colour profile or colour-space code is valid only for the class of image
// it was made for, so an image carrying one keeps its class.
ColourClass colour_class_for(const Bitmap& bitmap, bool carries_colour_space) {
    if (!carries_colour_space)
        return ColourClass::any;
    return bitmap.is_grey() ? ColourClass::grey : ColourClass::colour;
}

Result<ImageBytes> optimise_decoded(const Bitmap& bitmap, const std::vector<PngChunk>& chunks,
                                    bool only_profile, PngEffort effort) {
    std::vector<CarriedChunk> carried;
    bool colour_space = false;
    bool after_image_data = false;
    for (const PngChunk& chunk : chunks) {
        if (chunk.type == "IDAT")
            after_image_data = true;
        bool wanted =
            only_profile ? chunk.type == "iCCP" && !after_image_data : is_kept_chunk(chunk.type);
        if (!wanted || !chunk.crc_ok)
            continue;
        carried.push_back({chunk.whole, after_image_data});
        if (chunk.type == "iCCP" || chunk.type == "cICP")
            colour_space = true;
    }
    return encode_png(bitmap, carried, colour_class_for(bitmap, colour_space), effort);
}

constexpr const char* animated_png = "Animated PNGs are kept as they are";
constexpr const char* too_many_pixels = "The image has 50,000,001 pixels or more";

Result<std::optional<ShrinkResult>> shrink_jpeg(std::span<const std::uint8_t> bytes,
                                                const ShrinkRequest& request) {
    // 1. Only grey and RGB JPEGs; CMYK and unusual ones are left alone.
    auto header = scan_jpeg_header(bytes);
    if (!header || header->width == 0 || header->height == 0)
        return fail("Cannot read the JPEG's header", ErrorKind::invalid_data);
    if (header->components != 1 && header->components != 3)
        return fail("Only grey and RGB JPEGs are reduced", ErrorKind::invalid_data);
    // 2. The size as shown.
    ImageSize source{header->width, header->height};
    if (is_quarter_turn(header->orientation))
        source = {header->height, header->width};
    // 3, 4. The new size and the quality.
    std::optional<ImageSize> new_size;
    if (request.resize)
        new_size = fit_to_display_size(source, request.target);
    int quality = 0;
    if (request.recompress_jpeg)
        quality = request.jpeg_quality;
    else if (new_size)
        quality = resize_only_quality;
    else
        return std::nullopt;
    // 5, 6. Upright pixels, resized; grey stays grey.
    DecodedJpeg decoded = KESMO_TRY(decode_jpeg(bytes));
    Bitmap pixels = apply_orientation(decoded.bitmap, header->orientation);
    if (pixels.width != source.width || pixels.height != source.height)
        return fail("The JPEG's pixels do not match its header", ErrorKind::invalid_data);
    if (new_size)
        pixels = KESMO_TRY(resize_bitmap(pixels, *new_size));
    // 7, 8. Encoded without the source's EXIF data: the pixels are upright.
    if (pixels.width > largest_jpeg_side || pixels.height > largest_jpeg_side)
        return fail("A JPEG holds at most 65535 pixels a side");
    ImageBytes encoded =
        KESMO_TRY(encode_jpeg(pixels, clamped_quality(quality), decoded.icc_profile));
    return ShrinkResult{std::move(encoded), source, new_size.value_or(source), true};
}

Result<std::optional<ShrinkResult>> shrink_png(std::span<const std::uint8_t> bytes,
                                               const ShrinkRequest& request) {
    auto chunks = read_png_chunks(bytes);
    PngTraits traits = png_traits(chunks);
    auto source = header_size(bytes);
    if (traits.animated)
        return fail(animated_png);
    if (!source)
        return fail("Cannot read the PNG's header", ErrorKind::invalid_data);
    std::optional<ImageSize> new_size;
    if (request.resize && !traits.colour_bound)
        new_size = fit_to_display_size(*source, request.target);
    if (new_size) {
        Bitmap decoded = KESMO_TRY(decode_png(bytes));
        Bitmap resized = KESMO_TRY(resize_bitmap(decoded, *new_size));
        ImageBytes encoded = KESMO_TRY(optimise_decoded(
            resized, chunks, true, request.optimize_png ? PngEffort::thorough : PngEffort::quick));
        return ShrinkResult{std::move(encoded), *source, *new_size, false};
    }
    if (!request.optimize_png)
        return std::nullopt;
    ImageBytes optimised = KESMO_TRY(run_png_optimiser(bytes));
    return ShrinkResult{std::move(optimised), *source, *source, false};
}

bool is_rgb_profile(std::span<const std::uint8_t> profile) {
    return profile.size() >= 20 && std::memcmp(profile.data() + 16, "RGB ", 4) == 0;
}

void append_u32le(ImageBytes& out, std::uint64_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

void append_u24le(ImageBytes& out, std::uint32_t v) {
    for (int i = 0; i < 3; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// A RIFF chunk: tag, little-endian length, payload, a zero byte when odd.
[[nodiscard]] bool append_riff_chunk(ImageBytes& out, const char (&tag)[5],
                                     std::span<const std::uint8_t> payload) {
    if (payload.size() > 0xFFFFFFFF)
        return false;
    out.insert(out.end(), tag, tag + 4);
    append_u32le(out, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2 != 0)
        out.push_back(0);
    return true;
}

} // namespace

std::optional<ImageSize> fit_to_display_size(ImageSize image, ImageSize target) {
    if (image.width == 0 || image.height == 0)
        return std::nullopt;
    // The scale s = max(TW / W, TH / H), compared and applied in integers.
    std::uint64_t w = image.width;
    std::uint64_t h = image.height;
    bool by_width = std::uint64_t(target.width) * h >= std::uint64_t(target.height) * w;
    std::uint64_t numerator = by_width ? target.width : target.height;
    std::uint64_t denominator = by_width ? w : h;
    // Only a shrink by more than 1/11 (s below 10/11) is worth it.
    if (11 * numerator >= 10 * denominator)
        return std::nullopt;
    std::uint64_t new_width =
        std::max<std::uint64_t>(1, (w * numerator + denominator - 1) / denominator);
    std::uint64_t new_height =
        std::max<std::uint64_t>(1, (h * numerator + denominator - 1) / denominator);
    if (new_width > 0xFFFFFFFF || new_height > 0xFFFFFFFF)
        return std::nullopt;
    return ImageSize{std::uint32_t(new_width), std::uint32_t(new_height)};
}

Result<std::optional<ShrinkResult>> shrink_image_data(std::span<const std::uint8_t> bytes,
                                                      const ShrinkRequest& request) {
    switch (image_kind(bytes)) {
    case ImageKind::jpeg:
        return shrink_jpeg(bytes, request);
    case ImageKind::png:
        return shrink_png(bytes, request);
    case ImageKind::other:
        break;
    }
    return fail("Only PNG and JPEG images are reduced");
}

Result<ImageBytes> run_png_optimiser(std::span<const std::uint8_t> bytes) {
    auto chunks = read_png_chunks(bytes);
    if (chunks.empty())
        return fail("Not a PNG image", ErrorKind::invalid_data);
    // Animated images are passed through: their frames hold the pixel format.
    if (png_traits(chunks).animated)
        return fail(animated_png);
    Bitmap decoded = KESMO_TRY(decode_png(bytes));
    return optimise_decoded(decoded, chunks, false, PngEffort::thorough);
}

Result<std::optional<ImageBytes>> convert_to_webp(std::span<const std::uint8_t> bytes,
                                                  std::uint32_t width, std::uint32_t height,
                                                  std::uint8_t quality, std::uint64_t size_limit) {
    // 1. Sizes WebP can hold, sources that may be decoded.
    if (width == 0 || height == 0 || std::max(width, height) >= webp_side_limit)
        return fail("A WebP version holds 1 to 16383 pixels a side");
    auto header = header_size(bytes);
    if (!header)
        return fail("Cannot read the image's header", ErrorKind::invalid_data);
    if (std::uint64_t(header->width) * header->height >= pixel_limit)
        return fail(too_many_pixels);
    ImageKind kind = image_kind(bytes);
    Bitmap pixels;
    std::vector<std::uint8_t> profile;
    if (kind == ImageKind::png) {
        // 2. Still images whose colours a WebP can carry, 8 bits per channel.
        auto chunks = read_png_chunks(bytes);
        PngTraits traits = png_traits(chunks);
        if (traits.animated)
            return fail("Animated PNGs get no WebP version");
        if (traits.colour_bound)
            return fail("A WebP cannot carry colours tied to gamma, chromaticities or a "
                        "colour code");
        pixels = KESMO_TRY(decode_png(bytes));
        if (pixels.depth != 8)
            return fail("16-bit PNGs get no WebP version");
        if (const PngChunk* iccp = find_iccp(chunks))
            profile = KESMO_TRY(icc_profile(*iccp));
    } else if (kind == ImageKind::jpeg) {
        // 3. Grey or RGB, upright.
        auto jpeg = scan_jpeg_header(bytes);
        if (!jpeg)
            return fail("Cannot read the JPEG's header", ErrorKind::invalid_data);
        if (jpeg->components != 1 && jpeg->components != 3)
            return fail("Only grey and RGB JPEGs get a WebP version");
        DecodedJpeg decoded = KESMO_TRY(decode_jpeg(bytes));
        pixels = apply_orientation(decoded.bitmap, jpeg->orientation);
        profile = std::move(decoded.icc_profile);
    } else {
        return fail("Only PNG and JPEG images get a WebP version");
    }
    // 4. Only RGB profiles.
    if (!profile.empty() && !is_rgb_profile(profile))
        return fail("Only images without a colour profile or with an RGB one get a WebP version");
    // 5. The asked size.
    if (pixels.width != width || pixels.height != height)
        pixels = KESMO_TRY(resize_bitmap(pixels, {width, height}));
    // 6, 7. Lossless for PNG, lossy for JPEG.
    ImageBytes webp =
        KESMO_TRY(kind == ImageKind::png
                      ? encode_webp(pixels, WebpCompression::lossless, 75)
                      : encode_webp(pixels, WebpCompression::lossy, clamped_quality(quality)));
    // 8. The profile goes into an extended WebP.
    if (!profile.empty())
        webp = KESMO_TRY(add_webp_icc_profile(webp, profile, width, height, pixels.has_alpha()));
    // 9. Only when smaller than what it accompanies.
    if (webp.size() >= size_limit)
        return std::nullopt;
    return webp;
}

Result<ImageBytes> add_webp_icc_profile(std::span<const std::uint8_t> webp,
                                        std::span<const std::uint8_t> profile, std::uint32_t width,
                                        std::uint32_t height, bool has_alpha) {
    if (webp.size() < 16 || std::memcmp(webp.data(), "RIFF", 4) != 0 ||
        std::memcmp(webp.data() + 8, "WEBP", 4) != 0 ||
        (std::memcmp(webp.data() + 12, "VP8 ", 4) != 0 &&
         std::memcmp(webp.data() + 12, "VP8L", 4) != 0))
        return fail("Not a simple WebP", ErrorKind::invalid_data);
    if (width == 0 || height == 0 || width > 0x1000000 || height > 0x1000000)
        return fail("An extended WebP holds 1 to 16777216 pixels a side");
    ImageBytes extended;
    ImageBytes features;
    features.push_back(std::uint8_t(0x20 | (has_alpha ? 0x10 : 0)));
    features.insert(features.end(), {0, 0, 0});
    append_u24le(features, width - 1);
    append_u24le(features, height - 1);
    extended.insert(extended.end(), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'});
    constexpr const char* too_large = "The WebP would be 4 GiB or larger";
    if (!append_riff_chunk(extended, "VP8X", features) ||
        !append_riff_chunk(extended, "ICCP", profile))
        return fail(too_large);
    extended.insert(extended.end(), webp.begin() + 12, webp.end());
    std::uint64_t riff_size = extended.size() - 8;
    if (riff_size > 0xFFFFFFFF)
        return fail(too_large);
    for (int i = 0; i < 4; ++i)
        extended[4 + i] = std::uint8_t(riff_size >> (8 * i));
    return extended;
}

} // namespace kesmo::html_export
