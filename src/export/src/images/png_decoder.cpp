#include "png_decoder.hpp"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <png.h>

namespace kesmo::html_export::images {

namespace {

// libpng's read and info structures, released together, and the text of
// the error that ended a read. It stays where it was made: libpng keeps its
// address.
class PngReader {
public:
    PngReader() {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning);
        if (m_png != nullptr)
            m_info = png_create_info_struct(m_png);
    }
    ~PngReader() { png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    [[nodiscard]] bool ready() const { return m_png != nullptr && m_info != nullptr; }
    [[nodiscard]] png_structp png() const { return m_png; }
    [[nodiscard]] png_infop info() const { return m_info; }
    [[nodiscard]] const char* error_text() const { return m_error_text.data(); }

private:
    // Copies the text without allocating: the jump skips every destructor
    // of the frames it leaves.
    static void on_error(png_structp png, png_const_charp text) {
        auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
        std::strncpy(reader->m_error_text.data(), text ? text : "",
                     reader->m_error_text.size() - 1);
        png_longjmp(png, 1);
    }
    static void on_warning(png_structp, png_const_charp) {}

    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    std::array<char, 128> m_error_text{};
};

struct MemorySource {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
};

void read_from_memory(png_structp png, png_bytep out, size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (length > source->data.size() - source->position)
        png_error(png, "the data ends early");
    std::memcpy(out, source->data.data() + source->position, length);
    source->position += length;
}

// Makes room for row `y` of `height`, doubling as rows arrive.
void grow_for_row(std::vector<std::uint8_t>& samples, std::size_t row_bytes, std::uint32_t y,
                  std::uint32_t height) {
    std::size_t needed = row_bytes * (std::size_t(y) + 1);
    if (samples.size() >= needed)
        return;
    std::size_t all = row_bytes * height;
    samples.resize(std::min(all, std::max(needed, samples.size() * 2)));
}

// Everything that must outlive a libpng error jump.
struct DecodeState {
    PngReader reader;
    MemorySource source;
    Bitmap bitmap;
    std::vector<png_bytep> rows;
    // Why the image was refused, when libpng did not say.
    const char* refusal = nullptr;
};

constexpr const char* too_many_pixels = "The image has 50,000,001 pixels or more";

// libpng reports errors by jumping back here; nothing with a destructor
// lives in this frame.
bool decode_guarded(DecodeState& state) {
    png_structp png = state.reader.png();
    png_infop info = state.reader.info();
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &state.source, read_from_memory);
    // Only the chunks that make the pixels are read; the rest is skipped.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // Recoverable damage counts as damage: such an image is left alone.
    png_set_benign_errors(png, 0);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour_type = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour_type, nullptr, nullptr, nullptr);
    if (std::uint64_t(width) * height >= pixel_limit) {
        state.refusal = too_many_pixels;
        return false;
    }
    if (colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    Bitmap& bitmap = state.bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.channels = png_get_channels(png, info);
    bitmap.depth = png_get_bit_depth(png, info);
    if (bitmap.channels < 1 || bitmap.channels > 4 || (bitmap.depth != 8 && bitmap.depth != 16) ||
        png_get_rowbytes(png, info) != bitmap.row_bytes()) {
        state.refusal = "The PNG's pixel format is not supported";
        return false;
    }
    std::size_t row_bytes = bitmap.row_bytes();
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        // Interlaced passes revisit every row, so all of them are needed at once.
        bitmap.samples.resize(row_bytes * height);
        state.rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            state.rows[y] = bitmap.samples.data() + row_bytes * y;
        png_read_image(png, state.rows.data());
    } else {
        // Memory grows with the rows actually read, so a short file that
        // declares a large image fails before it takes much.
        for (png_uint_32 y = 0; y < height; ++y) {
            grow_for_row(bitmap.samples, row_bytes, y, height);
            png_read_row(png, bitmap.samples.data() + row_bytes * y, nullptr);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

} // namespace

Result<Bitmap> decode_png(std::span<const std::uint8_t> png) {
    constexpr const char* no_memory = "Not enough memory to decode the PNG";
    try {
        auto state = std::make_unique<DecodeState>();
        if (!state->reader.ready())
            return fail(no_memory);
        state->source.data = png;
        if (!decode_guarded(*state)) {
            if (state->refusal)
                return fail(state->refusal, ErrorKind::invalid_data);
            return fail(std::string("Cannot decode the PNG: ") + state->reader.error_text(),
                        ErrorKind::invalid_data);
        }
        return std::move(state->bitmap);
    } catch (const std::bad_alloc&) {
        return fail(no_memory);
    }
}

} // namespace kesmo::html_export::images
