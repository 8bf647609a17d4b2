#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>

#include <tiffio.h>

#include <kesmo/export/images/pasted_bitmaps.hpp>

#include "jpeg_codec.hpp"
#include "png_decoder.hpp"

namespace kesmo::html_export {

namespace {

constexpr std::string_view unreadable_tiff = "Cannot read the clipboard image";

// libtiff reads from memory through these, the data never copied.
struct TiffSource {
    std::span<const std::uint8_t> data;
    toff_t offset = 0;
};

tsize_t tiff_read(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* source = static_cast<TiffSource*>(handle);
    if (source->offset >= source->data.size() || size <= 0)
        return 0;
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(size), source->data.size() - source->offset);
    std::memcpy(buffer, source->data.data() + source->offset, count);
    source->offset += count;
    return static_cast<tsize_t>(count);
}

tsize_t tiff_write(thandle_t, tdata_t, tsize_t) {
    return 0;
}

toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffSource*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = source->offset;
    else if (whence == SEEK_END)
        base = source->data.size();
    source->offset = base + offset;
    return source->offset;
}

int tiff_close(thandle_t) {
    return 0;
}

toff_t tiff_size(thandle_t handle) {
    return static_cast<TiffSource*>(handle)->data.size();
}

int tiff_map(thandle_t, tdata_t*, toff_t*) {
    return 0;
}

void tiff_unmap(thandle_t, tdata_t, toff_t) {}

// Messages stay quiet: a failure gives the one message above.
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

} // namespace

Result<PastedBitmap> decode_pasted_png(std::span<const std::uint8_t> png) {
    const images::Bitmap bitmap = KESMO_TRY(images::decode_png(png));
    PastedBitmap pasted{{bitmap.width, bitmap.height, {}}, bitmap.has_alpha()};
    const std::size_t count = std::size_t(bitmap.width) * bitmap.height;
    const std::size_t sample_bytes = bitmap.depth / 8;
    pasted.image.pixels.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        // Big-endian 16-bit samples: the first byte is the high one.
        const std::uint8_t* in = bitmap.samples.data() + i * bitmap.bytes_per_pixel();
        const auto sample = [&](std::size_t channel) { return in[channel * sample_bytes]; };
        std::uint8_t* out = pasted.image.pixels.data() + i * 4;
        const bool grey = bitmap.is_grey();
        out[0] = sample(0);
        out[1] = grey ? sample(0) : sample(1);
        out[2] = grey ? sample(0) : sample(2);
        out[3] = bitmap.has_alpha() ? sample(bitmap.channels - 1u) : 255;
    }
    return pasted;
}

Result<PastedBitmap> decode_pasted_tiff(std::span<const std::uint8_t> tiff_bytes) {
    TiffSource source{tiff_bytes};
    const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(
        TIFFOpenOptionsAlloc(), &TIFFOpenOptionsFree);
    if (!options)
        return fail(std::string(unreadable_tiff), ErrorKind::invalid_data);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_quiet, nullptr);
    const std::unique_ptr<TIFF, TiffCloser> tiff(
        TIFFClientOpenExt("pasted", "rm", &source, tiff_read, tiff_write, tiff_seek, tiff_close,
                          tiff_size, tiff_map, tiff_unmap, options.get()));
    if (!tiff)
        return fail(std::string(unreadable_tiff), ErrorKind::invalid_data);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
        std::uint64_t(width) * height >= images::pixel_limit)
        return fail(std::string(unreadable_tiff), ErrorKind::invalid_data);
    std::uint16_t extra_count = 0;
    std::uint16_t* extra_types = nullptr;
    const bool alpha =
        TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extra_count, &extra_types) == 1 &&
        extra_count > 0;
    const std::size_t count = std::size_t(width) * height;
    std::vector<std::uint32_t> raster(count);
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT,
                                   0))
        return fail(std::string(unreadable_tiff), ErrorKind::invalid_data);
    PastedBitmap pasted{{width, height, std::vector<std::uint8_t>(count * 4)}, alpha};
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* out = pasted.image.pixels.data() + i * 4;
        out[0] = static_cast<std::uint8_t>(TIFFGetR(raster[i]));
        out[1] = static_cast<std::uint8_t>(TIFFGetG(raster[i]));
        out[2] = static_cast<std::uint8_t>(TIFFGetB(raster[i]));
        out[3] = static_cast<std::uint8_t>(TIFFGetA(raster[i]));
    }
    return pasted;
}

Result<EncodedBitmap> encode_pasted_bitmap(const PastedBitmap& bitmap) {
    if (bitmap.alpha)
        return EncodedBitmap{KESMO_TRY(encode_rgba_png(bitmap.image)), true};
    const RgbaImage& image = bitmap.image;
    const std::size_t count = std::size_t(image.width) * image.height;
    if (image.pixels.size() != count * 4)
        return fail("The picture's pixels do not match its size");
    images::Bitmap rgb{image.width, image.height, 3, 8, std::vector<std::uint8_t>(count * 3)};
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(rgb.samples.data() + i * 3, image.pixels.data() + i * 4, 3);
    return EncodedBitmap{KESMO_TRY(images::encode_jpeg(rgb, 75, {})), false};
}

} // namespace kesmo::html_export
