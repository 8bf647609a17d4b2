#include "png_chunks.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include <zlib.h>

namespace kesmo::html_export::images {

namespace {

constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n";
constexpr std::size_t max_icc_profile = 16 * 1024 * 1024;

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A zlib inflate stream, ended when it goes. zlib's state points back at the
// stream, so the stream never moves: it lives on the heap.
struct EndInflate {
    void operator()(z_stream* stream) const noexcept {
        inflateEnd(stream);
        delete stream;
    }
};
using InflateStream = std::unique_ptr<z_stream, EndInflate>;

// A stream ready to inflate zlib data.
Result<InflateStream> start_inflate() {
    auto stream = std::make_unique<z_stream>();
    if (inflateInit(stream.get()) != Z_OK)
        return fail("Cannot start inflating the PNG's colour profile");
    return InflateStream(stream.release());
}

} // namespace

std::vector<PngChunk> read_png_chunks(std::span<const std::uint8_t> png) {
    std::vector<PngChunk> chunks;
    if (png.size() < png_signature.size() ||
        std::memcmp(png.data(), png_signature.data(), png_signature.size()) != 0)
        return chunks;
    std::size_t at = png_signature.size();
    while (png.size() - at >= 12) {
        std::uint64_t length = be32(&png[at]);
        if (length > png.size() - at - 12)
            break;
        PngChunk chunk;
        chunk.type = std::string_view(reinterpret_cast<const char*>(&png[at + 4]), 4);
        chunk.data = png.subspan(at + 8, length);
        chunk.whole = png.subspan(at, length + 12);
        std::uint32_t crc = std::uint32_t(crc32(0, &png[at + 4], uInt(length + 4)));
        chunk.crc_ok = crc == be32(&png[at + 8 + length]);
        chunks.push_back(chunk);
        at += length + 12;
    }
    return chunks;
}

PngTraits png_traits(const std::vector<PngChunk>& chunks) {
    PngTraits traits;
    bool gamma = false;
    bool colour_space = false;
    bool cicp = false;
    for (const PngChunk& chunk : chunks) {
        if (chunk.type == "IDAT")
            break;
        if (chunk.type == "acTL")
            traits.animated = true;
        else if (chunk.type == "cICP")
            cicp = true;
        else if (chunk.type == "gAMA" || chunk.type == "cHRM")
            gamma = true;
        else if (chunk.type == "iCCP" || chunk.type == "sRGB")
            colour_space = true;
        if (chunk.type == "iCCP")
            traits.has_icc = true;
    }
    traits.colour_bound = cicp || (gamma && !colour_space);
    return traits;
}

const PngChunk* find_iccp(const std::vector<PngChunk>& chunks) {
    for (const PngChunk& chunk : chunks) {
        if (chunk.type == "IDAT")
            break;
        if (chunk.type == "iCCP")
            return &chunk;
    }
    return nullptr;
}

Result<std::vector<std::uint8_t>> icc_profile(const PngChunk& iccp) {
    constexpr const char* damaged = "The PNG's colour profile is damaged";
    // Profile name, a zero byte, the compression method (0), then zlib data.
    auto data = iccp.data;
    const void* end_of_name = std::memchr(data.data(), 0, std::min<std::size_t>(data.size(), 80));
    if (end_of_name == nullptr)
        return fail(damaged, ErrorKind::invalid_data);
    std::size_t at = static_cast<const std::uint8_t*>(end_of_name) - data.data() + 1;
    if (at >= data.size() || data[at] != 0)
        return fail(damaged, ErrorKind::invalid_data);
    ++at;

    InflateStream inflater = KESMO_TRY(start_inflate());
    z_stream& stream = *inflater;
    std::vector<std::uint8_t> profile;
    stream.next_in = const_cast<Bytef*>(data.data() + at);
    stream.avail_in = uInt(data.size() - at);
    int result = Z_OK;
    while (result == Z_OK) {
        if (profile.size() >= max_icc_profile) {
            result = Z_MEM_ERROR;
            break;
        }
        std::size_t done = profile.size();
        profile.resize(std::min(max_icc_profile, done + 65536));
        stream.next_out = profile.data() + done;
        stream.avail_out = uInt(profile.size() - done);
        result = inflate(&stream, Z_NO_FLUSH);
        profile.resize(profile.size() - stream.avail_out);
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    if (result == Z_MEM_ERROR && profile.size() >= max_icc_profile)
        return fail("The PNG's colour profile is larger than any real profile",
                    ErrorKind::invalid_data);
    if (result != Z_STREAM_END || profile.empty())
        return fail(damaged, ErrorKind::invalid_data);
    return profile;
}

} // namespace kesmo::html_export::images
