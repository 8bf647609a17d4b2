// Path keys at the playhead through the edit driver.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/keyframes/path_keys.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// A freeform in the base layout, a breakpoint layout and a layout whose
// shape takes no path; a rectangle; a locked freeform.
std::string manifest(bool responsive, int current_h, std::string_view breakpoint_inherit = "[]") {
    // The box is 40 by 40, the same size as the outline that the samples carry.
    const std::string box =
        R"({"l":0,"t":0,"w":40,"h":40,"unitX":0,"unitY":0,"unitW":0,"unitH":0})";
    // The timeline starts with an entry for (1, 0) only, whose animation for 1001 has no tracks
    // yet. A path key in the base layout therefore needs a new entry, while one in (1, 0) uses the
    // animation that is there. The last parameter becomes that animation's inherit list.
    return R"({"document":{"docVersion":4,"width":800,"height":600,
  "layoutBreakpoints":{"responsiveMode":)" +
           std::string(responsive ? "true" : "false") + R"(,"hCurrentId":)" +
           std::to_string(current_h) + R"(,"vCurrentId":0,"nextId":3,"h":[[1,768],[2,480]],"v":[]},
  "resources":[],
  "scenes":[{"id":1,"name":"Intro","nextChildId":1004,
    "children":[
      {"id":1001,"type":11,"name":"Free","respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box + R"(}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[],"path":)" +
           box + R"(}},
        {"hLayoutId":2,"vLayoutId":0,"values":{"autoshapeType":590,"path":)" +
           box + R"(}}]},
      {"id":1002,"type":5,"name":"Rect","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box + R"(}}]},
      {"id":1003,"type":11,"name":"Locked","isLocked":true,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box + R"(}}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":5000,"respAnims":[
      {"hLayoutId":1,"vLayoutId":0,"animations":[{"element_id":1001,"inherit":)" +
           std::string(breakpoint_inherit) +
           R"(,"auto_orient":false,"auto_morph":true,"keyframes":[],"preset_anims":[]}]}]}]}}],
  "acrossScenes":[]},"locations":{}})";
}

// This is a bare object, which the sample helper wraps together with an element id and a layer.
constexpr std::string_view outline =
    R"({"points":[{"x":0,"y":0},{"x":40,"y":0},{"x":40,"y":40}],"path_width":40,"path_height":40})";

OperationRun run_keys(Project& project, std::string_view samples_text, std::int64_t time = 2000,
                      LayoutPair layout = {}) {
    const json::Value samples = parse(samples_text);
    // The state before the edit has to be captured here, ahead of the call, or the checks would
    // compare the result with itself.
    OperationRun run{
        json::Value(), testing::manifest_text(project), {}, testing::document_of(project), {}, 0};
    const std::size_t steps = project.undo_list.size();
    // The two ones match the ids of the scene and the timeline in the manifest.
    auto outcome = add_keyframe_at_playhead(project, {1, 1, time, layout, samples});
    if (!outcome) {
        // Nothing is committed after a refusal, but the state is still captured below so that a
        // check can show it did not change.
        run.result = fail(outcome.error());
    } else {
        run.result = json::Value::integer(outcome->result);
        // The outcome only takes its place in the undo list through this commit, so it has to come
        // before the second capture and the step count.
        commit_undoable(project, *outcome, undo_record({}, "Add Keyframe"));
    }
    run.text_after = testing::manifest_text(project);
    run.document_after = testing::document_of(project);
    run.undo_steps = project.undo_list.size() - steps;
    return run;
}

// The function returns a value, so it cannot use ASSERT_TRUE, which needs a void return. A
// manifest that fails to parse is reported and the test goes on with an empty project.
Project open(bool responsive, int current_h, std::string_view inherit = "[]") {
    auto project = parse_manifest(manifest(responsive, current_h, inherit));
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project();
}

// A sample is an array of id, layer and outline, so 1001 gives [1001,0,{...}]. The caller adds the
// outer brackets of the list.
std::string sample(int id, int layer = 0) {
    return "[" + std::to_string(id) + "," + std::to_string(layer) + "," + std::string(outline) +
           "]";
}

constexpr std::string_view anims = "/scenes/0/timelines/timelines/0/respAnims";

// Finds the first track of type 60 in the given layout, whichever element it belongs to. The
// result points into the run, so assigning a new run to the same variable invalidates it.
const json::Value* path_track(const OperationRun& run, LayoutPair layout) {
    const json::Value* entries = run.document_after.at_pointer(anims);
    // The list is dereferenced without a check, so the document must have respAnims at this path.
    for (const json::Value& entry : entries->as_array())
        if (layout_ids(entry) == layout)
            for (const json::Value& animation : entry.find("animations")->as_array())
                for (const json::Value& track : animation.find("keyframes")->as_array())
                    if (track.find("type")->as_integer() == 60)
                        return &track;
    // Null covers both a layout without an entry and an entry without a path track.
    return nullptr;
}

TEST(PathKeysAtPlayhead, ResponsiveModeKeysOnlyTheCurrentLayoutAndListsTheSlotOnce) {
    Project project = open(true, 1);
    // The layout passed in has to be the project's current one, (1, 0) here, or the call is
    // refused.
    auto run = run_keys(project, "[" + sample(1001) + "]", 2000, {1, 0});
    // Besides the animation, keying also touches expanded_keyframe on the element itself.
    expect_changes_below(
        run, {std::string(anims) + "/0/animations/0", "/scenes/0/children/0/expanded_keyframe"});
    EXPECT_EQ(run.result->as_integer(), 1);
    ASSERT_NE(path_track(run, {1, 0}), nullptr);
    EXPECT_EQ(path_track(run, {1, 0})->at_pointer("/keyValues/0/time")->as_integer(), 2000);
    EXPECT_EQ(
        text_of(*run.document_after.at_pointer(std::string(anims) + "/0/animations/0/inherit")),
        "[60]");
    // The duration already covers the key.
    EXPECT_EQ(
        run.document_after.at_pointer("/scenes/0/timelines/timelines/0/duration")->as_integer(),
        5000);

    // The key at 2000 is already there, so this call adds to an existing track and must not list
    // 60 a second time.
    run = run_keys(project, "[" + sample(1001) + "]", 3000, {1, 0});
    EXPECT_EQ(
        text_of(*run.document_after.at_pointer(std::string(anims) + "/0/animations/0/inherit")),
        "[60]");
    // A second key at the same time adds nothing.
    expect_changes_below(run_keys(project, "[" + sample(1001) + "]", 3000, {1, 0}), {});
}

TEST(PathKeysAtPlayhead, WithoutResponsiveModeEveryFollowingLayoutIsKeyed) {
    // The playhead is at 7000, past the duration of 5000, so this run also has to extend the
    // timeline.
    Project project = open(false, 0);
    auto run = run_keys(project, "[" + sample(1001) + "]", 7000);
    ASSERT_TRUE(run.result) << run.result.error().message;
    EXPECT_NE(path_track(run, {0, 0}), nullptr);
    EXPECT_NE(path_track(run, {1, 0}), nullptr);
    EXPECT_EQ(path_track(run, {2, 0}), nullptr); // a shape that takes no path
    EXPECT_EQ(
        run.document_after.at_pointer("/scenes/0/timelines/timelines/0/duration")->as_integer(),
        7000);
    // The base layout's animation keeps its inherit list.
    EXPECT_EQ(
        text_of(*run.document_after.at_pointer(std::string(anims) + "/0/animations/0/inherit")),
        "[]");

    // A layout whose animation owns its path is left to itself.
    Project owning = open(false, 0, "[60]");
    run = run_keys(owning, "[" + sample(1001) + "]", 7000);
    ASSERT_TRUE(run.result) << run.result.error().message;
    // The entry for (1, 0) exists, but its inherit list holds 60 from the start, so the base edit
    // must not add a track to it.
    EXPECT_EQ(path_track(run, {1, 0}), nullptr);
}

TEST(PathKeysAtPlayhead, RefusalsAndElementsWithoutPaths) {
    Project project = open(false, 0);
    // A rectangle takes no path, which is not an error: the call leaves the manifest as it was.
    expect_changes_below(run_keys(project, "[" + sample(1002) + "]"), {});
    // A locked element and an id that does not exist get the same message.
    expect_refusal(run_keys(project, "[" + sample(1003) + "]"), "Unknown or locked element");
    expect_refusal(run_keys(project, "[" + sample(1009) + "]"), "Unknown or locked element");
    expect_refusal(run_keys(project, "[" + sample(1001, 2) + "]"), "Invalid layer");
    // Layer 1 is a valid number, unlike 2 above, but acrossScenes is empty in this manifest.
    expect_refusal(run_keys(project, "[" + sample(1001, 1) + "]"), "No across layer");
    expect_refusal(run_keys(project, "[" + sample(1001) + "]", 1000000000),
                   "Time outside the timeline range");
    // The project is in layout (0, 0), so a sample taken for (1, 0) no longer fits it.
    expect_refusal(run_keys(project, "[" + sample(1001) + "]", 0, {1, 0}),
                   "The responsive layout changed");
    expect_refusal(run_keys(project, R"([[1001,0,{"points":[]}]])"), "Expected path points");
}

// An AutoShape 100 x 100 whose two-point outline becomes the motion path
// of a box.
constexpr std::string_view motion_manifest =
    R"({"document":{"docVersion":4,"width":800,"height":600,
  "layoutBreakpoints":{"responsiveMode":false,"hCurrentId":0,"vCurrentId":0,"nextId":1,"h":[],"v":[]},
  "resources":[],
  "scenes":[{"id":1,"name":"Intro","nextChildId":1003,"children":[
      {"id":1001,"type":9,"name":"Shape","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{
        "path":{"l":0,"t":0,"w":100,"h":100,"unitX":0,"unitY":0,"unitW":0,"unitH":0}}}]},
      {"id":1002,"type":5,"name":"Box","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{
        "path":{"l":0,"t":0,"w":10,"h":10,"unitX":0,"unitY":0,"unitW":0,"unitH":0}}}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":5000,"respAnims":[]}]}}],
  "acrossScenes":[]},"locations":{}})";

// The control points sit on their end points, which makes this a straight line along the top of
// the shape.
constexpr std::string_view line_outline =
    R"([{"points":[{"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0},{"x":100,"y":0,"x1":100,"y1":0,"x2":100,"y2":0}],
        "path_width":100,"path_height":100}])";

TEST(MotionPathAtPlayhead, KeysStartAtThePlayheadAndStayInRange) {
    const json::Value paths = parse(line_outline);
    const std::vector<ElementReference> selection{{1002, 0}};
    // The project is a parameter while the selection and the paths are shared, so the runs differ
    // only in their time.
    const auto run_at = [&](Project& project, std::int64_t time) {
        return testing::run_operation(
            project,
            [&] {
                return shape_path_keyframes_at_time(
                    project, MotionPathAtPlayhead{1, 1, time, selection, {1001, 0}, paths});
            },
            "Convert to Motion Path");
    };
    auto project = parse_manifest(std::string(motion_manifest));
    ASSERT_TRUE(project) << project.error().message;
    // An easing of 7 is set for this timeline so that the check on the segment below can tell it
    // from a default of 0.
    project->timeline_easings[{1, 1}] = 7;
    // The path's second key lies 3000 ms after the playhead, and the last valid time is 999999999.
    // Starting at 999997000 would put it at 1000000000, one past the end, although the start
    // itself is in range.
    expect_refusal(run_at(*project, 999997000), "Time outside the timeline range");
    expect_refusal(run_at(*project, -1), "Time outside the timeline range");

    // This is the latest start that fits: 999996999 + 3000 = 999999999. The refusals above left
    // the project unchanged, so it can be used again.
    const OperationRun run = run_at(*project, 999996999);
    expect_changes_below(run, {"/scenes/0/timelines/timelines/0"});
    const std::string track =
        "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes/0";
    EXPECT_EQ(text_of(*run.document_after.at_pointer(track + "/keyValues/1/time")), "999999999");
    EXPECT_EQ(text_of(*run.document_after.at_pointer(track + "/keyframeSegments/0/easingCurve")),
              "7");
    // The duration grows from 5000 to the time of the second key, not to that of the playhead.
    EXPECT_EQ(text_of(*run.document_after.at_pointer("/scenes/0/timelines/timelines/0/duration")),
              "999999999");
}

} // namespace
} // namespace kesmo::project
