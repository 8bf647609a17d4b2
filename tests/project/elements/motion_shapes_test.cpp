// Motion paths in stage pixels, and freeforms inserted from them.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/elements/motion_shapes.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// Builds a 40 x 60 box whose l and t are measured from the given corner. Corner 0 is the top left;
// corner 2 is the bottom right, where l and t are distances from the stage's right and bottom
// edges.
std::string box(int l, int t, int corner = 0) {
    return R"({"l":)" + std::to_string(l) + R"(,"t":)" + std::to_string(t) +
           R"(,"w":40,"h":60,"unitX":0,"unitY":0,"unitW":0,"unitH":0,"coordinateType":)" +
           std::to_string(corner) + "}";
}

// Places the handles one pixel to the left (x1) and right (x2) of the point, so that a reversed
// path shows in the output as exchanged handles. The extra text is further JSON members without a
// leading comma, which is added here.
std::string point(int x, int y, std::string_view extra = "") {
    const std::string xs = std::to_string(x);
    const std::string ys = std::to_string(y);
    return R"({"x":)" + xs + R"(,"y":)" + ys + R"(,"x1":)" + std::to_string(x - 1) + R"(,"y1":)" +
           ys + R"(,"x2":)" + std::to_string(x + 1) + R"(,"y2":)" + ys +
           (extra.empty() ? "" : ",") + std::string(extra) + "}";
}

std::string track(std::string_view keys, std::string_view points) {
    return R"({"type":6,"keyValues":)" + std::string(keys) + R"(,"motionPath":{"points":)" +
           std::string(points) + "}}";
}

// Two keys at different times are what gives an element a listed path; the single key of 1003 and
// the equal times of 1004 give none.
constexpr std::string_view two_keys = R"([{"time":0},{"time":1000}])";

// A 600 x 400 stage with boxes at (100, 50): a plain motion path, one whose
// last subpath starts on its fourth, timed anchor, one with a single key,
// one whose keys share a time, a bottom-right pinned box, and a box of the
// across layer at (0, 0).
std::string manifest() {
    // The last start with a time is at index 3, so points 0 to 3 get reversed while point 4, which
    // closes the path, keeps its place.
    const std::string reversed = "[" + point(0, 0, R"("startpoint":true,"time":0)") + "," +
                                 point(1, 0) + "," + point(2, 0) + "," +
                                 point(3, 0, R"("startpoint":true,"time":1000)") + "," +
                                 point(4, 0, R"("closepath":true)") + "]";
    // Each call builds a new string, so a test can edit its copy before parsing. Unlike the
    // scene's boxes, the one of across element 2001 sits directly in its path member, not in
    // respProps.
    return R"({"document":{"docVersion":4,"width":600,"height":400,
  "layoutBreakpoints":{"responsiveMode":false,"hCurrentId":0,"vCurrentId":0,"nextId":1,"h":[],"v":[]},
  "resources":[],
  "scenes":[{"id":1,"name":"Intro","nextChildId":1010,
    "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":1,"h":1,"unitX":1,"unitY":1,"unitW":1,"unitH":1}}}],
    "children":[
      {"id":1001,"type":5,"name":"A","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box(100, 50) + R"(}}]},
      {"id":1002,"type":5,"name":"B","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box(100, 50) + R"(}}]},
      {"id":1003,"type":5,"name":"C","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box(100, 50) + R"(}}]},
      {"id":1004,"type":5,"name":"D","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box(100, 50) + R"(}}]},
      {"id":1005,"type":5,"name":"E","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box(10, 20, 2) + R"(}}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":1001,"keyframes":[)" +
           track(two_keys, "[" + point(10, 20, R"("startpoint":true,"time":0)") + "," +
                               point(30, 20, R"("time":1000)") + "]") +
           R"(]},
        {"element_id":1002,"keyframes":[)" +
           track(two_keys, reversed) + R"(]},
        {"element_id":1003,"keyframes":[)" +
           track(R"([{"time":0}])", "[" + point(0, 0) + "," + point(1, 1) + "]") + R"(]},
        {"element_id":1004,"keyframes":[)" +
           track(R"([{"time":500},{"time":500}])", "[" + point(0, 0) + "," + point(1, 1) + "]") +
           R"(]},
        {"element_id":1005,"keyframes":[)" +
           track(two_keys, "[" + point(0, 0) + "," + point(1, 1) + "]") + R"(]},
        {"element_id":[2001],"keyframes":[)" +
           track(two_keys, "[" + point(0, 0) + "," + point(5, 5) + "]") + R"(]}]}]}]}}],
  "acrossScenes":[{"id":1,"type":8,"name":"Across","nextChildId":2002,"children":[
    {"id":2001,"type":5,"name":"Over","path":)" +
           box(0, 0) + R"(}]}]},"locations":{}})";
}

Project open() {
    auto project = parse_manifest(manifest());
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project();
}

using Selection = std::vector<ElementReference>;

// Returns the paths as JSON text or else the error message, so one string comparison serves both
// outcomes. Scene 1 and timeline 1 are fixed; the second number of a reference is the layer, 0 for
// the scene and 1 for across.
std::string listed(const Project& project, const Selection& selection) {
    auto paths = list_motion_shape_paths(project, 1, 1, selection);
    return paths ? text_of(*paths) : paths.error().message;
}

TEST(MotionShapes, AnchorsFollowPinsAndOrigins) {
    const json::Value manifest_value = parse(manifest());
    ASSERT_NE(manifest_value.at_pointer("/document/scenes/0"), nullptr);
    const json::Value& scene = *manifest_value.at_pointer("/document/scenes/0");
    // A box at (100, 50), 40 x 60, turns about its centre.
    auto anchor = element_anchor(scene, 1001, {}, {600, 400}, {});
    ASSERT_TRUE(anchor);
    // The centre is the corner plus half the size: 100 + 40 / 2 = 120 and 50 + 60 / 2 = 80.
    EXPECT_EQ(anchor->x, 120);
    EXPECT_EQ(anchor->y, 80);
    // Pinned bottom right with l 10, t 20: the box is at (550, 320).
    anchor = element_anchor(scene, 1005, {}, {600, 400}, {});
    ASSERT_TRUE(anchor);
    // The left edge is 600 - 10 - 40 = 550 and the top 400 - 20 - 60 = 320; adding half the size
    // gives 570 and 350.
    EXPECT_EQ(anchor->x, 570);
    EXPECT_EQ(anchor->y, 350);
    // An id that no element has gives an empty result here, with no message.
    EXPECT_FALSE(element_anchor(scene, 4242, {}, {600, 400}, {}));
}

// A stage point is the element's anchor plus the stored point: (120, 80) + (10, 20) = (130, 100).
// Each point is written as x, y, x1, y1, x2, y2, followed by 1 if it starts a subpath, 2 if it
// closes one, and nothing otherwise. When a stretch is reversed, the start flags travel with their
// points, so 1002 still has them on 123 and 120.
TEST(MotionShapes, PathsComeInStagePixelsForElementsThatMove) {
    const Project project = open();
    // A point (10, 20) of the box at (100, 50) lands at (130, 100).
    EXPECT_EQ(listed(project, {{1001, 0}}), compact("[[[130.0,100.0,129.0,100.0,131.0,100.0,1],"
                                                    "[150.0,100.0,149.0,100.0,151.0,100.0]]]"));
    // One key, or keys at one time: no entry, so the list can be shorter
    // than the selection.
    EXPECT_EQ(listed(project, {{1003, 0}, {1004, 0}, {2001, 1}}),
              compact("[[[20.0,30.0,19.0,30.0,21.0,30.0],[25.0,35.0,24.0,35.0,26.0,35.0]]]"));
    // The stretch up to the last timed subpath start runs backwards, its
    // handles exchanged; the point after it stays.
    EXPECT_EQ(listed(project, {{1002, 0}}), compact("[[[123.0,80.0,124.0,80.0,122.0,80.0,1],"
                                                    "[122.0,80.0,123.0,80.0,121.0,80.0],"
                                                    "[121.0,80.0,122.0,80.0,120.0,80.0],"
                                                    "[120.0,80.0,121.0,80.0,119.0,80.0,1],"
                                                    "[124.0,80.0,123.0,80.0,125.0,80.0,2]]]"));
    EXPECT_EQ(listed(project, {{1001, 2}}), "Unknown scene layer");
    // The selection is empty here and in the next line, so the scene and the timeline are checked
    // even when there is no element to look up.
    EXPECT_EQ(list_motion_shape_paths(project, 9, 1, {}).error().message, "Unknown scene");
    EXPECT_EQ(list_motion_shape_paths(project, 1, 9, {}).error().message, "Unknown timeline");
}

TEST(MotionShapes, BadPointsAndMissingSources) {
    // Both edits leave valid JSON that still parses, so the errors appear only when the paths are
    // listed. The lengths given to replace, 17 and 8, are those of the searched texts and must
    // change with them.
    std::string text = manifest();
    // A motion path for an element that is not there, and a point without y2.
    text.replace(text.find(R"("element_id":1005)"), 17, R"("element_id":1999)");
    auto project = parse_manifest(text);
    ASSERT_TRUE(project) << project.error().message;
    EXPECT_EQ(listed(*project, {{1999, 0}}), "Missing motion source");
    // Starts again from the unedited text, so that the missing y2 is the only fault. The first
    // match lies in the first point of element 1001.
    text = manifest();
    text.replace(text.find(R"(,"y2":20)"), 8, "");
    project = parse_manifest(text);
    ASSERT_TRUE(project) << project.error().message;
    EXPECT_EQ(listed(*project, {{1001, 0}}), "Invalid motion point");
}

// Parses the shapes and inserts them on timeline 1 of scene 1. The ids are filled only on success,
// so a caller can tell from an empty list that nothing was created. The parsed value is a local
// that outlives the operation using it.
OperationRun create(Project& project, const Selection& selection, std::string_view shapes,
                    std::vector<std::int64_t>& ids) {
    const json::Value value = parse(shapes);
    return testing::run_operation(
        project,
        [&]() -> Result<EditOutcome<std::vector<std::int64_t>>> {
            auto outcome = create_motion_shapes(project, MotionShapes{1, 1, selection, value});
            if (outcome)
                ids = outcome->result;
            return outcome;
        },
        "Insert Freeform");
}

// The path's points are relative to the shape's own corner: they run from (0, 0) to (20, 10)
// inside a 20 x 10 box placed at (130, 100).
constexpr std::string_view shape =
    R"({"x":130,"y":100,"width":20,"height":10,
        "path":{"points":[{"x":0,"y":0},{"x":20,"y":10}],"path_width":20,"path_height":10}})";

// The new ids are taken from the scene's nextChildId, 1010, and count up, one for each shape. That
// is why the counter changes along with the children.
TEST(MotionShapes, OneFreeformPerPath) {
    Project project = open();
    std::vector<std::int64_t> ids;
    const std::string two = "[" + std::string(shape) + "," + std::string(shape) + "]";
    const OperationRun run = create(project, {{1001, 0}, {1002, 0}}, two, ids);
    expect_changes_below(run, {"/scenes/0/children", "/scenes/0/nextChildId"});
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1010, 1011}));
    EXPECT_EQ(project.undo_list.back().label, "Insert Freeform");
    const json::Value& scene = *run.document_after.at_pointer("/scenes/0");
    for (std::int64_t id : ids) {
        SCOPED_TRACE(id);
        const json::Value* made = find_element_by_id(scene, id);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(text_of(*made->find("type")), "11");
        // The shape's x becomes the left edge of the element's box, while the points keep their
        // own coordinates: the second still has x 20, not 150.
        EXPECT_EQ(text_of(*made->at_pointer("/respProps/0/values/path/l")), "130");
        EXPECT_EQ(text_of(*made->at_pointer("/respProps/0/values/bzpath/points/1/x")), "20");
    }
}

// The number of shapes must equal the number of paths found, not of elements selected. Element
// 1003 has no path, so an empty list matches in number and is still refused. The last row passes
// the count, one for one, and fails on the shape itself.
TEST(MotionShapes, ShapesMustMatchThePaths) {
    const struct {
        const char* name;
        Selection selection;
        std::string shapes;
        const char* message;
    } rows[] = {
        {"two shapes for three paths",
         {{1001, 0}, {1002, 0}, {1005, 0}},
         "[" + std::string(shape) + "," + std::string(shape) + "]",
         "The motion paths changed"},
        {"none for none", {{1003, 0}}, "[]", "The motion paths changed"},
        {"not a list", {{1001, 0}}, "{}", "The motion paths changed"},
        {"a shape without a path",
         {{1001, 0}},
         R"([{"x":1,"y":1,"width":2,"height":2}])",
         "A path needs at least two points"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Project project = open();
        std::vector<std::int64_t> ids;
        expect_refusal(create(project, row.selection, row.shapes, ids), row.message);
        EXPECT_TRUE(ids.empty());
    }
}

} // namespace
} // namespace kesmo::project
