/*
 * Checks how an export names its files and reads text files: building a file name from a resource
 * name, refusing names that are not a single file name, detecting names already taken and decoding
 * text by its byte order mark. The first two work on strings alone; the others run against a
 * temporary directory. Refusals come back as errors with a fixed kind and message, while a text
 * file that cannot be read gives an empty string.
 */
#include <gtest/gtest.h>

#include <kesmo/export/names/file_names.hpp>

#include "support.hpp"

namespace kesmo::html_export {
namespace {

using testing::TempDir;

TEST(PublishedFileName, ReplacesUnsafeCharactersAndAddsTheExtension) {
    struct Row {
        const char* name;
        const char* extension;
        ExtensionCase extension_case;
        const char* expected;
    };
    // Each refused character becomes one underscore, so the row with ten of them gives ten. The
    // "ÄVI" row shows that lower-casing reaches beyond ASCII.
    const Row rows[] = {
        {"a/b:c", "png", ExtensionCase::exact, "a_b_c.png"},
        {"photo.png", "png", ExtensionCase::exact, "photo.png"},
        // Images compare the extension byte for byte.
        {"photo.PNG", "png", ExtensionCase::exact, "photo.PNG.png"},
        // Audio and video ignore its case, and lower-case what they add.
        {"Theme.MP3", "mp3", ExtensionCase::ignore, "Theme.MP3"},
        {"Theme", "MP3", ExtensionCase::ignore, "Theme.mp3"},
        {"Intro", "ÄVI", ExtensionCase::ignore, "Intro.ävi"},
        {"<>:\"|?*\n/\\", "gif", ExtensionCase::exact, "__________.gif"},
        // A leading dot is not an extension; non-ASCII names stay.
        {".png", "png", ExtensionCase::exact, ".png.png"},
        {"Grüße", "jpg", ExtensionCase::exact, "Grüße.jpg"},
        // The extension is that of the name as given, before replacement.
        {"dir/x.svg", "svg", ExtensionCase::exact, "dir_x.svg"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(published_file_name(row.name, row.extension, row.extension_case), row.expected);
    }
}

TEST(CheckResourceName, RefusesNamesThatAreNotOneFileName) {
    // The name with a zero byte is given its length of 3, because a view made from the plain
    // literal would end at the zero and test "a", which is a valid name.
    for (std::string_view bad :
         {std::string_view(""), std::string_view("."), std::string_view(".."),
          std::string_view("a/b"), std::string_view("a\\b"), std::string_view("a:b"),
          std::string_view("a\0b", 3)}) {
        SCOPED_TRACE(std::string(bad));
        auto result = check_resource_name(bad);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), Error("Invalid resource name", ErrorKind::invalid_data));
    }
    // Dots are refused only when they are the whole name: "..a" and "a." pass, as does a single
    // space. A valid name comes back unchanged.
    for (std::string_view good : {"..a", "a.", "résumé.pdf", " "}) {
        SCOPED_TRACE(good);
        auto result = check_resource_name(good);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, good);
    }
}

TEST(EnsureNameFree, FailsForAnythingThatExistsEvenThroughALink) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    testing::write_file(dir / "file", {});
    // This link leads to an existing file and the next one to nothing. The check follows links, so
    // the first name is taken and the second is free.
    std::filesystem::create_symlink(dir / "file", dir / "link");
    std::filesystem::create_symlink(dir / "missing", dir / "dangling");

    for (const char* taken : {"folder", "file", "link"}) {
        SCOPED_TRACE(taken);
        auto result = ensure_name_free(dir / taken);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), Error("Duplicate published filename " + (dir / taken).string(),
                                        ErrorKind::invalid_data));
    }
    // A dangling link's target cannot be read, so the name counts as free.
    EXPECT_TRUE(ensure_name_free(dir / "dangling"));
    EXPECT_TRUE(ensure_name_free(dir / "new.png"));
}

TEST(ReadTextFile, DecodesByTheByteOrderMark) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    using namespace std::string_literals;
    // Literals with zero bytes carry the s suffix, since a plain literal would end at the first
    // zero. Some are split because a hex escape takes every hex digit after it: \x82 followed
    // directly by b would be one escape. The UTF-32 little-endian mark begins with the UTF-16 one,
    // so the longer mark has to be tested first. In the short last unit the missing bytes count as
    // zero: 41 42 is read as U+4241.
    const Row rows[] = {
        {"plain UTF-8", "A\xC3\xA9", "A\xC3\xA9"},
        {"UTF-8 mark", "\xEF\xBB\xBF"s + "A", "A"},
        {"UTF-16 little-endian", "\xFF\xFE"s + "A\0"s, "A"},
        {"UTF-16 big-endian", "\xFE\xFF\0A"s, "A"},
        {"UTF-32 little-endian", "\xFF\xFE\0\0"s + "A\0\0\0"s, "A"},
        {"UTF-32 big-endian", "\0\0\xFE\xFF\0\0\0A"s, "A"},
        {"UTF-16 surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
        {"UTF-16 unpaired surrogate",
         "\xFF\xFE\x3D\xD8"
         "A\0"s,
         "\xEF\xBF\xBD"
         "A"},
        {"UTF-16 odd last byte",
         "\xFF\xFE"
         "A\0B"s,
         "AB"},
        {"UTF-32 beyond U+10FFFF", "\xFF\xFE\0\0\0\0\x11\0"s, "\xEF\xBF\xBD"},
        {"UTF-32 short last unit",
         "\xFF\xFE\0\0"
         "AB"s,
         "\xE4\x89\x81"},
        // Each maximal invalid subpart becomes one replacement character.
        {"invalid UTF-8",
         "a\xE2\x82"
         "b\xFF\xC0\xAF",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"UTF-8 surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::write_file(dir / "text", testing::Bytes(row.bytes.begin(), row.bytes.end()));
        EXPECT_EQ(read_text_file(dir / "text"), row.expected);
    }
    // A missing file and a directory both read as empty text, so a caller cannot tell them from an
    // empty file.
    EXPECT_EQ(read_text_file(dir / "missing"), "");
    EXPECT_EQ(read_text_file(dir.path()), "");
}

} // namespace
} // namespace kesmo::html_export
