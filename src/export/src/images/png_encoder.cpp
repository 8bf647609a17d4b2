#include "png_encoder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include <libdeflate.h>

namespace kesmo::html_export::images {

namespace {

struct CompressorRelease {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorRelease>;

constexpr int strongest_level = 12;
constexpr int middle_level = 9;
constexpr int fastest_level = 1;

enum Filter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };
constexpr int filter_count = 5;

std::uint8_t paeth_predictor(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a);
    int pb = std::abs(p - b);
    int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return std::uint8_t(a);
    return std::uint8_t(pb <= pc ? b : c);
}

// One filter over a row, the choice made once per row rather than per byte
// so that the loop compiles to straight code.
template <Filter F>
void filter_row_with(const std::uint8_t* row, const std::uint8_t* above, std::size_t length,
                     std::size_t distance, std::uint8_t* out) {
    const auto predict = [&](std::size_t i, int left, int corner) -> int {
        if constexpr (F == sub)
            return left;
        else if constexpr (F == up)
            return above[i];
        else if constexpr (F == average)
            return (left + above[i]) / 2;
        else if constexpr (F == paeth)
            return paeth_predictor(left, above[i], corner);
        else
            return 0;
    };
    // The first pixel has nothing to its left.
    const std::size_t first = std::min(distance, length);
    for (std::size_t i = 0; i < first; ++i)
        out[i] = std::uint8_t(row[i] - predict(i, 0, 0));
    for (std::size_t i = first; i < length; ++i)
        out[i] = std::uint8_t(row[i] - predict(i, row[i - distance], above[i - distance]));
}

// Writes one filtered row; `above` is the previous unfiltered row (zeros for
// the first).
void filter_row(Filter filter, const std::uint8_t* row, const std::uint8_t* above,
                std::size_t length, std::size_t distance, std::uint8_t* out) {
    switch (filter) {
    case none:
        std::memcpy(out, row, length);
        return;
    case sub:
        return filter_row_with<sub>(row, above, length, distance, out);
    case up:
        return filter_row_with<up>(row, above, length, distance, out);
    case average:
        return filter_row_with<average>(row, above, length, distance, out);
    case paeth:
        return filter_row_with<paeth>(row, above, length, distance, out);
    }
}

// How promising a filtered row looks; lower is better.
using RowScore = double (*)(const std::uint8_t* filtered, std::size_t length);

double sum_of_magnitudes(const std::uint8_t* filtered, std::size_t length) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        sum += std::uint64_t(std::abs(int(std::int8_t(filtered[i]))));
    return double(sum);
}

double byte_entropy(const std::uint8_t* filtered, std::size_t length) {
    std::array<std::uint32_t, 256> counts{};
    for (std::size_t i = 0; i < length; ++i)
        ++counts[filtered[i]];
    double bits = 0;
    for (std::uint32_t count : counts) {
        if (count != 0)
            bits -= count * std::log2(double(count) / double(length));
    }
    return bits;
}

// The filtered image data: each row behind its filter byte.
class FilteredRows {
public:
    explicit FilteredRows(const PngImage& image)
        : m_image(image), m_zero_row(image.row_bytes, 0),
          m_data((image.row_bytes + 1) * image.height) {}

    std::vector<std::uint8_t> with_filter(Filter filter) {
        for (std::uint32_t y = 0; y < m_image.height; ++y)
            write_row(y, filter);
        return m_data;
    }

    std::vector<std::uint8_t> adaptive(RowScore score) {
        // The best row so far is kept, so the winner is not filtered twice.
        std::vector<std::uint8_t> trial(m_image.row_bytes);
        std::vector<std::uint8_t> best_row(m_image.row_bytes);
        for (std::uint32_t y = 0; y < m_image.height; ++y) {
            Filter best = none;
            double best_score = 0;
            for (int f = 0; f < filter_count; ++f) {
                filter_row(Filter(f), row(y), above(y), m_image.row_bytes, m_image.filter_distance,
                           trial.data());
                double s = score(trial.data(), trial.size());
                if (f == 0 || s < best_score) {
                    best = Filter(f);
                    best_score = s;
                    trial.swap(best_row);
                }
            }
            std::uint8_t* out = m_data.data() + (m_image.row_bytes + 1) * y;
            out[0] = best;
            std::copy(best_row.begin(), best_row.end(), out + 1);
        }
        return m_data;
    }

private:
    const std::uint8_t* row(std::uint32_t y) const {
        return m_image.rows.data() + m_image.row_bytes * y;
    }
    const std::uint8_t* above(std::uint32_t y) const {
        return y == 0 ? m_zero_row.data() : row(y - 1);
    }
    void write_row(std::uint32_t y, Filter filter) {
        std::uint8_t* out = m_data.data() + (m_image.row_bytes + 1) * y;
        out[0] = filter;
        filter_row(filter, row(y), above(y), m_image.row_bytes, m_image.filter_distance, out + 1);
    }

    const PngImage& m_image;
    std::vector<std::uint8_t> m_zero_row;
    std::vector<std::uint8_t> m_data;
};

std::optional<std::vector<std::uint8_t>> zlib_compress(libdeflate_compressor* compressor,
                                                       const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor, data.size()));
    std::size_t size =
        libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size());
    if (size == 0)
        return std::nullopt;
    out.resize(size);
    return out;
}

Compressor compressor_at(int level) {
    Compressor compressor(libdeflate_alloc_compressor(level));
    if (!compressor)
        throw std::bad_alloc();
    return compressor;
}

// The image data of the best filter strategy for the effort. Strategies are
// ranked at a middle level, which orders them as the strongest level does at
// a small part of its cost, and only the best is compressed at full strength.
std::optional<std::vector<std::uint8_t>> compress_image_data(const PngImage& image,
                                                             PngEffort effort) {
    FilteredRows rows(image);
    if (effort == PngEffort::fast) {
        Compressor fastest = compressor_at(fastest_level);
        return zlib_compress(fastest.get(), rows.adaptive(sum_of_magnitudes));
    }
    Compressor trial = compressor_at(middle_level);
    std::vector<std::uint8_t> best = rows.with_filter(none);
    std::optional<std::vector<std::uint8_t>> best_compressed = zlib_compress(trial.get(), best);
    auto consider = [&](std::vector<std::uint8_t> filtered) {
        auto compressed = zlib_compress(trial.get(), filtered);
        if (compressed && (!best_compressed || compressed->size() < best_compressed->size())) {
            best = std::move(filtered);
            best_compressed = std::move(compressed);
        }
    };
    consider(rows.adaptive(sum_of_magnitudes));
    if (effort == PngEffort::quick)
        return best_compressed;
    consider(rows.adaptive(byte_entropy));
    Compressor strongest = compressor_at(strongest_level);
    auto final = zlib_compress(strongest.get(), best);
    if (final && best_compressed && final->size() > best_compressed->size())
        return best_compressed;
    return final ? final : best_compressed;
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}

void append_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
                  std::span<const std::uint8_t> data) {
    append_u32(out, std::uint32_t(data.size()));
    std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    append_u32(out, libdeflate_crc32(0, out.data() + type_at, data.size() + 4));
}

constexpr std::size_t largest_chunk = 0x7FFFFFFF;

} // namespace

Result<std::vector<std::uint8_t>> iccp_chunk(std::span<const std::uint8_t> profile) {
    if (profile.empty())
        return fail("Cannot embed an empty colour profile");
    try {
        Compressor compressor = compressor_at(middle_level);
        auto compressed = zlib_compress(compressor.get(),
                                        std::vector<std::uint8_t>(profile.begin(), profile.end()));
        if (!compressed)
            return fail("Cannot compress the colour profile");
        // The profile's name, its terminating zero, then deflate (0).
        static constexpr std::string_view name = "ICC profile";
        std::vector<std::uint8_t> data(name.begin(), name.end());
        data.push_back(0);
        data.push_back(0);
        data.insert(data.end(), compressed->begin(), compressed->end());
        if (data.size() > largest_chunk)
            return fail("The colour profile is too large for a PNG");
        std::vector<std::uint8_t> chunk;
        append_chunk(chunk, "iCCP", data);
        return chunk;
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory to encode the PNG");
    }
}

Result<std::vector<std::uint8_t>> encode_png(const Bitmap& bitmap,
                                             std::span<const CarriedChunk> carried,
                                             ColourClass colour_class, PngEffort effort) {
    if (bitmap.width == 0 || bitmap.height == 0)
        return fail("Cannot encode an empty image as PNG");
    if (bitmap.width > largest_chunk || bitmap.height > largest_chunk)
        return fail("The image is too large for a PNG");
    try {
        PngImage image = reduce_colours(bitmap, colour_class);
        auto data = compress_image_data(image, effort);
        if (!data)
            return fail("Cannot compress the PNG's image data");

        std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::vector<std::uint8_t> header;
        append_u32(header, image.width);
        append_u32(header, image.height);
        header.push_back(image.bit_depth);
        header.push_back(std::uint8_t(image.colour));
        header.insert(header.end(), {0, 0, 0}); // deflate, adaptive filters, no interlace
        append_chunk(png, "IHDR", header);
        for (const CarriedChunk& chunk : carried) {
            if (!chunk.after_image_data)
                png.insert(png.end(), chunk.whole.begin(), chunk.whole.end());
        }
        if (!image.palette.empty())
            append_chunk(png, "PLTE", image.palette);
        if (!image.transparency.empty())
            append_chunk(png, "tRNS", image.transparency);
        std::span<const std::uint8_t> rest(*data);
        while (!rest.empty()) {
            std::size_t part = std::min(rest.size(), largest_chunk);
            append_chunk(png, "IDAT", rest.first(part));
            rest = rest.subspan(part);
        }
        for (const CarriedChunk& chunk : carried) {
            if (chunk.after_image_data)
                png.insert(png.end(), chunk.whole.begin(), chunk.whole.end());
        }
        append_chunk(png, "IEND", {});
        return png;
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory to encode the PNG");
    }
}

} // namespace kesmo::html_export::images
