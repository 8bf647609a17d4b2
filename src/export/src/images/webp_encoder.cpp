#include "webp_encoder.hpp"

#include <new>
#include <string>

#include <webp/encode.h>

namespace kesmo::html_export::images {

namespace {

class Picture {
public:
    Picture() { m_ready = WebPPictureInit(&m_picture) != 0; }
    ~Picture() { WebPPictureFree(&m_picture); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    [[nodiscard]] bool ready() const { return m_ready; }
    WebPPicture& get() { return m_picture; }

private:
    WebPPicture m_picture{};
    bool m_ready = false;
};

class MemoryWriter {
public:
    MemoryWriter() { WebPMemoryWriterInit(&m_writer); }
    ~MemoryWriter() { WebPMemoryWriterClear(&m_writer); }
    MemoryWriter(const MemoryWriter&) = delete;
    MemoryWriter& operator=(const MemoryWriter&) = delete;

    void attach(WebPPicture& picture) {
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &m_writer;
    }
    [[nodiscard]] std::vector<std::uint8_t> bytes() const {
        return std::vector<std::uint8_t>(m_writer.mem, m_writer.mem + m_writer.size);
    }

private:
    WebPMemoryWriter m_writer{};
};

// RGB or RGBA samples of any 8-bit bitmap.
std::vector<std::uint8_t> colour_samples(const Bitmap& bitmap) {
    if (!bitmap.is_grey())
        return bitmap.samples;
    std::size_t pixels = std::size_t(bitmap.width) * bitmap.height;
    std::size_t out_channels = bitmap.has_alpha() ? 4 : 3;
    std::vector<std::uint8_t> out(pixels * out_channels);
    for (std::size_t p = 0; p < pixels; ++p) {
        std::uint8_t grey = bitmap.samples[p * bitmap.channels];
        for (std::size_t c = 0; c < 3; ++c)
            out[p * out_channels + c] = grey;
        if (bitmap.has_alpha())
            out[p * out_channels + 3] = bitmap.samples[p * bitmap.channels + 1];
    }
    return out;
}

// libwebp's reason for a failed encoding.
const char* encoding_error(WebPEncodingError error) {
    switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return "out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return "the picture's size is out of range";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
        return "the picture holds too much data for a partition";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
        return "the file would be 4 GiB or larger";
    case VP8_ENC_ERROR_USER_ABORT:
        return "the encoding was stopped";
    default:
        return "libwebp gave no reason";
    }
}

} // namespace

Result<std::vector<std::uint8_t>> encode_webp(const Bitmap& bitmap, WebpCompression compression,
                                              int quality) {
    if (bitmap.depth != 8)
        return fail("Only 8-bit images are encoded as WebP");
    if (bitmap.width == 0 || bitmap.height == 0 || bitmap.width > WEBP_MAX_DIMENSION ||
        bitmap.height > WEBP_MAX_DIMENSION)
        return fail("A WebP holds 1 to 16383 pixels a side");
    constexpr const char* no_memory = "Not enough memory to encode the WebP";
    try {
        WebPConfig config;
        if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75))
            return fail("Cannot set up the WebP encoder");
        if (compression == WebpCompression::lossless) {
            config.lossless = 1;
        } else {
            config.quality = float(quality);
            config.use_sharp_yuv = 1;
        }
        if (!WebPValidateConfig(&config))
            return fail("Cannot set up the WebP encoder");

        Picture picture;
        if (!picture.ready())
            return fail("Cannot set up the WebP encoder");
        WebPPicture& pic = picture.get();
        pic.width = int(bitmap.width);
        pic.height = int(bitmap.height);
        pic.use_argb = 1;
        std::vector<std::uint8_t> samples = colour_samples(bitmap);
        int imported = bitmap.has_alpha()
                           ? WebPPictureImportRGBA(&pic, samples.data(), int(bitmap.width * 4))
                           : WebPPictureImportRGB(&pic, samples.data(), int(bitmap.width * 3));
        if (!imported)
            return fail(no_memory);
        MemoryWriter writer;
        writer.attach(pic);
        if (!WebPEncode(&config, &pic))
            return fail(std::string("Cannot encode the WebP: ") + encoding_error(pic.error_code));
        return writer.bytes();
    } catch (const std::bad_alloc&) {
        return fail(no_memory);
    }
}

} // namespace kesmo::html_export::images
