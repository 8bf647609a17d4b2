// Encoding a 480 x 270 RGBA snapshot, as the welcome thumbnails are: our
// fast effort against libpng at compression level 1 with every row filter
// tried (its adaptive choice), in the same run. Counters give the sizes.

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <png.h>

#include <kesmo/export/images/png_images.hpp>

namespace {

using kesmo::html_export::RgbaImage;

// Something like a stage: flat areas, a gradient, soft edges.
RgbaImage snapshot() {
    RgbaImage image{480, 270, {}};
    // Four bytes a pixel, 518400 in all, so the inserts below never reallocate.
    image.pixels.reserve(480 * 270 * 4);
    for (std::uint32_t y = 0; y < 270; ++y)
        for (std::uint32_t x = 0; x < 480; ++x) {
            // Both bounds are exclusive: the flat box covers x 61 to 259 and y 41 to 199.
            const bool box = x > 60 && x < 260 && y > 40 && y < 200;
            // The largest sum is 479 + 269 = 748, which gives 249, so the shade never wraps and
            // 255 - shade stays at 6 or more.
            const std::uint8_t shade = std::uint8_t((x + y) / 3);
            // Alpha climbs from 0 to 224 in steps of 32 over the first eight columns, then stays
            // at 255; this is the soft edge.
            image.pixels.insert(image.pixels.end(),
                                {box ? std::uint8_t(220) : shade, box ? std::uint8_t(80) : shade,
                                 std::uint8_t(box ? 40 : 255 - shade),
                                 std::uint8_t(x < 8 ? 32 * x : 255)});
        }
    return image;
}

// libpng hands over its output in pieces; each is appended to the vector registered through
// png_set_write_fn.
void write_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

std::vector<std::uint8_t> libpng_level_one(const RgbaImage& image) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so a failed encoding returns an empty vector
    // and shows as 0 bytes.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, write_bytes, nullptr);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // Eight-bit RGBA makes a row 480 * 4 = 1920 bytes, so row 269 starts at byte 516480.
    for (std::uint32_t y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() + std::size_t(y) * image.width * 4);
    // Writes the closing chunk, so the size is complete only after this call.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void BM_FastEffort(benchmark::State& state) {
    const RgbaImage image = snapshot();
    std::size_t size = 0;
    for (auto _ : state) {
        auto png = kesmo::html_export::encode_rgba_png(image);
        // A failed encoding counts as size 0 and does not stop the benchmark.
        size = png ? png->size() : 0;
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_FastEffort)->Unit(benchmark::kMillisecond);

void BM_LibpngLevelOne(benchmark::State& state) {
    const RgbaImage image = snapshot();
    std::size_t size = 0;
    // Each iteration also pays for creating and destroying libpng's structures and for growing the
    // output vector.
    for (auto _ : state) {
        size = libpng_level_one(image).size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_LibpngLevelOne)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
