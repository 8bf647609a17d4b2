/*
 * Checks the arrangements that give one element the width, the height or both of a reference
 * element. Each test builds a manifest, selects reference 11 and then element 12, and runs one
 * operation on the pair. It then compares the stored text of single members and finally the full
 * list of changed paths, so a stray write elsewhere fails as well. The cases differ in which
 * layout is current, which sides the breakpoint sets apart, and the units the sides are stored in.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arrange_fixture.hpp"

namespace kesmo::project {
namespace {

using testing::after_at;
using testing::arrange_manifest;
using testing::box_values;
using testing::element_text;
using testing::expect_changes_below;
using testing::layout_entry_text;
using testing::OperationRun;
using testing::run_arrangement;

// The reference is 200 x 40 in the base and 120 x 30 in breakpoint 1, so the numbers in a result
// tell which layout the size was read from.
const std::string reference =
    element_text(11, box_values(R"("l":0,"t":0,"w":200,"h":40)"),
                 layout_entry_text(box_values(R"("l":0,"t":0,"w":120,"h":30)"), 1));

// Element 12 in the base layout and breakpoint 1, with a minimum text
// height in both; `inherit` is the breakpoint's list.
std::string resized(std::string_view inherit) {
    // Setting the height is expected to drop minHeight, while size has to survive; with both
    // present, a run that removed the whole text object would be noticed.
    const std::string text = R"("text":{"minHeight":25,"size":12})";
    // Both layouts start with the same box, so only the inherit list sets the breakpoint apart
    // from the base.
    return element_text(
        12, box_values(R"("l":10,"t":10,"w":50,"h":60)", text),
        layout_entry_text(box_values(R"("l":10,"t":10,"w":50,"h":60)",
                                     text + R"(,"inherit":)" + std::string(inherit)),
                          1));
}

// Index 1 of the children is element 12, because the tests list the reference first. Entry 0 of
// respProps is the base layout and entry 1 the breakpoint.
const std::string base_values = "/scenes/0/children/1/respProps/0/values";
const std::string breakpoint_values = "/scenes/0/children/1/respProps/1/values";

TEST(MatchReferenceSize, ABreakpointLayoutListsTheSidesItSetsAndLosesItsMinimumHeight) {
    struct Row {
        const char* operation;
        const char* width;
        const char* height;
        const char* inherit;
        const char* text;
        std::vector<std::string> changed; // below the breakpoint's values
    };
    // Setting the width puts 4 into the inherit list and setting the height puts in 5. Written
    // sides come out as "120.0" or "30.0" while untouched ones keep "60" or "50", so the text also
    // shows which side was rewritten.
    const std::vector<Row> rows{
        {"same_width",
         "120.0",
         "60",
         "[4]",
         R"({"minHeight":25,"size":12})",
         {"/path/w", "/inherit"}},
        {"same_height",
         "50",
         "30.0",
         "[5]",
         R"({"size":12})",
         {"/path/h", "/inherit", "/text/minHeight"}},
        {"same_size",
         "120.0",
         "30.0",
         "[4,5]",
         R"({"size":12})",
         {"/path/w", "/path/h", "/inherit", "/text/minHeight"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        // Breakpoint 1 is the current layout in responsive mode, so its box alone is written and
        // the reference counts with its 120 x 30.
        KESMO_PARSE_OK(project,
                       arrange_manifest({reference + "," + resized("[]"), "", "",
                                         R"("responsiveMode":true,"hCurrentId":1,"vCurrentId":0)",
                                         layout_entry_text("{}", 1)}));
        const OperationRun run =
            run_arrangement(project, {{{11, 0}, {12, 0}},
                                      std::string(R"({"operation":")") + row.operation + "\"}"});
        EXPECT_EQ(after_at(run, breakpoint_values + "/path/w"), row.width);
        EXPECT_EQ(after_at(run, breakpoint_values + "/path/h"), row.height);
        EXPECT_EQ(after_at(run, breakpoint_values + "/inherit"), row.inherit);
        EXPECT_EQ(after_at(run, breakpoint_values + "/text"), row.text);
        std::vector<std::string> changed;
        for (const std::string& member : row.changed)
            changed.push_back(breakpoint_values + member);
        expect_changes_below(run, changed);
        // All three operations share one label, also when only one side was set.
        EXPECT_EQ(project.undo_list.back().label, "Set Same Size");
    }
}

TEST(MatchReferenceSize, TheBaseLayoutReachesBreakpointsThatDoNotSetTheSideApart) {
    // The 4 in the list says that the breakpoint sets its width apart. With the base layout
    // current, that width has to stay at 50 while the height still follows.
    KESMO_PARSE_OK(project,
                   arrange_manifest({reference + "," + resized("[4]"), "", "",
                                     R"("responsiveMode":false,"hCurrentId":0,"vCurrentId":0)",
                                     layout_entry_text("{}", 1)}));
    const OperationRun run =
        run_arrangement(project, {{{11, 0}, {12, 0}}, R"({"operation":"same_size"})"});
    // Every layout takes the reference's base size, except the width the
    // breakpoint sets apart.
    EXPECT_EQ(after_at(run, base_values + "/path/w"), "200.0");
    EXPECT_EQ(after_at(run, base_values + "/path/h"), "40.0");
    EXPECT_EQ(after_at(run, breakpoint_values + "/path/w"), "50");
    EXPECT_EQ(after_at(run, breakpoint_values + "/path/h"), "40.0");
    EXPECT_EQ(after_at(run, breakpoint_values + "/inherit"), "[4]");
    // The breakpoint's width and its inherit list are missing here on purpose: neither may change.
    // The minimum height goes in both layouts because both get a new height.
    expect_changes_below(run, {base_values + "/path/w", base_values + "/path/h",
                               base_values + "/text/minHeight", breakpoint_values + "/path/h",
                               breakpoint_values + "/text/minHeight"});
}

TEST(MatchReferenceSize, SidesAreWrittenInTheirOwnUnits) {
    // 12 sits in group 10 (400 x 300); the reference is 200 x 40.
    auto document = [](std::string_view path) {
        return arrange_manifest({R"({"id":10,"type":6,"name":"G","respProps":[)" +
                                 layout_entry_text(box_values(R"("l":0,"t":0,"w":400,"h":300)")) +
                                 R"(],"children":[)" +
                                 element_text(11, box_values(R"("l":0,"t":0,"w":200,"h":40)")) +
                                 "," + element_text(12, box_values(path)) + "]}"});
    };
    struct Row {
        const char* name;
        const char* path;
        const char* operation;
        const char* width;
        const char* height;
    };
    // A percent side is stored as a share of the group: 200 / 400 gives 0.5 and 40 / 300 gives
    // 0.1333. An automatic side is stored as a ratio. For the height, 50 / 2 shows 25, and at
    // width 200 the ratio becomes 8. For the width, 2 x 60 shows 120, and at height 40 it becomes
    // 3.
    const std::vector<Row> rows{
        {"percent width", R"("l":20,"t":10,"w":0.25,"h":60,"unitW":1)", "same_width", "0.5", "60"},
        {"percent height", R"("l":20,"t":10,"w":50,"h":0.1,"unitH":1)", "same_size", "200.0",
         "0.13333333333333333"},
        // The automatic side follows, so the shown height stays 25.
        {"automatic height", R"("l":20,"t":10,"w":50,"h":2,"unitH":2)", "same_width", "200.0",
         "8.0"},
        {"automatic width", R"("l":20,"t":10,"w":2,"h":60,"unitW":2)", "same_height", "3.0",
         "40.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KESMO_PARSE_OK(project, document(row.path));
        const OperationRun run =
            run_arrangement(project, {{{11, 0}, {12, 0}},
                                      std::string(R"({"operation":")") + row.operation + "\"}"});
        // Element 12 is the second child of the group here, so the paths defined above do not fit.
        const std::string path = "/scenes/0/children/0/children/1/respProps/0/values/path";
        EXPECT_EQ(after_at(run, path + "/w"), row.width);
        EXPECT_EQ(after_at(run, path + "/h"), row.height);
        // With the box as the only permitted change, a write to an inherit list would fail the
        // row.
        expect_changes_below(run, {path});
    }
}

} // namespace
} // namespace kesmo::project
