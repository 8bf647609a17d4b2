#include <algorithm>
#include <cstring>

#include <lcms2.h>

#include <kesmo/app/platform/snapshot_bitmaps.hpp>

namespace kesmo::app {

void unpremultiply_rgba(std::span<std::uint8_t> pixels) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const unsigned alpha = pixels[i + 3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (std::size_t c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<std::uint8_t>(
                std::min(255u, (pixels[i + c] * 255u + alpha / 2) / alpha));
    }
}

const std::string& srgb_icc_profile() {
    static const std::string profile = [] {
        std::string bytes;
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        if (srgb == nullptr)
            return bytes;
        cmsUInt32Number size = 0;
        if (cmsSaveProfileToMem(srgb, nullptr, &size) && size > 0) {
            bytes.resize(size);
            if (!cmsSaveProfileToMem(srgb, bytes.data(), &size))
                bytes.clear();
        }
        cmsCloseProfile(srgb);
        return bytes;
    }();
    return profile;
}

Result<SnapshotBitmap> snapshot_from_argb32(std::span<const std::uint8_t> data, std::size_t stride,
                                            std::uint32_t width, std::uint32_t height) {
    const std::size_t row = std::size_t{width} * 4;
    if (stride < row || (height > 0 && data.size() < stride * (height - 1) + row))
        return fail("Unexpected snapshot bitmap layout");
    SnapshotBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.rgba.resize(row * height);
    std::uint8_t* out = bitmap.rgba.data();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t word = 0;
            std::memcpy(&word, data.data() + y * stride + std::size_t{x} * 4, 4);
            *out++ = static_cast<std::uint8_t>(word >> 16);
            *out++ = static_cast<std::uint8_t>(word >> 8);
            *out++ = static_cast<std::uint8_t>(word);
            *out++ = static_cast<std::uint8_t>(word >> 24);
        }
    unpremultiply_rgba(bitmap.rgba);
    bitmap.icc_profile = srgb_icc_profile();
    return bitmap;
}

} // namespace kesmo::app
