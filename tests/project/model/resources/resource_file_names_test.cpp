/*
 * Checks the rules for names under which resource files are stored: which names pass, how others
 * are repaired, how package paths clash and how a free name is found. A name that passes keeps its
 * characters apart from Unicode composition, which is compared with Python's result. Clashes are
 * decided on lower-case forms, except against files in the container, which count by exact name.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/resources/resource_file_names.hpp>

#include "../../project_test_support.hpp"
#include "../../resources/resource_test_support.hpp"
#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

TEST(ResourceFileNames, StoredNamesAreCheckedAndRepaired) {
    // The repaired stem is cut to 64 characters, so 100 is long enough to show both the cut and
    // its absence.
    const std::string long_stem(100, 'x');
    struct Row {
        std::string name;
        std::string check;     // "pass" or the message
        std::string normalize; // the stored name
    };
    // The repair changes more than the character that failed. `CON.png` passes and stays, but
    // `CON.p*g` fails because of the star, and its repair also guards the device name, giving
    // `CON_.p_g`. `aux?` needs no such guard, since replacing the question mark already yields
    // `aux_`. A stem of blanks alone becomes `resource`, as an empty name does.
    const Row rows[] = {
        {"", "Invalid resource filename", "resource"},
        {"a.", "Invalid resource filename", "a"},
        {"a ", "Invalid resource filename", "a"},
        {".a", "pass", ".a"},
        {" a", "pass", " a"},
        {"a:b.png", "Invalid resource filename", "a_b.png"},
        {"CON.png", "pass", "CON.png"},
        {"CON.p*g", "Invalid resource filename", "CON_.p_g"},
        {"<>.png", "Invalid resource filename", "__.png"},
        {".png?", "Invalid resource filename", ".png_"},
        {"   .txt?", "Invalid resource filename", "resource.txt_"},
        {"aux", "pass", "aux"},
        {"aux?", "Invalid resource filename", "aux_"},
        {"a\tb?.png", "Invalid resource filename", "a_b_.png"},
        {"x\xC2\x85y?", "Invalid resource filename", "x_y_"}, // U+0085 is a control
        {long_stem + ":.png", "Invalid resource filename", std::string(64, 'x') + ".png"},
        {long_stem + ".png", "pass", long_stem + ".png"}, // passing names keep any length
        {"A\xCC\x88.png", "pass", "\xC3\x84.png"},        // composed
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto checked = check_resource_filename(row.name);
        EXPECT_EQ(checked ? "pass" : checked.error().message, row.check);
        auto normalized = normalize_resource_filename(row.name);
        ASSERT_TRUE(normalized) << normalized.error().message;
        EXPECT_EQ(*normalized, row.normalize);
    }
    // The byte `0xFF` isn't valid UTF-8. Such a name is refused outright instead of being repaired
    // like the names above.
    EXPECT_EQ(normalize_resource_filename("photo\xFF.png").error().message,
              "Invalid resource filename")
        << "a stored name is a text of the manifest";
    // This function guards a device name even when no character is forbidden, unlike the
    // stored-name repair, which leaves `CON.png` alone. When trimming dots and blanks leaves
    // nothing, the given fallback is returned.
    EXPECT_EQ(sanitize_filename_part("CON.backup", "x"), "CON_.backup");
    EXPECT_EQ(sanitize_filename_part(" . ", "fallback"), "fallback");
}

// The composition agrees with Python's unicodedata over decomposed names.
TEST(ResourceFileNames, CompositionAgreesWithUnicodedata) {
    const std::vector<std::string> names = {
        "Cafe\xCC\x81.png",                         // e and a combining acute
        "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB.svg", // Hangul jamo
        "A\xCC\x8A\xCC\xA3.txt",                    // two marks in canonical order
        "\xE2\x84\xAB.css",                         // the Angstrom sign
        "o\xCC\x88\xCC\x81.js",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string hex;
        // Hexadecimal digits keep non-ASCII bytes out of the shell command; the byte `0xCC` is
        // passed as `cc`. The loop variable has to be unsigned, because a negative `char` would
        // index before the start of `digits`.
        for (unsigned char c : name) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        const std::string expected = testing::command_output(
            "python3 -c \"import sys, unicodedata; sys.stdout.write(unicodedata.normalize('NFC', "
            "bytes.fromhex('" +
            hex + "').decode('utf-8')))\"");
        EXPECT_EQ(*normalize_resource_filename(name), expected);
    }
}

TEST(ResourceFileNames, PackagePathsCompareInUnicodeLowerCase) {
    // The registry remembers accepted paths, so the order of the calls matters. The first call
    // records a file and, with it, its folder. The second repeats that file in another case, the
    // third needs the file to be a folder, and the last names the folder again as a folder, which
    // is no clash.
    PackagePathRegistry registry;
    EXPECT_TRUE(check_relative_resource_path(registry, "\xC3\xA4/x.html", false));  // ä
    EXPECT_FALSE(check_relative_resource_path(registry, "\xC3\x84/x.html", false)); // Ä
    EXPECT_FALSE(check_relative_resource_path(registry, "\xC3\x84/X.HTML/y", false));
    EXPECT_TRUE(check_relative_resource_path(registry, "\xC3\x84", true));
}

TEST(ResourceFileNames, UniqueStoredNames) {
    testing::ProjectFolder folder;
    testing::write_bytes(folder.resource("taken.png"), "on disk");
    Project project = testing::open_in(folder, R"({"document":{"docVersion":4,"scenes":[],
        "resources":[]}})");
    // A name can be taken in three places: the resource table, the files waiting in memory and the
    // container on disk. This entry stands for the second and is matched without regard to case,
    // as `waiting.png` shows below.
    project.renamed_files["Waiting.png"] = FileBytes(std::string("unsaved"));
    const json::Value table = parse(R"([
        {"id":1,"type":0,"fileName":"Photo.PNG","deleted":true},
        {"id":2,"type":1,"fileNames":["song.mp3","SONG_1.mp3",7]},
        {"id":3,"type":5,"resourceType":1,"fileName":"https://cdn/x.js"}])");
    // The set holds lower-case forms. It takes in the deleted entry and the external address, and
    // skips the number among the file names.
    const std::set<std::string> used = used_resource_file_names(table.as_array());
    EXPECT_EQ(used,
              (std::set<std::string>{"photo.png", "song.mp3", "song_1.mp3", "https://cdn/x.js"}));

    auto source = open_resource_source(folder.manifest());
    ASSERT_TRUE(source) << source.error().message;
    struct Row {
        const char* name;
        const char* stored;
    };
    const Row rows[] = {
        {"photo.png", "photo_1.png"}, // a deleted entry keeps its file's name
        {"song.mp3", "song_2.mp3"},   // the numbering skips what is taken
        {"waiting.png", "waiting_1.png"}, {"taken.png", "taken_1.png"}, // the container's own files
        {"Taken.png", "Taken.png"}, // ... by their exact name only
        {".hidden", ".hidden"},           {"free.png", "free.png"},
    };
    // `used` stays the same from row to row, so no row reserves a name for the next. For
    // `song.mp3` both the name and `song_1.mp3` are in the set, which leads to `song_2.mp3`.
    for (const Row& row : rows)
        EXPECT_EQ(unique_resource_file_name(row.name, used, project, *source), row.stored)
            << row.name;
}

} // namespace
} // namespace kesmo::project
