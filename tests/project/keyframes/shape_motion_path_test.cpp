// Shape outlines as motion paths, through the edit driver.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/keyframes/shape_motion_path.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// Builds a respProps list with two entries, the base layout (0, 0) and the layout (1, 0), both
// with the same 100 x 100 path. Each extra is pasted directly behind the path object inside
// "values", so it must be empty or begin with a comma. The second entry carries an empty "inherit"
// list: the breakpoint claims no value as its own.
std::string layouts(std::string_view base_extra, std::string_view breakpoint_extra) {
    const std::string path =
        R"("path":{"l":0,"t":0,"w":100,"h":100,"unitX":0,"unitY":0,"unitW":0,"unitH":0})";
    return R"([{"hLayoutId":0,"vLayoutId":0,"values":{)" + path + std::string(base_extra) +
           R"(}},{"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[],)" + path +
           std::string(breakpoint_extra) + "}}]";
}

// Every key sits at (0, 0), so a position other than zero in a result was written by the
// operation. An empty list of times gives "[]".
std::string keys(std::initializer_list<int> times) {
    std::string text = "[";
    // The text holds just the opening bracket before the first key, so a size above 1 means that a
    // comma is due.
    for (int time : times)
        text += std::string(text.size() > 1 ? "," : "") + R"({"time":)" + std::to_string(time) +
                R"(,"type":26,"value":{"x":0,"y":0},"valueMinus":{"x":0,"y":0}})";
    return text + "]";
}

// Sources: an AutoShape 100 x 100 and a freeform drawn at 100 x 50 shown
// 200 x 50. Targets: a box at translate (5, 7) without a motion path; one
// whose path has five keys and starts at (10, 10); one keyed on left; one
// with four keys.
std::string manifest(bool responsive) {
    // Five keys share a single segment with its transition off, and the path has one point at (10,
    // 10). That point is where a new outline has to start, since this box has no translate.
    const std::string five = R"({"type":6,"unit":"","keyValues":)" +
                             keys({0, 1000, 2000, 3000, 4000}) +
                             R"(,"keyframeSegments":[{"easingCurve":0,"has_transition":false}],
        "motionPath":{"pathW":0,"pathH":0,"points":[{"x":10,"y":10,"time":0}]}})";
    // No segments and no points: the outline has no earlier start to take over and begins at (0,
    // 0).
    const std::string four = R"({"type":6,"unit":"","keyValues":)" + keys({0, 100, 200, 300}) +
                             R"(,"keyframeSegments":[],"motionPath":{"points":[]}})";
    // The breakpoint is stored as current in both modes. Both layouts list the animations of 1004,
    // 1005 and 1006 in this order, and the tests address them by index, so an animation added for
    // 1003 lands at index 3. In layout (1, 0), 1004 and 1006 have "inherit":[6] without keyframes:
    // the layout owns its path although it is empty, which keeps changes of the base path out of
    // it.
    return R"({"document":{"docVersion":4,"width":800,"height":600,
  "layoutBreakpoints":{"responsiveMode":)" +
           std::string(responsive ? "true" : "false") +
           R"(,"hCurrentId":1,"vCurrentId":0,"nextId":2,"h":[[1,768]],"v":[]},
  "resources":[],
  "scenes":[{"id":1,"name":"Intro","nextChildId":1010,"children":[
    {"id":1001,"type":9,"name":"Square","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{
      "path":{"l":0,"t":0,"w":100,"h":100,"unitX":0,"unitY":0,"unitW":0,"unitH":0}}}]},
    {"id":1002,"type":11,"name":"Line","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{
      "path":{"l":0,"t":0,"w":200,"h":50,"unitX":0,"unitY":0,"unitW":0,"unitH":0},
      "bzpath":{"pathW":100,"pathH":50,"points":[{"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0,"startpoint":true},
                                                 {"x":100,"y":50,"x1":100,"y1":50,"x2":100,"y2":50}]}}}]},
    {"id":1003,"type":5,"name":"Fresh","respProps":)" +
           layouts(R"(,"transform":{"translateX":5,"translateY":7})",
                   R"(,"transform":{"translateX":50,"translateY":70})") +
           R"(},
    {"id":1004,"type":5,"name":"Five","respProps":)" +
           layouts("", "") + R"(},
    {"id":1005,"type":5,"name":"Left","respProps":)" +
           layouts("", "") + R"(},
    {"id":1006,"type":5,"name":"Four","respProps":)" +
           layouts("", "") + R"(}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":1000,"respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":1004,"inherit":[],"keyframes":[)" +
           five + R"(]},
        {"element_id":1005,"inherit":[],"keyframes":[{"type":0,"keyValues":[{"time":0}]}]},
        {"element_id":1006,"inherit":[],"keyframes":[)" +
           four + R"(]}]},
      {"hLayoutId":1,"vLayoutId":0,"animations":[
        {"element_id":1004,"inherit":[6],"keyframes":[]},
        {"element_id":1005,"inherit":[],"keyframes":[{"type":2,"keyValues":[{"time":0}]}]},
        {"element_id":1006,"inherit":[6],"keyframes":[]}]}]}]}}],
  "acrossScenes":[]},"locations":{}})";
}

// A function that returns a value cannot use the fatal assertions, so a parse failure is recorded
// here and an empty Project lets the caller run on to its own checks.
Project open(bool responsive = false) {
    auto project = parse_manifest(manifest(responsive));
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project();
}

// Eight points on a straight line, from x = 0 to x = 70 in steps of 10, without handles that bend
// it. The stated size has to equal the 100 x 100 of source 1001; another width makes an outline
// that no longer fits its layout.
std::string square_paths(int width = 100) {
    return R"([{"points":[{"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0,"startpoint":true},
                          {"x":10,"y":0,"x1":10,"y1":0,"x2":10,"y2":0},
                          {"x":20,"y":0,"x1":20,"y1":0,"x2":20,"y2":0},
                          {"x":30,"y":0,"x1":30,"y1":0,"x2":30,"y2":0},
                          {"x":40,"y":0,"x1":40,"y1":0,"x2":40,"y2":0},
                          {"x":50,"y":0,"x1":50,"y1":0,"x2":50,"y2":0},
                          {"x":60,"y":0,"x1":60,"y1":0,"x2":60,"y2":0},
                          {"x":70,"y":0,"x1":70,"y1":0,"x2":70,"y2":0}],
                "path_width":)" +
           std::to_string(width) + R"(,"path_height":100}])";
}

// Runs the operation on scene 1 with a source in layer 0. The fixed numbers show up in the
// results: keys made for an element without a path lie at 2000 and 5000, and their segment gets
// easing 5.
OperationRun run_path(Project& project, std::int64_t source,
                      const std::vector<ElementReference>& selection, std::string_view paths,
                      std::int64_t timeline = 1) {
    // Parsed outside the lambdas, which capture it by reference, so that it lives until the whole
    // run is over.
    const json::Value value = parse(paths);
    return testing::run_operation(project, [&] {
        return apply_manifest_edit(project, [&](json::Value& document) {
            return motion_path_from_shape(
                document,
                ShapeMotionPath{1, {source, 0}, value, timeline, selection, 2000, 5000, 5});
        });
    });
}

constexpr std::string_view anims = "/scenes/0/timelines/timelines/0/respAnims/";

// Looks into the document after the edit. The reference points into the run, so the run must
// outlive it. A pointer that leads nowhere yields the string "missing", which turns a wrong path
// into a failed comparison instead of a null dereference.
const json::Value& at(const OperationRun& run, const std::string& pointer) {
    static const json::Value missing("missing");
    const json::Value* value = run.document_after.at_pointer(pointer);
    return value != nullptr ? *value : missing;
}

// The times of a path's points, "-" where a point has none.
std::string point_times(const json::Value& points) {
    std::string text;
    for (const json::Value& point : points.as_array()) {
        const json::Value* time = point.find("time");
        text += (text.empty() ? "" : " ") + (time ? text_of(*time) : std::string("-"));
    }
    return text;
}

// Covers three starting situations in one run, with the mode off so that both layouts are in
// reach: no path yet (1003), an existing path (1004) and an animation with keys of another type
// (1005), which stays as it is in both layouts.
TEST(ShapeMotionPath, OutlinesBecomePathsFromWhereEachElementStands) {
    Project project = open();
    const OperationRun run =
        run_path(project, 1001, {{1003, 0}, {1004, 0}, {1005, 0}}, square_paths());
    // New animations lengthen both lists; the animations already there
    // that take no path stay as they were.
    expect_changes_below(run,
                         {std::string(anims) + "0/animations", std::string(anims) + "1/animations",
                          "/scenes/0/timelines/timelines/0/duration"});
    // The check above accepts changes anywhere inside the two lists, so the entries that must stay
    // equal are compared one by one: 1005 in the base layout, and 1004 and 1005 in layout (1, 0).
    for (const char* unchanged : {"0/animations/1", "1/animations/0", "1/animations/1"}) {
        SCOPED_TRACE(unchanged);
        EXPECT_EQ(at(run, std::string(anims) + unchanged),
                  *run.document_before.at_pointer(std::string(anims) + unchanged));
    }

    // A box without a path gets two keys at its translate, the session's
    // easing and the outline starting there.
    const std::string fresh = std::string(anims) + "0/animations/3/keyframes/0";
    // The outline runs from x = 0 to x = 70. Moved to the translate (5, 7), it ends at 5 + 70 = 75
    // with y still 7. The two keys take these end points as value and valueMinus alike.
    EXPECT_EQ(
        text_of(at(run, fresh + "/keyValues")),
        compact(
            R"([{"time":2000,"type":26,"value":{"x":5.0,"y":7.0},"valueMinus":{"x":5.0,"y":7.0}},
                          {"time":5000,"type":26,"value":{"x":75.0,"y":7.0},"valueMinus":{"x":75.0,"y":7.0}}])"));
    EXPECT_EQ(text_of(at(run, fresh + "/keyframeSegments")),
              compact(R"([{"easingCurve":5,"hasTransition":true}])"));
    EXPECT_EQ(text_of(at(run, fresh + "/motionPath/points/0")),
              compact(R"({"closepath":false,"startpoint":true,"time":2000,"x":5.0,"x1":5.0,
                          "x2":5.0,"y":7.0,"y1":7.0,"y2":7.0})"));
    // The breakpoint layout does not own a path: it starts from the base's.
    EXPECT_EQ(at(run, std::string(anims) + "1/animations/3/keyframes/0/motionPath"),
              at(run, fresh + "/motionPath"));

    // Five keys on eight points: points 1 to 3 and the last carry times.
    const std::string five = std::string(anims) + "0/animations/0/keyframes/0";
    // The keys claim points from the front, one each, until the last key, which goes to the last
    // point so that the element arrives at the end of the outline on time. Points 4 to 6 are left
    // to shape the route without a time.
    EXPECT_EQ(point_times(at(run, five + "/motionPath/points")), "0 1000 2000 3000 - - - 4000");
    // The existing path starts at (10, 10), so the last point lies at 10 + 70 = 80.
    EXPECT_EQ(text_of(at(run, five + "/keyValues/4/value")), compact(R"({"x":80.0,"y":10.0})"));
    // Key 1 belongs to point 1, at 10 + 10 = 20; valueMinus has to follow the value.
    EXPECT_EQ(text_of(at(run, five + "/keyValues/1/valueMinus")),
              compact(R"({"x":20.0,"y":10.0})"));
    // The segment was there before with its transition off. It is switched on under the member
    // name it already had.
    EXPECT_EQ(text_of(at(run, five + "/keyframeSegments/0/has_transition")), "true");
    // The duration grows to the new content, and never shrinks to it.
    EXPECT_EQ(text_of(at(run, "/scenes/0/timelines/timelines/0/duration")), "5000");
    std::string longer = manifest(false);
    // The search text is exactly 15 characters long, so the replacement swaps the member whole and
    // leaves the comma behind it in place.
    longer.replace(longer.find(R"("duration":1000)"), 15, R"("duration":90000)");
    auto long_project = parse_manifest(longer);
    ASSERT_TRUE(long_project) << long_project.error().message;
    const OperationRun kept = run_path(*long_project, 1001, {{1003, 0}}, square_paths());
    ASSERT_TRUE(kept.result) << kept.result.error().message;
    EXPECT_EQ(text_of(at(kept, "/scenes/0/timelines/timelines/0/duration")), "90000");
}

// Here the outline has two points and the target four keys, the reverse of the case above with
// more points than keys.
TEST(ShapeMotionPath, FreeformSourcesScaleAndShortOutlinesTakeTheRemainingKeys) {
    Project project = open();
    // With null in place of the outlines, the points come from the "bzpath" stored in freeform
    // 1002.
    const OperationRun run = run_path(project, 1002, {{1006, 0}}, "null");
    // Only the base layout: the breakpoint layout owns its (empty) path.
    expect_changes_below(run, {std::string(anims) + "0/animations/2/keyframes/0",
                               "/scenes/0/timelines/timelines/0/duration"});
    const json::Value& points =
        at(run, std::string(anims) + "0/animations/2/keyframes/0/motionPath/points");
    // Two points cannot carry four times, so the path grows to four points, one for each key, and
    // no key is lost.
    EXPECT_EQ(point_times(points), "0 100 200 300");
    // Drawn 100 wide, shown 200 wide: (100, 50) becomes (200, 50).
    EXPECT_EQ(text_of(points.as_array()[1]),
              compact(R"({"closepath":false,"startpoint":false,"time":100,"x":200.0,"x1":200.0,
                          "x2":200.0,"y":50.0,"y1":50.0,"y2":50.0})"));
    // The added points repeat the end of the outline: the element reaches (200, 50) at 100 and
    // rests there until 300.
    EXPECT_EQ(text_of(points.as_array()[3]),
              compact(R"({"closepath":false,"startpoint":false,"time":300,"x":200.0,"x1":200.0,
                          "x2":200.0,"y":50.0,"y1":50.0,"y2":50.0})"));
}

// The stored layout (1, 0) counts as current once the mode is on, so the base animations must come
// out untouched.
TEST(ShapeMotionPath, ResponsiveModeGivesTheCurrentLayoutItsOwnPath) {
    Project project = open(true);
    const OperationRun run = run_path(project, 1001, {{1003, 0}, {1005, 0}}, square_paths());
    expect_changes_below(
        run, {std::string(anims) + "1/animations", "/scenes/0/timelines/timelines/0/duration"});
    // 1005 is selected too, but its animation in this layout has keys of type 2 and is left alone,
    // just as in the base layout.
    EXPECT_EQ(at(run, std::string(anims) + "1/animations/1"),
              *run.document_before.at_pointer(std::string(anims) + "1/animations/1"));
    // 6 is the type of the motion path record, and listing it marks the path as the layout's own.
    // Without it the new path would count as taken from the base layout, which has none for this
    // element.
    EXPECT_EQ(text_of(at(run, std::string(anims) + "1/animations/3/inherit")), "[6]");
    // Its own translate: there is no base path to start from.
    EXPECT_EQ(text_of(at(run, std::string(anims) + "1/animations/3/keyframes/0/keyValues/0/value")),
              compact(R"({"x":50.0,"y":70.0})"));
}

// Each row is a request that has to fail with one particular message, so the order of the checks
// inside the operation matters as soon as a row breaks more than one rule.
TEST(ShapeMotionPath, Refusals) {
    const struct {
        const char* name;
        std::int64_t source;
        // The second number of a reference is the layer: 0 is the scene, 1 the across layer, which
        // is empty in this manifest, and 2 does not exist.
        std::vector<ElementReference> selection;
        // The first row strips the outer brackets from two copies of the outline list and joins
        // them into one list of two, while source 1001 has a single layout entry.
        std::string paths;
        std::int64_t timeline;
        const char* message;
    } rows[] = {
        {"two outlines for one layout",
         1001,
         {{1003, 0}},
         "[" + square_paths().substr(1, square_paths().size() - 2) + "," +
             square_paths().substr(1, square_paths().size() - 2) + "]",
         1,
         "The shape layouts changed"},
        {"drawn at another size",
         1001,
         {{1003, 0}},
         square_paths(90),
         1,
         "The shape layouts changed"},
        {"source not a shape", 1003, {{1004, 0}}, "[]", 1, "Choose a freeform or AutoShape"},
        {"unknown timeline", 1001, {{1003, 0}}, square_paths(), 9, "Unknown timeline"},
        {"unknown layer", 1001, {{1003, 2}}, square_paths(), 1, "Unknown scene layer"},
        {"no across layer", 1001, {{1003, 1}}, square_paths(), 1, "No across layer"},
        {"unknown element", 1001, {{4242, 0}}, square_paths(), 1, "Unknown element"},
        {"a point without y",
         1001,
         {{1003, 0}},
         R"([{"points":[{"x":0},{"x":1,"y":1}],
          "path_width":100,"path_height":100}])",
         1,
         "Invalid shape path"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new project for each row keeps the rows independent of their order.
        Project project = open();
        expect_refusal(run_path(project, row.source, row.selection, row.paths, row.timeline),
                       row.message);
    }
}

// Checks the helpers directly, with a width scale of 2, a height scale of 1 and a turn of 90
// degrees.
TEST(ShapeMotionPath, PointsAreScaledTurnedAndClosedExplicitly) {
    const auto points = transform_shape_points(
        parse(R"([{"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0,"startpoint":true,"time":5},
                  {"x":10,"y":0,"x1":10,"y1":0,"x2":10,"y2":0},
                  {"x":10,"y":10,"x1":10,"y1":10,"x2":10,"y2":10,"closepath":true}])"),
        2, 1, 90);
    ASSERT_TRUE(points) << points.error().message;
    // Three points go in and four come out, because the closing mark on the last one is replaced
    // by a real point.
    ASSERT_EQ(points->size(), 4u);
    // (10, 0) scaled to (20, 0) and turned a quarter to (0, 20).
    EXPECT_NEAR(*(*points)[1].find("x")->as_double(), 0, 1e-12);
    EXPECT_NEAR(*(*points)[1].find("y")->as_double(), 20, 1e-12);
    // The closing point opens, a copy of the start ends the path; other
    // members are dropped.
    EXPECT_EQ(text_of(*(*points)[2].find("closepath")), "false");
    // The copy has the position of the start, but neither its startpoint mark nor its time of 5.
    EXPECT_EQ(text_of((*points)[3]), compact(R"({"closepath":false,"startpoint":false,"x":0.0,
        "x1":0.0,"x2":0.0,"y":0.0,"y1":0.0,"y2":0.0})"));

    // A coordinate given as a string is refused rather than converted.
    const auto broken = transform_shape_points(parse(R"([{"x":0,"y":"0"}])"), 1, 1, 0);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message, "Invalid shape path");
    // One negative time spoils the whole list, even behind a valid one.
    const auto times = key_times(parse(R"([{"time":0},{"time":-1}])"));
    ASSERT_FALSE(times);
    EXPECT_EQ(times.error().message, "Invalid keyframe time");
}

} // namespace
} // namespace kesmo::project
