#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <brotli/decode.h>

#include <kesmo/app/platform/page_files.hpp>

namespace kesmo::embedded {
std::span<const std::string_view> pages_paths();
std::span<const std::size_t> pages_sizes();
std::span<const std::span<const unsigned char>> pages_streams();
std::span<const std::string_view> page_icons_paths();
std::span<const std::size_t> page_icons_sizes();
std::span<const std::span<const unsigned char>> page_icons_streams();
} // namespace kesmo::embedded

namespace kesmo::app {

namespace {

struct Unpacked {
    std::once_flag once;
    std::string bytes;
};

// One packed set: the pages' own files, or the icons the build drew.
struct PackedSet {
    std::span<const std::string_view> (*paths)();
    std::span<const std::size_t> (*sizes)();
    std::span<const std::span<const unsigned char>> (*streams)();
    std::vector<Unpacked>& unpacked;
};

std::vector<Unpacked>& unpacked_pages() {
    static std::vector<Unpacked> files(embedded::pages_paths().size());
    return files;
}
std::vector<Unpacked>& unpacked_icons() {
    static std::vector<Unpacked> files(embedded::page_icons_paths().size());
    return files;
}

// A stream that does not unpack to its recorded size can only come from a
// broken build.
std::string unpack(std::span<const unsigned char> stream, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t written = size;
    if (BrotliDecoderDecompress(stream.size(), stream.data(), &written,
                                reinterpret_cast<std::uint8_t*>(bytes.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        written != size) {
        std::fprintf(stderr, "embedded page resource\n");
        std::abort();
    }
    return bytes;
}

} // namespace

std::span<const std::string_view> page_paths() {
    return embedded::pages_paths();
}

std::span<const std::string_view> page_icon_paths() {
    return embedded::page_icons_paths();
}

Result<PageFile> page_file(std::string_view path) {
    const PackedSet sets[] = {
        {embedded::pages_paths, embedded::pages_sizes, embedded::pages_streams, unpacked_pages()},
        {embedded::page_icons_paths, embedded::page_icons_sizes, embedded::page_icons_streams,
         unpacked_icons()},
    };
    for (const PackedSet& set : sets) {
        const auto paths = set.paths();
        const auto found = std::lower_bound(paths.begin(), paths.end(), path);
        if (found == paths.end() || *found != path)
            continue;
        const auto index = static_cast<std::size_t>(found - paths.begin());
        Unpacked& file = set.unpacked[index];
        std::call_once(file.once,
                       [&] { file.bytes = unpack(set.streams()[index], set.sizes()[index]); });
        return PageFile{file.bytes, page_content_type(path)};
    }
    return fail("Not found", ErrorKind::not_found);
}

std::string_view page_content_type(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html"},   {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},     {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},    {".jpg", "image/jpeg"},        {".webp", "image/webp"},
        {".ico", "image/x-icon"}, {".woff2", "font/woff2"},      {".txt", "text/plain"},
    };
    for (const auto& [extension, type] : types)
        if (path.ends_with(extension))
            return type;
    return "application/octet-stream";
}

} // namespace kesmo::app
