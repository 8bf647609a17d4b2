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
} // namespace kesmo::embedded

namespace kesmo::app {

namespace {

struct Unpacked {
    std::once_flag once;
    std::string bytes;
};

std::vector<Unpacked>& unpacked() {
    static std::vector<Unpacked> files(embedded::pages_paths().size());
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

Result<PageFile> page_file(std::string_view path) {
    const auto paths = embedded::pages_paths();
    const auto found = std::lower_bound(paths.begin(), paths.end(), path);
    if (found == paths.end() || *found != path)
        return fail("Not found", ErrorKind::not_found);
    const auto index = static_cast<std::size_t>(found - paths.begin());
    Unpacked& file = unpacked()[index];
    std::call_once(file.once, [&] {
        file.bytes = unpack(embedded::pages_streams()[index], embedded::pages_sizes()[index]);
    });
    return PageFile{file.bytes, page_content_type(path)};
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
