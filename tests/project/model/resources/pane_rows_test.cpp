/*
 * Builds the rows of the resource pane from small projects written to a temporary folder and
 * checks the members that the pane adds to a resource's description: use, file names, original and
 * speech. The original check rests on digests of normalised script text, so a second group of
 * checks covers that digest by itself, whole and fed in pieces. A third covers the rows offered
 * while a symbol's own document is being edited. Within a test the project and its folder are
 * changed between calls, so later expectations depend on the earlier steps and their order.
 */
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/model/resources/pane_rows.hpp>
#include <kesmo/project/model/resources/script_text.hpp>

#include "../../resources/resource_test_support.hpp"
#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

namespace fs = std::filesystem;
using testing::compact;
using testing::parse;
using testing::text_of;

// The rows of a project, by resource id, with only the pane's own members.
std::map<std::int64_t, std::string> pane_members(const json::Value& rows) {
    // A member that a row lacks is skipped rather than stored as null, so a missing member and a
    // null one give different texts. The id is read without a check, which means a row without an
    // integer `resource_id` can't pass through here. Two rows with the same id would end up as
    // one, the later one.
    std::map<std::int64_t, std::string> members;
    for (const json::Value& row : rows.as_array()) {
        json::Object kept;
        for (const char* name :
             {"unused", "file_name", "media_files", "original_modified", "original", "speech"})
            if (const json::Value* value = row.find(name))
                kept.set(name, *value);
        members[*row.find("resource_id")->as_integer()] = text_of(json::Value(std::move(kept)));
    }
    return members;
}

// An independent tool supplies the expected digest. md5sum prints the digest in hexadecimal before
// the file name, and an MD5 digest takes 32 such digits, so the first 32 characters are the digest
// alone.
std::string md5sum_of(const fs::path& file) {
    return testing::command_output("md5sum " + testing::quoted(file)).substr(0, 32);
}

TEST(ResourcePaneRows, UseFilesOriginalsAndSpeech) {
    testing::ProjectFolder folder;
    const std::string text = "let a = 1;\nlet b = 2;\n";
    // The three scripts share one text. `bom.js` has a byte order mark in front of it and
    // `bom-after-lf.js` has one at the start of its second line. Both are compared with the digest
    // of `plain.js` below and must count as unmodified, which holds only if the marks are dropped
    // before hashing.
    testing::write_bytes(folder.root() / "plain.js", text);
    testing::write_bytes(folder.resource("bom.js"), "\xEF\xBB\xBF" + text);
    testing::write_bytes(folder.resource("bom-after-lf.js"),
                         "let a = 1;\n\xEF\xBB\xBFlet b = 2;\n");
    testing::write_bytes(folder.resource("empty.css"), "");
    testing::write_bytes(folder.resource("full.css"), "a{}");
    // Image 2 is mentioned nowhere but in this symbol's document, so its row shows that use is
    // also looked up inside symbol files. Symbol 7 is itself unused, and what it shows still
    // counts as used.
    testing::write_bytes(folder.resource("s7.kesmosym"),
                         R"({"scenes":[{"children":[{"imageResourceId":2}]}]})");
    // Each resource stands for one case. Font 1 counts as used through its `googlefont` member,
    // script 3 through `includeHeader`, image 4 through the scene and image 2 through symbol 7,
    // while image 5 has no reference at all. Resource 9 has a number among its file names, which
    // must be skipped. Resource 12 is deleted and must get no row.
    Project project = testing::open_in(folder, R"({"document":{"docVersion":4,"events":[],
        "scenes":[{"id":1,"name":"S","children":[{"id":1000,"type":4,"resourceId":4}]}],
        "resources":[
        {"id":1,"type":4,"fileName":"f.woff","googlefont":{"family":"Lato"}},
        {"id":2,"type":0,"fileName":"inside.png"},
        {"id":3,"type":5,"resourceType":0,"fileName":"bom.js","includeHeader":true},
        {"id":4,"type":0,"fileName":"shown.png"},
        {"id":5,"type":0,"fileName":"alone.png"},
        {"id":6,"type":5,"resourceType":0,"fileName":"bom-after-lf.js"},
        {"id":7,"type":3,"fileName":"s7.kesmosym"},
        {"id":8,"type":6,"resourceType":3,"fileName":"https://cdn/x.css"},
        {"id":9,"type":1,"fileNames":["v.mp3",7,"v.ogg"],"speech":{"text":"hi"}},
        {"id":10,"type":6,"resourceType":2,"fileName":"empty.css"},
        {"id":11,"type":6,"resourceType":2,"fileName":"full.css","originalResource":"/o.css"},
        {"id":12,"type":0,"fileName":"gone.png","deleted":true}]}})");
    const std::string digest = md5sum_of(folder.root() / "plain.js");
    // The map is keyed by resource id and serves scripts here. Stylesheet 11 gets no entry: its
    // original is named by `originalResource` in the manifest, without a digest to compare with.
    project.svg_originals[3] = SvgOriginal{"/plain.js", digest};
    project.svg_originals[6] = SvgOriginal{"/plain.js", digest};

    // The third argument holds the symbols open in editors and the fourth the symbol whose
    // document is being edited. Both are empty here, so the rows are those of the main document.
    auto rows = resource_pane_rows(project, folder.manifest(), {}, std::nullopt);
    ASSERT_TRUE(rows) << rows.error().message;
    const std::map<std::int64_t, std::string> members = pane_members(*rows);
    auto row = [](std::string_view text) { return compact(text); };
    // `file_name` is the first stored name, and `media_files` is filled just for the resource with
    // a `fileNames` list: `["v.mp3",7,"v.ogg"]` gives `v.mp3` and `v.ogg`. Comparing whole maps
    // also catches a row too many, such as one for the deleted 12.
    const std::map<std::int64_t, std::string> expected = {
        {1,
         row(R"({"file_name":"f.woff","media_files":[],"original":false,"original_modified":false,
                    "speech":null,"unused":false})")},
        {2, row(R"({"file_name":"inside.png","media_files":[],"original":false,
                    "original_modified":false,"speech":null,"unused":false})")},
        {3, row(R"({"file_name":"bom.js","media_files":[],"original":true,"original_modified":false,
                    "speech":null,"unused":false})")},
        {4, row(R"({"file_name":"shown.png","media_files":[],"original":false,
                    "original_modified":false,"speech":null,"unused":false})")},
        {5, row(R"({"file_name":"alone.png","media_files":[],"original":false,
                    "original_modified":false,"speech":null,"unused":true})")},
        {6, row(R"({"file_name":"bom-after-lf.js","media_files":[],"original":true,
                    "original_modified":false,"speech":null,"unused":true})")},
        {7, row(R"({"file_name":"s7.kesmosym","media_files":[],"original":false,
                    "original_modified":false,"speech":null,"unused":true})")},
        {8, row(R"({"file_name":"https://cdn/x.css","media_files":[],"original":false,
                    "original_modified":false,"speech":null,"unused":true})")},
        {9, row(R"({"file_name":"v.mp3","media_files":["v.mp3","v.ogg"],"original":false,
                    "original_modified":false,"speech":{"text":"hi"},"unused":true})")},
        {10, row(R"({"file_name":"empty.css","media_files":[],"original":false,
                     "original_modified":false,"speech":null,"unused":true})")},
        {11, row(R"({"file_name":"full.css","media_files":[],"original":true,
                     "original_modified":true,"speech":null,"unused":true})")},
    };
    EXPECT_EQ(members, expected);
    // The rows are the descriptions with these members set.
    EXPECT_EQ(text_of(*rows->as_array()[2].find("included")), "true");

    // A script edited on disk differs from its original on the next read.
    testing::write_bytes(folder.resource("bom-after-lf.js"), "let a = 3;\n");
    // A fixed time far from the present makes the file's modification time differ from that of the
    // first write, even when both writes fall within one tick of the file system's clock.
    fs::last_write_time(folder.resource("bom-after-lf.js"),
                        fs::file_time_type(std::chrono::seconds(11)));
    rows = resource_pane_rows(project, folder.manifest(), {}, std::nullopt);
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_NE(pane_members(*rows).at(6), expected.at(6));
    EXPECT_NE(pane_members(*rows).at(6).find(R"("original_modified":true)"), std::string::npos);

    // An unsaved text is read from memory.
    project.file_set["full.css"] = FileSetEntry{""};
    rows = resource_pane_rows(project, folder.manifest(), {}, std::nullopt);
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_NE(pane_members(*rows).at(11).find(R"("original_modified":false)"), std::string::npos);

    // Symbols open in their own editors are in use.
    rows = resource_pane_rows(project, folder.manifest(), {7}, std::nullopt);
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_NE(pane_members(*rows).at(7).find(R"("unused":false)"), std::string::npos);
}

TEST(ResourcePaneRows, NormalisedTextDigests) {
    const std::string plain = "a\nb\n";
    const std::string digest = script_text_digest(plain);
    EXPECT_EQ(script_text_digest("\xEF\xBB\xBF" + plain), digest);
    // The literal is split before `b` because a hexadecimal escape takes in as many hex digits as
    // follow: written in one piece, `\xBF` and `b` would be read as a single, too large value.
    EXPECT_EQ(script_text_digest("a\n\xEF\xBB\xBF"
                                 "b\n"),
              digest);
    // One mark is dropped at the start of a line and the second stays as text, so the digest
    // differs from that of the plain text.
    EXPECT_NE(script_text_digest("a\n\xEF\xBB\xBF\xEF\xBB\xBF"
                                 "b\n"),
              digest)
        << "one mark only";
    // Both marks go, and the byte `0xFF`, which can't occur in UTF-8, becomes U+FFFD, whose
    // encoding is the three bytes `EF BF BD`.
    EXPECT_EQ(normalized_script_text("\xEF\xBB\xBF"
                                     "a\n\xEF\xBB\xBF"
                                     "b\xFF"),
              "a\nb\xEF\xBF\xBD");
    // Fed in pieces that cut marks and sequences.
    ScriptTextDigest pieces;
    // One byte per call splits each three-byte mark over three calls. The digest therefore has to
    // hold back an incomplete sequence, and remember whether it is at the start of a line, from
    // one call to the next.
    for (char c : std::string("\xEF\xBB\xBF"
                              "a\n\xEF\xBB\xBF"
                              "b\n"))
        pieces.feed(std::string(1, c));
    EXPECT_EQ(pieces.finish(), digest);
    // The extension decides whether a file has a script digest, in any case: `X.JS` has one, and
    // the same text under a `.png` name gives none.
    EXPECT_EQ(script_file_digest("X.JS", plain), digest);
    EXPECT_FALSE(script_file_digest("x.png", plain));
}

TEST(ResourcePaneRows, ASymbolsDocumentLeavesOutWhatContainsIt) {
    testing::ProjectFolder folder;
    // The symbols form a chain: 8 contains 9 and 9 contains 7. Symbol 10 shows just image 3 and
    // stands outside the chain.
    testing::write_bytes(folder.resource("s7.kesmosym"), R"({"scenes":[]})");
    testing::write_bytes(folder.resource("s8.kesmosym"), R"({"scenes":[{"resourceId":9}]})");
    testing::write_bytes(folder.resource("s9.kesmosym"), R"({"scenes":[{"resourceId":7}]})");
    testing::write_bytes(folder.resource("s10.kesmosym"), R"({"scenes":[{"resourceId":3}]})");
    Project project = testing::open_in(folder, R"({"document":{"docVersion":4,"scenes":[],
        "resources":[{"id":3,"type":0,"fileName":"p.png"},
        {"id":7,"type":3,"fileName":"s7.kesmosym"},{"id":8,"type":3,"fileName":"s8.kesmosym"},
        {"id":9,"type":3,"fileName":"s9.kesmosym"},{"id":10,"type":3,"fileName":"s10.kesmosym"}]}})");
    // With symbol 7 as the edited document, placing 9 or 8 in it would make 7 contain itself,
    // directly or through another symbol.
    auto rows = resource_pane_rows(project, folder.manifest(), {}, 7);
    ASSERT_TRUE(rows) << rows.error().message;
    std::string ids;
    for (const json::Value& row : rows->as_array())
        ids += text_of(*row.find("resource_id")) + " ";
    EXPECT_EQ(ids, "3 10 ") << "7 itself, 9 through its document and 8 through 9 are left out";

    // The same call succeeds while `s10.kesmosym` is readable, so the failure below can be put
    // down to the edit of that one file.
    auto failing = resource_pane_rows(project, folder.manifest(), {}, std::nullopt);
    ASSERT_TRUE(failing);
    testing::write_bytes(folder.resource("s10.kesmosym"), "{");
    fs::last_write_time(folder.resource("s10.kesmosym"),
                        fs::file_time_type(std::chrono::seconds(5)));
    failing = resource_pane_rows(project, folder.manifest(), {}, std::nullopt);
    EXPECT_FALSE(failing) << "a symbol that can't be read fails the rows";

    Project text_id = testing::open_in(folder, R"({"document":{"docVersion":4,"scenes":[],
        "resources":[{"id":"3","type":0,"fileName":"p.png"}]}})");
    // The id is the string "3" and isn't converted to a number. This table names no symbol, so the
    // broken `s10.kesmosym` still in the folder plays no part in the error.
    auto invalid = resource_pane_rows(text_id, folder.manifest(), {}, std::nullopt);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().message, "Invalid resource ID");
}

} // namespace
} // namespace kesmo::project
