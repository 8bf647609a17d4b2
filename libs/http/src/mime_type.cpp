/*
 * Looks up a file's MIME type in a fixed table, using the lower-cased text after the last dot of
 * the last path component. The returned views point to string literals, so they stay valid for the
 * whole run.
 */
#include <array>
#include <string>
#include <utility>

#include <kesmo/http/mime_type.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::http {

namespace {

using namespace std::string_view_literals;

// The size must equal the number of rows. With a larger one the spare pairs would have empty
// names, and "file." would match them and get an empty type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> types = {{
    {"js"sv, "text/javascript"sv}, {"mjs"sv, "text/javascript"sv}, {"css"sv, "text/css"sv},
    {"htm"sv, "text/html"sv},      {"html"sv, "text/html"sv},      {"json"sv, "application/json"sv},
    {"png"sv, "image/png"sv},      {"jpg"sv, "image/jpeg"sv},      {"jpeg"sv, "image/jpeg"sv},
    {"gif"sv, "image/gif"sv},      {"webp"sv, "image/webp"sv},     {"avif"sv, "image/avif"sv},
    {"svg"sv, "image/svg+xml"sv},  {"ttf"sv, "font/ttf"sv},        {"otf"sv, "font/otf"sv},
    {"woff"sv, "font/woff"sv},     {"woff2"sv, "font/woff2"sv},    {"mp3"sv, "audio/mpeg"sv},
    {"m4a"sv, "audio/mp4"sv},      {"wav"sv, "audio/wav"sv},       {"ogg"sv, "audio/ogg"sv},
    {"oga"sv, "audio/ogg"sv},      {"opus"sv, "audio/ogg"sv},      {"mp4"sv, "video/mp4"sv},
    {"m4v"sv, "video/mp4"sv},      {"ogv"sv, "video/ogg"sv},       {"webm"sv, "video/webm"sv},
}};

} // namespace

// "a.b/readme" has no extension because the folder is cut off first. "x.tar.GZ" is looked up as
// "gz", and ".png" counts as a PNG image.
std::string_view mime_type_for_extension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || !text::is_valid_utf8(file.substr(dot + 1)))
        return "application/octet-stream";
    const std::string extension = text::ascii_lowercase(file.substr(dot + 1));
    for (const auto& [name, type] : types)
        if (name == extension)
            return type;
    return "application/octet-stream";
}

} // namespace kesmo::http
