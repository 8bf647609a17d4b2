/*
 * Checks that display settings of a timeline, such as grid, snapping, zoom and expanded rows, are
 * stored in the project without adding undo steps. A helper takes the manifest text, the document
 * and the undo count before a call to set_timeline_display, then reports what differs afterwards.
 * The first two tests feed it accepted and refused changes and also watch the
 * TimelineDisplayRecord, whose revision moves when something was really stored. The last test
 * skips the project and applies hand-built TimelineLanes to a bare document, to compare strict
 * with lenient handling of rows that are gone.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/timelines/timeline_display_options.hpp>
#include <kesmo/project/timelines/timeline_lanes.hpp>

#include "../operation_run.hpp"
#include "../project_test_support.hpp"
#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::changed_pointers;
using testing::document_of;
using testing::manifest_text;
using testing::parse;

// Element 5 exists on both layers; 7 sits inside group 6.
constexpr const char* pane_manifest = R"({"document":{"docVersion":4,"width":800,"height":600,
 "scenes":[{"id":1,"name":"S","nextChildId":10,"children":[
   {"id":5,"type":5,"name":"A"},
   {"id":6,"type":6,"name":"G","children":[{"id":7,"type":5,"name":"B"}]}],
  "timelines":{"timelines":[{"id":1,"name":"Main","duration":1000,"grid_size":1,
   "show_grid":false,"show_snapping":false,"snap_to_keyframes":false}]}}],
 "acrossScenes":[{"id":100,"name":"Across","nextChildId":1000,"children":[{"id":5,"type":5,"name":"A2"}]}]}})";

const std::string timeline = "/scenes/0/timelines/timelines/0";

// What one call did, as seen from outside: its result, the pointers that differ, whether the
// serialized text is identical, and how many undo steps were added. run_display fills it by
// position, so the member order matters.
struct DisplayRun {
    Result<void> result;
    std::vector<std::string> changes;
    bool manifest_same = false;
    std::size_t undo_steps = 0;
};

DisplayRun run_display(Project& project, TimelineDisplayRecord& record, const char* changes) {
    // The snapshots have to come before `run` is built, because its initializer makes the call
    // that may edit the project.
    const std::string text_before = manifest_text(project);
    const json::Value before = document_of(project);
    const std::size_t steps = project.undo_list.size();
    DisplayRun run{set_timeline_display(record, project, 1, 1, parse(changes)), {}, false, 0};
    run.changes = changed_pointers(before, document_of(project));
    run.manifest_same = manifest_text(project) == text_before;
    // The subtraction is unsigned, so a list that had shrunk would give a huge number and still
    // fail a check for 0.
    run.undo_steps = project.undo_list.size() - steps;
    return run;
}

TEST(TimelineDisplay, StoresOptionsWithoutHistoryAndOnlyWhenTheyChange) {
    struct Row {
        const char* name;
        const char* changes;
        std::vector<std::string> changed; // pointers that differ afterwards
    };
    // Expected pointers name what differs in the document, not what was asked for. In the third
    // row show_grid is already false, so the grid size alone appears. In the fifth, storing false
    // counts as a change because the member was absent before, and ID 5 exists on both layers, so
    // layer 1 must leave the scene's own element untouched.
    const Row rows[] = {
        {"a grid size shows the grid",
         R"({"grid_size":10})",
         {timeline + "/grid_size", timeline + "/show_grid"}},
        {"snapping to keys shows snapping over a false in the same call",
         R"({"snap_to_keyframes":true,"show_snapping":false})",
         {timeline + "/show_snapping", timeline + "/snap_to_keyframes"}},
        {"an explicit show_grid false beats the grid size",
         R"({"grid_size":4,"show_grid":false})",
         {timeline + "/grid_size"}},
        {"the smallest zoom", R"({"pixel_per_second":0.01})", {timeline + "/pixel_per_second"}},
        {"an across-scene element only",
         R"({"lanes":[{"layer":1,"id":5,"expanded_timeline":false}]})",
         {"/acrossScenes/0/children/0/expanded_timeline"}},
        {"a nested element and the scene row",
         R"({"lanes":[{"layer":0,"id":7,"expanded_keyframe":true},{"layer":0,"scene":true,"expanded_timeline":true}]})",
         {"/scenes/0/children/1/children/0/expanded_keyframe", "/scenes/0/expanded_timeline"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KESMO_PARSE_OK(project, pane_manifest);
        TimelineDisplayRecord record;
        DisplayRun first = run_display(project, record, row.changes);
        ASSERT_TRUE(first.result) << first.result.error().message;
        EXPECT_EQ(first.changes, row.changed);
        EXPECT_EQ(first.undo_steps, 0u);
        EXPECT_EQ(record.revision, 1u);
        // `lanes` also holds plain options such as the grid size, so it is filled even by rows
        // that name no lane.
        EXPECT_FALSE(record.lanes.empty());

        // The repeated call is judged by its final effect. The snapping row asks for show_snapping
        // false again while true is stored, yet nothing changes, because snap_to_keyframes turns
        // it back to true first.
        DisplayRun again = run_display(project, record, row.changes);
        ASSERT_TRUE(again.result);
        EXPECT_TRUE(again.manifest_same);
        EXPECT_EQ(record.revision, 1u);
    }
}

TEST(TimelineDisplay, RefusalsLeaveProjectAndRecordAlone) {
    struct Row {
        const char* changes;
        const char* message;
    };
    // Several rows sit just past an accepted value: 10.0 equals 10 but is not an integer, and
    // 21474836.48 times 100 is 2147483648, one more than a signed 32-bit integer holds. A scene
    // row has no expanded_keyframe, so giving that alone counts as giving no option.
    const Row rows[] = {
        {"[]", "Missing timeline display options"},
        {R"({"grid_size":12})", "Invalid timeline display option"},
        {R"({"grid_size":10.0})", "Invalid timeline display option"},
        {R"({"pixel_per_second":0.005})", "Invalid timeline display option"},
        {R"({"pixel_per_second":21474836.48})", "Invalid timeline display option"},
        {R"({"show_grid":1})", "Invalid timeline display option"},
        {R"({"zoom":2})", "Invalid timeline display option"},
        {R"({"lanes":{}})", "Invalid timeline lanes"},
        {R"({"lanes":[{"layer":2,"scene":true,"expanded_timeline":true}]})", "Invalid lane layer"},
        {R"({"lanes":[{"layer":0,"expanded_timeline":true}]})", "Missing lane ID"},
        {R"({"lanes":[{"layer":0,"id":5}]})", "Missing lane option"},
        {R"({"lanes":[{"layer":0,"scene":true,"expanded_keyframe":true}]})", "Missing lane option"},
        {R"({"lanes":[{"layer":0,"id":5,"expanded_keyframe":"yes"}]})", "Invalid lane option"},
        // a valid option first: the later failure must undo it too
        {R"({"grid_size":2,"lanes":[{"layer":0,"id":99,"expanded_timeline":true}]})",
         "Timeline lane no longer exists"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.changes);
        KESMO_PARSE_OK(project, pane_manifest);
        TimelineDisplayRecord record;
        DisplayRun run = run_display(project, record, row.changes);
        ASSERT_FALSE(run.result);
        EXPECT_EQ(run.result.error().message, row.message);
        EXPECT_TRUE(run.manifest_same);
        EXPECT_EQ(run.undo_steps, 0u);
        // The record must stay in step with the project, so a refused call may leave neither lanes
        // nor a new revision behind.
        EXPECT_TRUE(record.lanes.empty());
        EXPECT_EQ(record.revision, 0u);
    }

    KESMO_PARSE_OK(project, pane_manifest);
    TimelineDisplayRecord record;
    // An empty object passes the option checks, so these errors come from the scene and timeline
    // IDs.
    EXPECT_EQ(set_timeline_display(record, project, 2, 1, parse("{}")).error().message,
              "Unknown scene");
    EXPECT_EQ(set_timeline_display(record, project, 1, 2, parse("{}")).error().message,
              "Unknown timeline");
}

TEST(TimelineLanes, StrictRefusesAGoneRowWhileLenientWritesTheRest) {
    // find points into the temporary returned by parse, so the value is copied out before that
    // temporary is destroyed at the end of the statement.
    json::Value document = *parse(pane_manifest).find("document");
    TimelineLanes lanes;
    lanes.timelines[{1, 9}]["expanded_timeline"] = true; // a timeline that is gone
    lanes.timelines[{1, 1}]["expanded_timeline"] = true;
    // The flag in the middle of an element key selects the across-scene layer, so false means the
    // scene's own elements.
    lanes.elements[{1, false, 99}]["expanded_timeline"] = true; // a deleted element
    lanes.elements[{1, false, 7}]["expanded_keyframe"] = true;
    // Layer keys pair a scene ID with the same flag. The across-scene row uses 0 there, although
    // its record has ID 100.
    lanes.layers[{0, true}]["expanded_timeline"] = false;

    json::Value strict = document;
    // The deleted element causes this error, not the timeline that is gone, as the last part of
    // the test shows.
    EXPECT_EQ(apply_timeline_lanes(lanes, strict, LaneCheck::Strict).error().message,
              "Timeline lane no longer exists");

    json::Value lenient = document;
    ASSERT_TRUE(apply_timeline_lanes(lanes, lenient, LaneCheck::Lenient));
    // The two rows that are gone leave no trace, and the three that still exist are written,
    // including element 7 inside its group.
    EXPECT_EQ(changed_pointers(document, lenient),
              (std::vector<std::string>{"/acrossScenes/0/expanded_timeline",
                                        "/scenes/0/children/1/children/0/expanded_keyframe",
                                        "/scenes/0/timelines/timelines/0/expanded_timeline"}));

    // timeline rows alone never fail
    TimelineLanes gone;
    // Neither scene 7 nor timeline 7 exists, yet even the strict check accepts the row and leaves
    // the document as it was.
    gone.timelines[{7, 7}]["expanded_timeline"] = true;
    json::Value copy = document;
    ASSERT_TRUE(apply_timeline_lanes(gone, copy, LaneCheck::Strict));
    EXPECT_EQ(copy, document);
}

} // namespace
} // namespace kesmo::project
