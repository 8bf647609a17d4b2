// Feeds arbitrary bytes to the image reduction as if they were an image of
// the export: header probes, shrinking (libpng, libjpeg, libexif, the
// resizer, the PNG optimiser) and WebP conversion must refuse what they
// cannot read without reading or writing out of bounds.

#include <cstddef>
#include <cstdint>
#include <span>

#include <kesmo/export/images/image_reduction.hpp>

using namespace kesmo::html_export;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    auto probed = probe_image_size(bytes);
    bool allowed = pixel_limit_ok(bytes);
    // Large images only make the fuzzer slow; their decoding is the same.
    if (!probed || !allowed || std::uint64_t(probed->width) * probed->height > 1 << 18)
        return 0;
    ShrinkRequest request{true, {16, 16}, true, true, 75};
    auto shrunk = shrink_image_data(bytes, request);
    if (shrunk && *shrunk && ((*shrunk)->bytes.empty() || (*shrunk)->new_size.width == 0))
        __builtin_trap();
    if (!shrunk && shrunk.error().message.empty())
        __builtin_trap();
    auto webp = convert_to_webp(bytes, 12, 9, 75, UINT64_MAX);
    if (webp && (!*webp || (*webp)->size() < 12))
        __builtin_trap();
    if (!webp && webp.error().message.empty())
        __builtin_trap();
    return 0;
}
