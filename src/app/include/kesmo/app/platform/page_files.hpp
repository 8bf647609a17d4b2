#pragma once

// The application's own pages: every file of web/ui, packed into the program
// at build time and served under the page scheme, kesmo://localhost/<path>.
// A file is unpacked on its first request and kept for the life of the
// process.

#include <span>
#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::app {

inline constexpr std::string_view page_scheme = "kesmo";
inline constexpr std::string_view page_host = "localhost";
// Thumbnails of the welcome page; nothing is served there yet.
inline constexpr std::string_view resource_scheme = "kesmo-resource";

// The policy every page is served with. The command channel is no URL and
// its bridge is a user script, which the policy does not govern.
inline constexpr std::string_view page_content_policy =
    "default-src 'self'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self' data: blob: http://127.0.0.1:* kesmo-resource:; "
    "media-src 'self' blob: http://127.0.0.1:*; object-src 'none'; "
    "frame-src 'self' http://127.0.0.1:*; base-uri 'none'";

struct PageFile {
    std::string_view bytes;
    std::string_view content_type;
};

// The file whose path from the pages' root is exactly `path`
// ("/welcome/index.html"), or a drawn icon. Fails with "Not found" for anything else: a
// folder, a path with "." or ".." parts, percent escapes, a query.
[[nodiscard]] Result<PageFile> page_file(std::string_view path);

// Every packed path of the pages' folder, in byte order.
[[nodiscard]] std::span<const std::string_view> page_paths();
// The icons the build drew from web/icons ("/shared/icons/save.png" and
// "/shared/icons/save@2x.png"), served beside the pages' files.
[[nodiscard]] std::span<const std::string_view> page_icon_paths();

// The media type answered for a path, by its extension.
[[nodiscard]] std::string_view page_content_type(std::string_view path);

} // namespace kesmo::app
