/*
 * Follows the text of script, style sheet and SVG resources through reading, saving, restoring and
 * export, then changes their order and inclusion. Each test starts from a fixture with its own
 * folder and project. Saves and reorderings stay in that project, so a later call in the same test
 * sees the earlier result. New text is kept in the project's file_set, and a read after a save
 * returns it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <kesmo/project/resources/script_resources.hpp>

#include "../operation_run.hpp"
#include "resource_test_support.hpp"

namespace kesmo::project {
namespace {

using testing::text_of;

// Positions differ from ids: scripts 4, 2, 5 and 9 stand at 1, 2, 4 and 5, with image 3 between
// them at 3. Change paths in the tests use positions, so /resources/5 is id 9.
constexpr std::string_view script_manifest = R"({"document":{"docVersion":4,"scenes":[],
    "resources":[
    {"id":1,"uuid":"u1","type":6,"name":"Style","fileName":"a.css","resourceType":2,
     "includeHeader":true,"dataSize":3},
    {"id":4,"uuid":"u4","type":5,"name":"First","fileName":"first.js","resourceType":0,
     "includeHeader":false},
    {"id":2,"uuid":"u2","type":5,"name":"Menu: main?","fileName":"menu.js","resourceType":0,
     "includeHeader":true},
    {"id":3,"uuid":"u3","type":0,"name":"Pic","fileName":"pic.png"},
    {"id":5,"uuid":"u5","type":5,"name":"Linked","fileName":"https://cdn/x.js","resourceType":1,
     "includeHeader":false},
    {"id":9,"uuid":"u9","type":5,"name":"Last.js","fileName":"last.js","resourceType":0,
     "includeHeader":false},
    {"id":6,"uuid":"u6","type":0,"name":"","fileName":"logo.svg","resourceType":5},
    {"id":7,"uuid":"u7","type":5,"name":"Gone","fileName":"gone.js","deleted":true}]}})";

// No file is written for first.js or last.js, so resources 4 and 9 exist in the manifest alone.
// The checks for a missing file rest on that.
struct ScriptFixture {
    testing::ProjectFolder folder;
    Project project;
    ScriptFixture() {
        project = testing::open_in(folder, script_manifest);
        // The literal is split after the byte-order mark because "a" is a hex digit and would be
        // read as part of the last escape.
        testing::write_bytes(folder.resource("a.css"), "\xEF\xBB\xBF"
                                                       "a{}");
        testing::write_bytes(folder.resource("menu.js"), "go();\n");
        testing::write_bytes(folder.resource("logo.svg"), "<svg/>");
    }
    testing::OperationRun save(const std::vector<ScriptEdit>& edits) {
        return testing::run_operation(
            project, [&] { return save_resource_scripts(project, folder.manifest(), edits); });
    }
};

TEST(ScriptResources, ReadsEditableFilesOnly) {
    ScriptFixture fixture;
    auto css = read_script_text(fixture.project, fixture.folder.manifest(), 1);
    ASSERT_TRUE(css) << css.error().message;
    EXPECT_EQ(css->file_name, "a.css");
    EXPECT_EQ(css->bytes, "a{}") << "without the byte-order mark";
    EXPECT_TRUE(read_script_text(fixture.project, fixture.folder.manifest(), 6)) << "an SVG image";
    struct Row {
        std::int64_t id;
        const char* message;
    };
    // The text for 4 is a note and is not compared; the loop checks the kind of that error
    // instead.
    const Row rows[] = {
        {3, "Choose a local script resource"}, // a PNG image
        {5, "Choose a local script resource"}, // given by address
        {7, "Resource not found"},
        {4, "(a missing file: the system's message)"},
    };
    for (const Row& row : rows) {
        auto read = read_script_text(fixture.project, fixture.folder.manifest(), row.id);
        ASSERT_FALSE(read) << row.id;
        if (row.id != 4)
            EXPECT_EQ(read.error().message, row.message);
        else
            EXPECT_EQ(read.error().kind, ErrorKind::not_found);
    }
}

TEST(ScriptResources, SavesOnlyWhatChanged) {
    ScriptFixture fixture;
    // The same text changes nothing, not even the uuid.
    testing::expect_changes_below(fixture.save({{1, "a{}", "a{}"}}), {});

    // An edit whose opened text differs from the current one is refused, so b{} fails against the
    // stored a{}. A refusal must leave the project alone, and the saves further down count on
    // a.css still reading a{}.
    const struct {
        const char* name;
        std::vector<ScriptEdit> edits;
        const char* message;
    } refusals[] = {
        {"a stale editor", {{1, "b{}", "c{}"}}, "The script changed while its editor was open"},
        {"two differing saves",
         {{1, "a{}", "b{}"}, {1, "a{}", "c{}"}},
         "Duplicate script resource"},
        {"an image", {{3, "", "x"}}, "Choose a local script resource"},
    };
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.name);
        testing::expect_refusal(fixture.save(row.edits), row.message);
    }

    // A second save equal to the file is dropped before the first one counts.
    auto saved =
        fixture.save({{2, "go();\n", "go();\n"}, {2, "go();\n", "stop();\n"}, {1, "a{}", "b{ }"}});
    // menu.js had no dataSize before, so the save adds one.
    testing::expect_changes_below(saved, {"/resources/0/dataSize", "/resources/0/uuid",
                                          "/resources/2/uuid", "/resources/2/dataSize"});
    const json::Value& css = saved.document_after.at_pointer("/resources")->as_array()[0];
    EXPECT_EQ(css.find("uuid")->as_string().size(), 38u);
    EXPECT_TRUE(css.find("uuid")->as_string().starts_with('{'));
    EXPECT_EQ(text_of(*css.find("dataSize")), "4");
    const FileSetEntry& sidecar = fixture.project.file_set.at("a.css");
    EXPECT_EQ(sidecar.contents, "b{ }") << "saved as given, no byte-order mark";
    // The baseline keeps the bytes the file had before the edit, mark included, though the editor
    // was given the text without it.
    EXPECT_EQ(sidecar.baseline, "\xEF\xBB\xBF"
                                "a{}");
    EXPECT_FALSE(sidecar.automatic);
    EXPECT_EQ(fixture.project.file_set.at("menu.js").contents, "stop();\n");
    // The editor now reads the saved text.
    EXPECT_EQ(read_script_text(fixture.project, fixture.folder.manifest(), 1)->bytes, "b{ }");
}

TEST(ScriptResources, RestoringReadsRegularOriginalsOnly) {
    ScriptFixture fixture;
    testing::write_bytes(fixture.folder.root() / "original.svg", "\xEF\xBB\xBF<svg id=\"o\"/>");
    const auto fifo = fixture.folder.root() / "pipe.svg";
    // Opening a pipe for reading normally waits for a writer, so a restore that opened it like a
    // file would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fixture.project.svg_originals[6] =
        SvgOriginal{(fixture.folder.root() / "original.svg").string(), ""};
    fixture.project.svg_originals[1] = SvgOriginal{fifo.string(), ""};
    fixture.project.svg_originals[2] = SvgOriginal{"relative.js", ""};
    // Resource 6 has a regular file to go back to. 1 points to the pipe, 2 has a relative path and
    // 9 has no original, so these three are reported as unreadable and don't stop the restore of
    // 6.
    auto restore = restore_script_edits(fixture.project, fixture.folder.manifest(), {6, 1, 2, 9});
    ASSERT_TRUE(restore) << restore.error().message;
    ASSERT_EQ(restore->edits.size(), 1u);
    EXPECT_EQ(restore->edits[0].resource_id, 6);
    // The current text goes in as opened, so that the save below passes the check for stale
    // editors.
    EXPECT_EQ(restore->edits[0].opened, "<svg/>");
    EXPECT_EQ(restore->edits[0].saved, "<svg id=\"o\"/>");
    EXPECT_EQ(restore->unreadable, (std::vector<std::int64_t>{1, 2, 9}));
    testing::expect_changes_below(fixture.save(restore->edits),
                                  {"/resources/6/dataSize", "/resources/6/uuid"});
}

TEST(ScriptResources, ExportNames) {
    ScriptFixture fixture;
    // The colon and the question mark become underscores and the extension is added; Last.js has
    // it already and gets no second one.
    EXPECT_EQ(*script_export_file_name(fixture.project, 2), "Menu_ main_.js");
    EXPECT_EQ(*script_export_file_name(fixture.project, 9), "Last.js");
    EXPECT_EQ(*script_export_file_name(fixture.project, 6), "logo.svg") << "no name: the file's";
    EXPECT_EQ(script_export_file_name(fixture.project, 5).error().message,
              "Choose a local script resource");
}

TEST(ScriptResources, OrderAndInclusion) {
    ScriptFixture fixture;
    auto order = [&](std::vector<std::int64_t> javascript, std::vector<std::int64_t> css,
                     std::vector<std::int64_t> included) {
        return testing::run_operation(fixture.project, [&] {
            return order_pane_resources(fixture.project, javascript, css, included);
        });
    };
    // The lists must name each script and style sheet that isn't deleted exactly once: 4, 2, 5 and
    // 9, then 1. A linked script such as 5 counts, a deleted one such as 7 doesn't.
    const struct {
        const char* name;
        std::vector<std::int64_t> javascript;
        std::vector<std::int64_t> css;
        std::vector<std::int64_t> included;
        const char* message;
    } refusals[] = {
        {"a missing style sheet", {4, 2, 5, 9}, {}, {}, "The resource list changed"},
        {"a deleted script", {4, 2, 5, 9, 7}, {1}, {}, "The resource list changed"},
        {"a script twice", {4, 2, 5, 9, 9}, {1}, {}, "The resource list changed"},
        {"an included image", {4, 2, 5, 9}, {1}, {3}, "Unknown script resource"},
    };
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.name);
        testing::expect_refusal(order(row.javascript, row.css, row.included), row.message);
    }
    // 9 and 4 change places (positions 1 and 5); the image at 3 stays.
    auto swapped = order({9, 2, 5, 4}, {1}, {1, 2});
    // Scripts refill the positions scripts held, 1, 2, 4 and 5, so the order 9, 2, 5, 4 moves two
    // entries. Ids 1 and 2 were included already and show no change.
    testing::expect_changes_below(swapped, {"/resources/1", "/resources/5"});
    std::string ids;
    for (const json::Value& entry : swapped.document_after.at_pointer("/resources")->as_array())
        ids += text_of(*entry.find("id")) + " ";
    EXPECT_EQ(ids, "1 9 2 3 5 4 6 7 ");
    // The same order again writes nothing.
    testing::expect_changes_below(order({9, 2, 5, 4}, {1}, {1, 2}), {});
    auto excluded = order({9, 2, 5, 4}, {1}, {});
    // The included list is the whole set, not an addition: an empty one clears the flag of ids 1
    // and 2, at positions 0 and 2.
    testing::expect_changes_below(excluded,
                                  {"/resources/0/includeHeader", "/resources/2/includeHeader"});
}

} // namespace
} // namespace kesmo::project
