/*
 * Checks how the original path and digest of an SVG are recorded for a resource, in the manifest
 * entry and in the project's svg_originals map. One test records on an open project, which changes
 * it in place without an undo step. The other records on the result of an add before it is
 * committed; that order matters, since the commit then puts both into one step for undo and redo.
 */
#include <gtest/gtest.h>

#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>
#include <kesmo/project/resources/svg_originals.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

constexpr std::string_view svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";

// A path that does not qualify is no error: the call succeeds and changes nothing. An unknown
// resource id is an error.
TEST(SvgOriginals, RecordedForAbsoluteSvgPathsOnly) {
    KESMO_PARSE_OK(project, R"({"document":{"docVersion":4,"scenes":[],"resources":[
        {"id":1,"type":0,"name":"Logo","fileName":"logo.svg"}]}})");
    const std::string before = testing::manifest_text(project);
    for (const char* ignored : {"relative/logo.svg", "/pictures/logo.png", "", "/pictures/logo"}) {
        ASSERT_TRUE(record_original_svg_resource(project, 1, ignored, "d"));
        EXPECT_EQ(testing::manifest_text(project), before) << ignored;
        EXPECT_TRUE(project.svg_originals.empty()) << ignored;
    }
    // The path would qualify, so the id 2 is the only fault.
    auto missing = record_original_svg_resource(project, 2, "/pictures/logo.svg", "d");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Resource not found");

    // Recording twice for one resource overwrites: the map keeps a single entry, with the later
    // path and digest. The extension is matched without regard to case.
    ASSERT_TRUE(record_original_svg_resource(project, 1, "/pictures/first.SVG", "one"));
    ASSERT_TRUE(record_original_svg_resource(project, 1, "/pictures/logo.svg", "two"));
    const json::Value entry = *testing::document_of(project).at_pointer("/resources/0");
    EXPECT_EQ(entry.find("originalResource")->as_string(), "/pictures/logo.svg");
    EXPECT_EQ(entry.find("resourceType")->as_integer(), 5);
    ASSERT_EQ(project.svg_originals.size(), 1u);
    EXPECT_EQ(project.svg_originals.at(1).path, "/pictures/logo.svg");
    EXPECT_EQ(project.svg_originals.at(1).digest, "two");
    EXPECT_TRUE(project.undo_list.empty()) << "in place, no step of its own";
}

// On an add not committed yet: one step holds both, and undoing it gives the
// text back byte for byte.
TEST(SvgOriginals, JoinTheAddTheyBelongTo) {
    KESMO_PARSE_OK(project, R"({"document":{"docVersion":4,"scenes":[],"resources":[]}})");
    const std::string before = testing::manifest_text(project);
    auto added =
        apply_resource_operation(project, {}, "add_resource", parse("{}"),
                                 ResourceFileInput{"logo.svg", FileBytes(std::string(svg))}, {});
    ASSERT_TRUE(added && added->changed) << (added ? "unchanged" : added.error().message);
    // Records on the pending result, not on project, which does not hold resource 1 yet.
    ASSERT_TRUE(record_original_svg_resource(*added, 1, "/pictures/logo.svg", "digest"));
    ASSERT_TRUE(commit_undoable(project, *added, undo_record({}, "Import Resource")));
    EXPECT_EQ(
        testing::document_of(project).at_pointer("/resources/0/originalResource")->as_string(),
        "/pictures/logo.svg");
    // The digest was recorded on the pending add, so finding it here shows that the commit carries
    // the map over along with the text.
    EXPECT_EQ(project.svg_originals.at(1).digest, "digest");
    undo_step(project);
    EXPECT_EQ(testing::manifest_text(project), before);
    redo_step(project);
    EXPECT_EQ(
        testing::document_of(project).at_pointer("/resources/0/originalResource")->as_string(),
        "/pictures/logo.svg");
}

} // namespace
} // namespace kesmo::project
