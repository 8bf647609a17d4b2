/*
 * Checks the media type chosen from a path's extension, including paths that get the general type
 * application/octet-stream.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <kesmo/http/mime_type.hpp>

namespace kesmo::http {
namespace {

TEST(MimeTypeForExtension, ByTheLowerCasedExtension) {
    struct Row {
        std::string path;
        std::string_view type;
    };
    // Case is folded, so A.JPG counts as jpg. Makefile has no dot and "page." has nothing after
    // it; both get the general type.
    const Row rows[] = {
        {"A.JPG", "image/jpeg"},
        {"voice.opus", "audio/ogg"},
        {"x.mjs", "text/javascript"},
        {"Makefile", "application/octet-stream"},
        {"/a.b/c", "application/octet-stream"}, // the dot is in a folder name
        {"archive.tar.gz", "application/octet-stream"},
        {"font.WOFF2", "font/woff2"},
        {"clip.m4v", "video/mp4"},
        {"page.", "application/octet-stream"},
        {"x.sv\xFF", "application/octet-stream"}, // not UTF-8
        {"d.svg", "image/svg+xml"},
    };
    // The path is printed on failure to identify the row.
    for (const Row& row : rows)
        EXPECT_EQ(mime_type_for_extension(row.path), row.type) << row.path;
}

} // namespace
} // namespace kesmo::http
