/*
 * Builds PNG and JPEG files and ICC profiles in memory, so that tests need no image files on disk.
 * Pixels come from a function of the coordinates, which the encoders call row by row. Finished
 * files can then be altered as bytes: a chunk spliced into a PNG, or an Exif segment put at the
 * front of a JPEG. The profile builders return plain ICC data, which goes directly into make_jpeg
 * or, through iccp_payload and with_chunk, into a PNG.
 */
#include "image_fixtures.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <zlib.h>

#include "sfnt_builder.hpp"

namespace kesmo::html_export::testing {

namespace {

// libpng hands back the pointer given to png_set_write_fn, here the output of make_png, and
// delivers the file in pieces, so each is appended.
void write_to_bytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Must be given although there is nothing to flush: with a null pointer libpng would use its
// default, which takes the output for a FILE.
void flush_nothing(png_structp) {}

// Samples per pixel; a palette pixel is a single index.
int channels_of(PngColourType type) {
    switch (type) {
    case grey:
        return 1;
    case grey_alpha:
        return 2;
    case rgb:
        return 3;
    case palette:
        return 1;
    case rgba:
        return 4;
    }
    return 0;
}

// Packs samples from the high bits down, as PNG stores them. Three grey pixels of 2 bits need 6
// bits, so (6 + 7) / 8 = 1 byte, and they are shifted left by 6, 4 and 2.
Bytes packed_row(const PngSpec& spec, std::uint32_t y) {
    int channels = channels_of(spec.colour_type);
    std::size_t bits = std::size_t(spec.width) * channels * spec.bit_depth;
    Bytes row((bits + 7) / 8, 0);
    std::size_t bit = 0;
    for (std::uint32_t x = 0; x < spec.width; ++x) {
        Sample s = spec.pixel(x, y);
        for (int c = 0; c < channels; ++c) {
            std::uint32_t v = s[c];
            // Samples of 16 bits are stored with the high byte first.
            if (spec.bit_depth == 16) {
                row[bit / 8] = std::uint8_t(v >> 8);
                row[bit / 8 + 1] = std::uint8_t(v);
            } else {
                // Relies on the row starting as zeros and on the sample fitting the bit depth; a
                // larger value would spill into its neighbours.
                row[bit / 8] |= std::uint8_t(v << (8 - spec.bit_depth - bit % 8));
            }
            bit += spec.bit_depth;
        }
    }
    return row;
}

std::uint32_t crc_of(const Bytes& type_and_data) {
    return std::uint32_t(crc32(0, type_and_data.data(), uInt(type_and_data.size())));
}

} // namespace

Bytes make_png(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<Bytes> rows;
    for (std::uint32_t y = 0; y < spec.height; ++y)
        rows.push_back(packed_row(spec, y));
    // Taken once the rows are complete; the rows must stay alive until the image is written.
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows)
        pointers.push_back(row.data());
    std::vector<png_color> colours;
    for (const auto& entry : spec.palette)
        colours.push_back({entry[0], entry[1], entry[2]});
    // libpng reports errors by jumping back here. The vectors are built before this point, so the
    // jump skips no destructors in this function.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture");
    }
    png_set_write_fn(png, &out, write_to_bytes, flush_nothing);
    // The header, palette and transparency must be set before png_write_info, which writes them
    // out.
    png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!colours.empty())
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
    if (!spec.palette_alpha.empty())
        png_set_tRNS(png, info, spec.palette_alpha.data(), int(spec.palette_alpha.size()), nullptr);
    // Fixtures are saved as plain tools save them: no filtering effort.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // Takes whole rows for interlaced images too, since libpng makes the Adam7 passes itself.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Expects a four-letter type and a PNG with IHDR first and nothing after IEND. It doesn't look for
// an existing chunk of that type, so a second call adds a second one.
Bytes with_chunk(const Bytes& png, const std::string& type, const Bytes& data, ChunkPlace place) {
    Bytes chunk;
    chunk.resize(4);
    put_be32(chunk, 0, std::uint32_t(data.size()));
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    chunk.insert(chunk.end(), body.begin(), body.end());
    chunk.resize(chunk.size() + 4);
    // The CRC covers the type and the data but not the length, while the length counts the data
    // alone.
    put_be32(chunk, chunk.size() - 4, crc_of(body));
    // IHDR ends at 8 + 25; IEND is the last 12 bytes.
    std::size_t at = place == ChunkPlace::after_header ? 33 : png.size() - 12;
    Bytes out(png.begin(), png.begin() + std::ptrdiff_t(at));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + std::ptrdiff_t(at), png.end());
    return out;
}

std::vector<std::string> chunk_types(const Bytes& png) {
    std::vector<std::string> types;
    // Starts after the 8-byte signature.
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        std::uint32_t length = be32(png, at);
        types.emplace_back(png.begin() + std::ptrdiff_t(at + 4),
                           png.begin() + std::ptrdiff_t(at + 8));
        // Length, type and CRC take 12 bytes around the data. IHDR has 13 bytes of data, so the
        // next chunk starts at 8 + 12 + 13 = 33.
        at += 12 + std::size_t(length);
    }
    return types;
}

// The data of an iCCP chunk: the profile name "icc", its closing zero, a zero for the zlib method,
// then the compressed profile.
Bytes iccp_payload(const Bytes& profile) {
    Bytes payload = {'i', 'c', 'c', 0, 0};
    // Goes in as the room available and comes back as the size used, so just that much is copied
    // below.
    uLongf size = compressBound(uLong(profile.size()));
    Bytes compressed(size);
    if (compress(compressed.data(), &size, profile.data(), uLong(profile.size())) != Z_OK)
        throw std::runtime_error("zlib could not compress the profile");
    payload.insert(payload.end(), compressed.begin(), compressed.begin() + std::ptrdiff_t(size));
    return payload;
}

Bytes make_jpeg(std::uint32_t width, std::uint32_t height, JpegColour colour, int quality,
                const PixelFunction& pixel, const Bytes& icc_profile) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Set before jpeg_create_compress, which may already report errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates and enlarges it as needed; pointer and size are
    // final after jpeg_finish_compress, and the caller must free the buffer.
    jpeg_mem_dest(&info, &buffer, &size);
    int components = colour == JpegColour::grey ? 1 : colour == JpegColour::rgb ? 3 : 4;
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = colour == JpegColour::grey  ? JCS_GRAYSCALE
                          : colour == JpegColour::rgb ? JCS_RGB
                                                      : JCS_CMYK;
    // Needs the input colour space set above, and comes before the quality because it resets that
    // to a default.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Markers must come after jpeg_start_compress and before the first scanline.
    if (!icc_profile.empty())
        jpeg_write_icc_profile(&info, icc_profile.data(), unsigned(icc_profile.size()));
    Bytes row(std::size_t(width) * components);
    // jpeg_write_scanlines advances next_scanline, which also serves as y for the pixel function.
    while (info.next_scanline < height) {
        for (std::uint32_t x = 0; x < width; ++x) {
            Sample s = pixel(x, info.next_scanline);
            for (int c = 0; c < components; ++c)
                row[std::size_t(x) * components + c] = std::uint8_t(s[c]);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Puts an Exif segment directly after the start marker. The orientation isn't checked, so values
// outside 1 to 8 can be made as well.
Bytes with_exif_orientation(const Bytes& jpeg, int orientation) {
    Bytes tiff = {'M',  'M',
                  0,    42,
                  0,    0,
                  0,    8, // big-endian header, IFD0 at 8
                  0,    1, // one entry
                  0x01, 0x12,
                  0,    3,
                  0,    0,
                  0,    1, // Orientation, SHORT, count 1
                  0,    std::uint8_t(orientation),
                  0,    0,
                  0,    0,
                  0,    0}; // value, next IFD 0
    Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    // The segment length counts its own two bytes but not the marker: 6 for the Exif header, 26
    // for the TIFF data and 2 give 34.
    std::size_t length = payload.size() + 2;
    Bytes out = {0xFF, 0xD8, 0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)};
    out.insert(out.end(), payload.begin(), payload.end());
    // Skips the start marker of the input, as the new one is already written.
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

namespace {

// Takes over the profile and closes it, so the caller must not use it afterwards. The first save
// has no buffer and just reports the size.
Bytes saved_profile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

Bytes srgb_profile() {
    return saved_profile(cmsCreate_sRGBProfile());
}

Bytes grey_profile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // The profile keeps its own copy of the curve, so this one can go before the profile is saved.
    cmsFreeToneCurve(curve);
    return saved_profile(profile);
}

// Hashes the position without any state, so a pixel has the same value on each run and in whatever
// order pixels are asked for. Unsigned arithmetic wraps by definition; noise(0, 0, 0) is 0.
std::uint8_t noise(std::uint32_t x, std::uint32_t y, std::uint32_t channel) {
    std::uint32_t h = x * 374761393u + y * 668265263u + channel * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return std::uint8_t(h ^ (h >> 16));
}

} // namespace kesmo::html_export::testing
