/*
 * Checks what check_resource_files reports about a project's resource files. Each table row gives
 * a resource list and the files to write; the loop saves them as a loose project, parses the same
 * manifest text and compares the two flags of the answer. The last test passes a container that
 * cannot be opened and expects an error instead of an answer.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/files/resource_copy.hpp>

#include "../storage/save_test_support.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

TEST(CheckResourceFiles, TellsMissingFilesAndUnreadableSymbols) {
    const std::string symbol = R"({"id":9,"type":3,"fileName":"star.kesmosym"})";
    struct Case {
        const char* name;
        std::string resources;
        Files files;
        bool held_in_memory;
        ResourceFileCheck expected;
    };
    // A name with a slash, a/b.png, is reported as missing and not as an error. A symbol's scenes
    // have to be an array: [] leaves symbol_invalid unset, {} sets it.
    const Case cases[] = {
        {"every file there",
         "[" + image(1, "a.png") + R"(,{"type":1,"fileNames":["x.mp3"]},)" + symbol + "]",
         {{"a.png", "A"}, {"x.mp3", "X"}, {"star.kesmosym", R"({"scenes":[]})"}},
         false,
         {}},
        {"a missing image", "[" + image(1, "a.png") + "]", {}, false, {.file_missing = true}},
        {"a missing media file",
         R"([{"type":2,"fileNames":["v.mp4",7]}])",
         {},
         false,
         {.file_missing = true}},
        {"a file of a deleted resource is not needed",
         "[" + image(1, "a.png", ",\"deleted\":true") + "]",
         {},
         false,
         {}},
        {"scripts that name no file, and empty names",
         R"([{"type":5,"fileName":"a.js","resourceType":1},{"type":0,"fileName":""}])",
         {},
         false,
         {}},
        {"a name that can't be a resource file",
         "[" + image(1, "a/b.png") + "]",
         {},
         false,
         {.file_missing = true}},
        {"files held in memory are there",
         "[" + image(1, "a.png") + "," + image(2, "r.png") + "]",
         {},
         true,
         {}},
        {"a symbol file that is no JSON",
         "[" + symbol + "]",
         {{"star.kesmosym", "{"}},
         false,
         {.symbol_invalid = true}},
        {"a symbol file without scenes",
         "[" + symbol + "]",
         {{"star.kesmosym", R"({"scenes":{}})"}},
         false,
         {.symbol_invalid = true}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        std::string text = manifest_with(row.resources);
        fs::path path = write_loose_project_files(folder.path(), "Show", text, row.files);
        Project project = parsed(text);
        if (row.held_in_memory) {
            // Neither name is on disk, so the row passes only if both maps are consulted: a.png is
            // found in file_set and r.png in renamed_files.
            project.file_set["a.png"] = FileSetEntry{"A", ""};
            project.renamed_files["r.png"] = FileBytes("R");
        }
        auto check = check_resource_files(project, path);
        // A missing or unreadable resource still gives a value; the flags below carry the finding.
        ASSERT_TRUE(check) << check.error().message;
        EXPECT_EQ(check->file_missing, row.expected.file_missing);
        EXPECT_EQ(check->symbol_invalid, row.expected.symbol_invalid);
    }
}

TEST(CheckResourceFiles, FailsWhenTheContainerCannotBeOpened) {
    TempFolder folder;
    write_file(folder / "Show.kesmopack", "no archive");
    auto check = check_resource_files(parsed(manifest_with("[]")), folder / "Show.kesmopack");
    EXPECT_FALSE(check);
}

} // namespace
} // namespace kesmo::project
