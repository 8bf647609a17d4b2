#include "png_reduction.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

namespace kesmo::html_export::images {

namespace {

// Samples as numbers, whatever their depth.
struct Samples {
    const Bitmap& bitmap;

    [[nodiscard]] std::uint32_t at(std::size_t pixel, std::size_t channel) const {
        std::size_t i = pixel * bitmap.channels + channel;
        if (bitmap.depth == 8)
            return bitmap.samples[i];
        return std::uint32_t(bitmap.samples[2 * i]) << 8 | bitmap.samples[2 * i + 1];
    }
    [[nodiscard]] std::size_t pixels() const { return std::size_t(bitmap.width) * bitmap.height; }
    [[nodiscard]] std::uint32_t max() const { return bitmap.depth == 8 ? 255 : 65535; }
};

// 16-bit samples whose two bytes are equal lose nothing at 8 bits.
Bitmap narrowed_if_lossless(Bitmap bitmap) {
    if (bitmap.depth != 16)
        return bitmap;
    for (std::size_t i = 0; i < bitmap.samples.size(); i += 2) {
        if (bitmap.samples[i] != bitmap.samples[i + 1])
            return bitmap;
    }
    std::vector<std::uint8_t> narrow(bitmap.samples.size() / 2);
    for (std::size_t i = 0; i < narrow.size(); ++i)
        narrow[i] = bitmap.samples[2 * i];
    bitmap.samples = std::move(narrow);
    bitmap.depth = 8;
    return bitmap;
}

// Copies the bitmap keeping only the listed channels.
Bitmap with_channels(const Bitmap& bitmap, std::initializer_list<std::size_t> keep) {
    Bitmap out = bitmap;
    out.channels = std::uint8_t(keep.size());
    std::size_t sample = bitmap.depth / 8;
    out.samples.resize(out.row_bytes() * out.height);
    std::size_t pixels = std::size_t(bitmap.width) * bitmap.height;
    std::uint8_t* d = out.samples.data();
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint8_t* s = bitmap.samples.data() + p * bitmap.bytes_per_pixel();
        for (std::size_t c : keep) {
            for (std::size_t b = 0; b < sample; ++b)
                *d++ = s[c * sample + b];
        }
    }
    return out;
}

bool is_opaque(const Samples& s) {
    std::size_t alpha = s.bitmap.channels - 1u;
    for (std::size_t p = 0; p < s.pixels(); ++p) {
        if (s.at(p, alpha) != s.max())
            return false;
    }
    return true;
}

bool is_colourless(const Samples& s) {
    for (std::size_t p = 0; p < s.pixels(); ++p) {
        std::uint32_t r = s.at(p, 0);
        if (s.at(p, 1) != r || s.at(p, 2) != r)
            return false;
    }
    return true;
}

// The one colour (alpha channel left out) that all fully transparent pixels
// share and no other pixel has, when every pixel is either fully transparent
// or opaque: it can stand in for the alpha channel as a tRNS key.
std::optional<std::vector<std::uint32_t>> colour_key(const Samples& s) {
    std::size_t colours = s.bitmap.channels - 1u;
    std::optional<std::vector<std::uint32_t>> key;
    std::vector<std::uint32_t> colour(colours);
    auto colour_of = [&](std::size_t p) {
        for (std::size_t c = 0; c < colours; ++c)
            colour[c] = s.at(p, c);
    };
    for (std::size_t p = 0; p < s.pixels(); ++p) {
        std::uint32_t a = s.at(p, colours);
        if (a == 0) {
            colour_of(p);
            if (!key)
                key = colour;
            else if (*key != colour)
                return std::nullopt;
        } else if (a != s.max()) {
            return std::nullopt;
        }
    }
    if (!key)
        return std::nullopt;
    for (std::size_t p = 0; p < s.pixels(); ++p) {
        if (s.at(p, colours) == 0)
            continue;
        colour_of(p);
        if (colour == *key)
            return std::nullopt;
    }
    return key;
}

// The fewest bits (1, 2, 4 or 8) that hold every 8-bit grey value exactly.
std::uint8_t grey_depth(const Samples& s, std::optional<std::uint32_t> key) {
    std::uint8_t depth = 1;
    auto fits = [](std::uint32_t v, std::uint8_t bits) {
        std::uint32_t step = 255 / ((1u << bits) - 1);
        return v % step == 0;
    };
    auto widen = [&](std::uint32_t v) {
        while (depth < 8 && !fits(v, depth))
            depth = std::uint8_t(depth * 2);
    };
    for (std::size_t p = 0; p < s.pixels() && depth < 8; ++p)
        widen(s.at(p, 0));
    if (key)
        widen(*key);
    return depth;
}

std::uint8_t palette_depth(std::size_t colours) {
    if (colours <= 2)
        return 1;
    if (colours <= 4)
        return 2;
    if (colours <= 16)
        return 4;
    return 8;
}

// An 8-bit pixel as one RGBA number (red in the low byte).
std::uint32_t pixel_rgba(const std::uint8_t* s, std::uint8_t channels) {
    switch (channels) {
    case 1:
        return s[0] | s[0] << 8 | s[0] << 16 | 0xFFu << 24;
    case 2:
        return s[0] | s[0] << 8 | s[0] << 16 | std::uint32_t(s[1]) << 24;
    case 3:
        return s[0] | s[1] << 8 | s[2] << 16 | 0xFFu << 24;
    default:
        return s[0] | s[1] << 8 | s[2] << 16 | std::uint32_t(s[3]) << 24;
    }
}

// The distinct 8-bit pixels, as RGBA, when there are at most 256.
std::optional<std::vector<std::uint32_t>> distinct_colours(const Bitmap& b) {
    std::unordered_map<std::uint32_t, std::uint32_t> seen;
    std::vector<std::uint32_t> order;
    std::size_t pixels = std::size_t(b.width) * b.height;
    const std::uint8_t* s = b.samples.data();
    for (std::size_t p = 0; p < pixels; ++p, s += b.channels) {
        std::uint32_t rgba = pixel_rgba(s, b.channels);
        if (seen.emplace(rgba, 0).second) {
            if (order.size() == 256)
                return std::nullopt;
            order.push_back(rgba);
        }
    }
    return order;
}

// Packs values of `bits` bits, most significant first, one row at a time.
void pack_rows(PngImage& image, const std::vector<std::uint8_t>& values, std::uint8_t bits) {
    image.bit_depth = bits;
    image.row_bytes = (std::size_t(image.width) * bits + 7) / 8;
    image.rows.assign(image.row_bytes * image.height, 0);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = image.rows.data() + image.row_bytes * y;
        const std::uint8_t* v = values.data() + std::size_t(image.width) * y;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::size_t bit = std::size_t(x) * bits;
            row[bit / 8] |= std::uint8_t(v[x] << (8 - bits - bit % 8));
        }
    }
}

PngImage as_palette(const Bitmap& b, std::vector<std::uint32_t> colours) {
    // Translucent entries first keep tRNS short; then darker before lighter,
    // so that similar colours get near indices.
    auto alpha = [](std::uint32_t c) { return c >> 24; };
    auto luma = [](std::uint32_t c) {
        return 299 * (c & 0xFF) + 587 * ((c >> 8) & 0xFF) + 114 * ((c >> 16) & 0xFF);
    };
    std::sort(colours.begin(), colours.end(), [&](std::uint32_t x, std::uint32_t y) {
        bool tx = alpha(x) != 255;
        bool ty = alpha(y) != 255;
        if (tx != ty)
            return tx;
        if (alpha(x) != alpha(y))
            return alpha(x) < alpha(y);
        if (luma(x) != luma(y))
            return luma(x) < luma(y);
        return x < y;
    });
    std::unordered_map<std::uint32_t, std::uint8_t> index;
    PngImage image;
    image.width = b.width;
    image.height = b.height;
    image.colour = PngColour::palette;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        std::uint32_t c = colours[i];
        index[c] = std::uint8_t(i);
        image.palette.push_back(std::uint8_t(c));
        image.palette.push_back(std::uint8_t(c >> 8));
        image.palette.push_back(std::uint8_t(c >> 16));
        if (alpha(c) != 255)
            image.transparency.push_back(std::uint8_t(alpha(c)));
    }
    std::size_t pixels = std::size_t(b.width) * b.height;
    std::vector<std::uint8_t> values(pixels);
    const std::uint8_t* s = b.samples.data();
    for (std::size_t p = 0; p < pixels; ++p, s += b.channels) {
        std::uint32_t rgba = pixel_rgba(s, b.channels);
        values[p] = index[rgba];
    }
    pack_rows(image, values, palette_depth(colours.size()));
    image.filter_distance = 1;
    return image;
}

// A bitmap written as it is (8 or 16 bits, its own channels).
PngImage as_samples(const Bitmap& b, PngColour colour) {
    PngImage image;
    image.width = b.width;
    image.height = b.height;
    image.colour = colour;
    image.bit_depth = b.depth;
    image.rows = b.samples;
    image.row_bytes = b.row_bytes();
    image.filter_distance = b.bytes_per_pixel();
    return image;
}

void append_key_sample(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

PngImage as_grey(const Bitmap& b, std::optional<std::uint32_t> key) {
    Samples s{b};
    if (b.depth == 16) {
        PngImage image = as_samples(b, PngColour::grey);
        if (key)
            append_key_sample(image.transparency, *key);
        return image;
    }
    std::uint8_t bits = grey_depth(s, key);
    PngImage image;
    image.width = b.width;
    image.height = b.height;
    image.colour = PngColour::grey;
    std::uint32_t step = 255 / ((1u << bits) - 1);
    std::vector<std::uint8_t> values(s.pixels());
    for (std::size_t p = 0; p < s.pixels(); ++p)
        values[p] = std::uint8_t(s.at(p, 0) / step);
    pack_rows(image, values, bits);
    image.filter_distance = 1;
    if (key)
        append_key_sample(image.transparency, *key / step);
    return image;
}

} // namespace

PngImage reduce_colours(const Bitmap& source, ColourClass colour_class) {
    if (colour_class == ColourClass::exact) {
        static constexpr PngColour by_channels[] = {PngColour::grey, PngColour::grey_alpha,
                                                    PngColour::rgb, PngColour::rgba};
        return as_samples(source, by_channels[source.channels - 1]);
    }
    Bitmap b = narrowed_if_lossless(source);
    if (b.has_alpha() && is_opaque(Samples{b}))
        b = b.channels == 2 ? with_channels(b, {0}) : with_channels(b, {0, 1, 2});
    if (!b.is_grey() && colour_class != ColourClass::colour && is_colourless(Samples{b}))
        b = b.channels == 4 ? with_channels(b, {0, 3}) : with_channels(b, {0});
    bool grey = b.is_grey();

    std::optional<std::vector<std::uint32_t>> key;
    if (b.has_alpha())
        key = colour_key(Samples{b});
    std::optional<std::vector<std::uint32_t>> colours;
    if (b.depth == 8 && colour_class != ColourClass::grey)
        colours = distinct_colours(b);

    if (grey) {
        bool keyed = !b.has_alpha() || key;
        std::optional<std::uint32_t> grey_key;
        if (key)
            grey_key = (*key)[0];
        if (keyed) {
            Bitmap plain = b.has_alpha() ? with_channels(b, {0}) : b;
            // A palette wins only with fewer bits per pixel than grey needs.
            if (colours && b.depth == 8 &&
                palette_depth(colours->size()) < grey_depth(Samples{plain}, grey_key))
                return as_palette(b, std::move(*colours));
            return as_grey(plain, grey_key);
        }
        if (colours)
            return as_palette(b, std::move(*colours));
        return as_samples(b, PngColour::grey_alpha);
    }
    if (colours)
        return as_palette(b, std::move(*colours));
    if (key) {
        PngImage image = as_samples(with_channels(b, {0, 1, 2}), PngColour::rgb);
        for (std::uint32_t v : *key)
            append_key_sample(image.transparency, v);
        return image;
    }
    return as_samples(b, b.has_alpha() ? PngColour::rgba : PngColour::rgb);
}

} // namespace kesmo::html_export::images
