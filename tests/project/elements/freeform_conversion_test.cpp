// AutoShapes converted to freeforms through the edit driver.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/elements/freeform_conversion.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// The height is fixed at 60, as it is in path(), so the tests match or miss a layout by width
// alone.
std::string box(int w) {
    return R"({"l":10,"t":10,"w":)" + std::to_string(w) +
           R"(,"h":60,"unitX":0,"unitY":0,"unitW":0,"unitH":0})";
}

// An AutoShape 120 px wide in the base layout, inherited in layout 1 and
// 100 px wide on its own in layout 2; a box whose action and a timeline
// that animate it. A second shape whose own layout has no `inherit` list,
// a locked one. An across-layer AutoShape that actions of both scenes, the
// across layer and the document name.
std::string manifest() {
    // Layout 1 has an empty `inherit` list and takes the base outline, while layout 2 lists 4 and
    // keeps its own. The conversion has to treat the two differently.
    const std::string star = R"({"id":1001,"type":9,"name":"Star","adjustments":[0.4],"respProps":[
      {"hLayoutId":0,"vLayoutId":0,"values":{"autoshapeType":12,"path":)" +
                             box(120) + R"(}},
      {"hLayoutId":1,"vLayoutId":0,"values":{"autoshapeType":12,"inherit":[],"path":)" +
                             box(120) + R"(}},
      {"hLayoutId":2,"vLayoutId":0,"values":{"autoshapeType":12,"inherit":[4],"path":)" +
                             box(100) + R"(}}]})";
    // Apart from the absent list the shape is fit to convert, with boxes 120 and 100 wide, so a
    // refusal can be put down to that list.
    const std::string odd = R"({"id":1003,"type":9,"name":"Odd","respProps":[
      {"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
                            box(120) + R"(}},
      {"hLayoutId":2,"vLayoutId":0,"values":{"path":)" +
                            box(100) + R"(}}]})";
    // References take two forms. Inside its own layer an element is named by plain id, such as
    // 1001 in the Box action or 2001 in the across layer's timeline; scenes and the document name
    // an across-layer element by a list, [2001]. The nextChildId values 1005 (first scene) and
    // 2002 (across layer) are the ids the tests expect a converted shape to get.
    return R"({"document":{"docVersion":4,"width":800,"height":600,
  "layoutBreakpoints":{"responsiveMode":false,"hCurrentId":0,"vCurrentId":0,"nextId":3,"h":[[1,768],[2,480]],"v":[]},
  "resources":[],
  "events":[{"action":3,"action_data":{"element_id":[2001]}}],
  "scenes":[
   {"id":1,"name":"Intro","nextChildId":1005,"children":[)" +
           star + R"(,
      {"id":1002,"type":5,"name":"Box","events":[{"action":3,"action_data":{"element_id":1001}},
                                                 {"action":3,"action_data":{"element_id":[2001]}}]},)" +
           odd + R"(,
      {"id":1004,"type":9,"name":"Locked","isLocked":true,"path":)" +
           box(40) + R"(}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":1001,"keyframes":[]},{"element_id":[2001],"keyframes":[]}]},
      {"hLayoutId":2,"vLayoutId":0,"animations":[{"element_id":1003,"inherit":[4],"keyframes":[]}]}]}]}},
   {"id":2,"name":"Outro","nextChildId":1000,"children":[
      {"id":1000,"type":5,"name":"Other","events":[{"action":3,"action_data":{"element_id":[2001]}}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":[2001],"keyframes":[]}]}]}]}}],
  "acrossScenes":[{"id":1,"type":8,"name":"Across","nextChildId":2002,"children":[
    {"id":2001,"type":9,"name":"Over","autoshapeType":3,"path":)" +
           box(50) + R"(,"events":[{"action":3,"action_data":{"element_id":2001}}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":2001,"keyframes":[]}]}]}]}}]},
  "locations":{}})";
}

// Each call parses afresh, so a conversion in one test or row cannot reach another. If parsing
// fails, the test is marked failed and goes on with an empty project.
Project open() {
    auto project = parse_manifest(manifest());
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project();
}

// Builds a two-point outline from (first_x, 0) to (width, 60). first_x is a marker that shows
// which of the sent paths a layout ended up with; it leaves the size alone, so path(120, 7) still
// counts as 120 wide.
std::string path(int width, int first_x = 0) {
    return R"({"points":[{"x":)" + std::to_string(first_x) + R"(,"y":0,"startpoint":true},{"x":)" +
           std::to_string(width) + R"(,"y":60}],"path_width":)" + std::to_string(width) +
           R"(,"path_height":60})";
}

// Runs one conversion through the shared edit driver. `new_id` is written only on success, so
// after a refusal the caller's start value is still there.
OperationRun convert(Project& project, std::int64_t id, LayerKind layer, std::string_view paths,
                     std::int64_t* new_id = nullptr) {
    const json::Value value = parse(paths);
    return testing::run_operation(
        project,
        [&]() -> Result<EditOutcome<std::int64_t>> {
            auto outcome = convert_to_freeform(project, FreeformConversion{1, id, layer, value});
            if (outcome && new_id != nullptr)
                *new_id = outcome->result;
            return outcome;
        },
        "Convert to Freeform");
}

TEST(FreeformConversion, LayoutsTakeTheirPathsAndReferencesFollowTheNewId) {
    Project project = open();
    std::int64_t id = 0;
    // The inherited layout draws the base outline (first x 1), whatever
    // was sent for it.
    const OperationRun run =
        convert(project, 1001, LayerKind::Main,
                "[" + path(120, 1) + "," + path(120, 7) + "," + path(100, 2) + "]", &id);
    // Besides the shape and the id counter, these are the two places that name 1001: the Box
    // action and the base layout's first animation.
    expect_changes_below(run,
                         {"/scenes/0/children/0", "/scenes/0/nextChildId",
                          "/scenes/0/children/1/events/0/action_data/element_id",
                          "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/element_id"});
    EXPECT_EQ(id, 1005);
    // The element keeps its place, name, boxes and adjustments: only these
    // members of it change.
    for (const std::string& change :
         testing::changed_pointers(*run.document_before.at_pointer("/scenes/0/children/0"),
                                   *run.document_after.at_pointer("/scenes/0/children/0"))) {
        // Keeps the last part of the pointer, so /respProps/2/values/bzpath gives bzpath. The
        // check goes by member name at any depth, and a changed name or box would fail it.
        const std::string member = change.substr(change.rfind('/') + 1);
        EXPECT_TRUE(member == "type" || member == "id" || member == "bzpath" || member == "arrow" ||
                    member == "autoshapeType" || member == "inherit")
            << change;
    }
    const json::Value& shape = *run.document_after.at_pointer("/scenes/0/children/0");
    EXPECT_EQ(text_of(*shape.find("id")), "1005");
    EXPECT_EQ(text_of(*shape.find("type")), "11");
    EXPECT_EQ(text_of(*shape.find("adjustments")), "[0.4]");
    EXPECT_EQ(text_of(*run.document_after.at_pointer("/scenes/0/nextChildId")), "1006");
    // Returns a copy of the layout's values, so a pointer taken from it with find or at_pointer
    // dies at the end of the statement. Each check below therefore uses the pointer at once
    // instead of keeping it.
    const auto values = [&](int n) {
        return *shape.at_pointer("/respProps/" + std::to_string(n) + "/values");
    };
    // The outlines sent start at x 1, 7 and 2, and those stored at 1, 1 and 2.
    EXPECT_EQ(text_of(*values(0).at_pointer("/bzpath/points/0/x")), "1");
    EXPECT_EQ(text_of(*values(1).at_pointer("/bzpath/points/0/x")), "1");
    EXPECT_EQ(text_of(*values(2).at_pointer("/bzpath/points/0/x")), "2");
    EXPECT_EQ(text_of(*values(2).at_pointer("/bzpath/pathW")), "100");
    // Of the three, the layout with its own outline gains an entry, from [4] to [4,60]. The base
    // layout gets no list, and the empty list stays empty, so layout 1 goes on inheriting.
    EXPECT_EQ(values(0).find("inherit"), nullptr);
    EXPECT_EQ(text_of(*values(1).find("inherit")), "[]");
    EXPECT_EQ(text_of(*values(2).find("inherit")), "[4,60]");
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(text_of(*values(n).find("autoshapeType")), "594");
        EXPECT_EQ(text_of(*values(n).find("arrow")),
                  compact(R"({"end_arrow_size":4,"end_arrow_type":0,"start_arrow_size":4,
                              "start_arrow_type":0})"));
    }
    // The across-layer element of the same action list is left alone.
    EXPECT_EQ(text_of(*run.document_after.at_pointer(
                  "/scenes/0/children/1/events/1/action_data/element_id")),
              "[2001]");
}

TEST(FreeformConversion, AcrossLayerShapesAreRepointedEverywhere) {
    Project project = open();
    std::int64_t id = 0;
    const OperationRun run = convert(project, 2001, LayerKind::Across, "[" + path(50) + "]", &id);
    // A shape of the across layer can be named from any scene, so the changes reach both scenes
    // and the document's own events as well as the layer's counter and timeline.
    expect_changes_below(
        run, {"/acrossScenes/0/children/0", "/acrossScenes/0/nextChildId",
              "/acrossScenes/0/timelines/timelines/0/respAnims/0/animations/0/element_id",
              "/scenes/0/children/1/events/1/action_data/element_id",
              "/scenes/0/timelines/timelines/0/respAnims/0/animations/1/element_id",
              "/scenes/1/children/0/events/0/action_data/element_id",
              "/scenes/1/timelines/timelines/0/respAnims/0/animations/0/element_id",
              "/events/0/action_data/element_id"});
    EXPECT_EQ(id, 2002);
    for (const char* pointer :
         {"/scenes/0/children/1/events/1/action_data/element_id",
          "/scenes/1/children/0/events/0/action_data/element_id",
          "/scenes/1/timelines/timelines/0/respAnims/0/animations/0/element_id",
          "/events/0/action_data/element_id"}) {
        SCOPED_TRACE(pointer);
        // The list form has to survive: [2001] becomes [2002], not a plain 2002.
        EXPECT_EQ(text_of(*run.document_after.at_pointer(pointer)), "[2002]");
    }
    // The layer's own records name its elements by plain id.
    EXPECT_EQ(text_of(*run.document_after.at_pointer(
                  "/acrossScenes/0/children/0/events/0/action_data/element_id")),
              "2002");
    // This shape has no respProps, so it counts as one layout, takes one path and holds its values
    // on the element itself.
    EXPECT_EQ(text_of(*run.document_after.at_pointer("/acrossScenes/0/children/0/autoshapeType")),
              "594");
}

TEST(FreeformConversion, Refusals) {
    // Several rows are right in all but one respect. "one point" has the 100 by 60 size that
    // layout 2 needs, so the point count is what refuses it, and the row for 1003 sends paths that
    // fit both of its boxes. Box, sent with an empty list, is refused for its type and not for the
    // number of paths.
    const struct {
        const char* name;
        std::int64_t id;
        std::string paths;
        const char* message;
    } rows[] = {
        {"locked", 1004, "[" + path(40) + "]", "Select an unlocked AutoShape"},
        {"not a shape", 1002, "[]", "Select an AutoShape"},
        {"one path for three layouts", 1001, "[" + path(120) + "]", "The shape layouts changed"},
        {"paths not a list", 1001, "{}", "The shape layouts changed"},
        {"drawn one pixel narrower", 1001,
         "[" + path(120) + "," + path(120) + "," + path(101) + "]", "The path dimensions changed"},
        {"drawn without a size", 1001,
         "[" + path(120) + "," + path(120) + R"(,{"points":[{"x":0,"y":0},{"x":1,"y":1}]}])",
         "The path dimensions changed"},
        {"one point", 1001,
         "[" + path(120) + "," + path(120) +
             R"(,{"points":[{"x":0,"y":0}],"path_width":100,"path_height":60}])",
         "A path needs at least two points"},
        {"own layout without inherit list", 1003, "[" + path(120) + "," + path(100) + "]",
         "Missing inheritance flags"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Project project = open();
        expect_refusal(convert(project, row.id, LayerKind::Main, row.paths), row.message);
    }
    // A layout now 121 px wide refuses a path drawn at 120 px.
    std::string wider = manifest();
    // The first match is layout 2 of Star, as Odd comes later in the text; 7 is the length of the
    // searched text. With the 101 row above, this covers a path one pixel too wide and one pixel
    // too narrow.
    wider.replace(wider.find(R"("w":100)"), 7, R"("w":121)");
    auto project = parse_manifest(wider);
    ASSERT_TRUE(project) << project.error().message;
    expect_refusal(convert(*project, 1001, LayerKind::Main,
                           "[" + path(120) + "," + path(120) + "," + path(120) + "]"),
                   "The path dimensions changed");
}

TEST(ReferenceRenaming, ActionsStopAtTheirOwnDataAndAnimationsMatchExactly) {
    json::Value value = parse(R"({"a":[{"action_data":{"element_id":5,
        "inner":{"action_data":{"element_id":5}}}}],
      "animations":[{"element_id":5},{"element_id":[5]}],
      "deep":{"animations":[{"element_id":5}]}})");
    // Both calls work in place, each on its own kind of reference. A match is on the whole JSON
    // value, so 5 does not match [5]. Nested places are searched, as `deep` shows, but not the
    // inside of an action_data already reached, so the inner 5 stays.
    rename_action_targets(value, json::Value::integer(5), json::Value::integer(9));
    rename_animation_targets(value, json::Value::integer(5), json::Value::integer(9));
    EXPECT_EQ(text_of(value), compact(R"({"a":[{"action_data":{"element_id":9,
        "inner":{"action_data":{"element_id":5}}}}],
      "animations":[{"element_id":9},{"element_id":[5]}],
      "deep":{"animations":[{"element_id":9}]}})"));
}

// The stage page's outlines for a shape of two layouts (the answer its
// test expects it to send) convert it; one outline for both does not.
TEST(FreeformConversion, TheStagesOutlinesReplay) {
    std::ifstream file(std::string(KESMO_FIXTURES) + "/project/stage/conversion.json");
    std::ostringstream text;
    text << file.rdbuf();
    const json::Value fixture = parse(text.str());
    const json::Value* paths = fixture.find("paths");
    // `paths` is indexed at 0 and 1 further down, so any other count has to end the test here.
    ASSERT_TRUE(paths != nullptr && paths->is_array() && paths->as_array().size() == 2);
    // The layouts are 120 and 100 wide, and the recorded outlines must be drawn at these widths or
    // the conversion refuses them. A box changed here needs the fixture changed with it.
    const std::string shape = R"({"document":{"docVersion":4,"width":800,"height":600,
  "layoutBreakpoints":{"responsiveMode":true,"hCurrentId":0,"vCurrentId":0,"nextId":3,"h":[[2,480]],"v":[]},
  "resources":[],
  "scenes":[{"id":1,"name":"One","nextChildId":1002,"children":[
    {"id":1001,"type":9,"name":"Rounded","adjustments":[0.4],"respProps":[
      {"hLayoutId":0,"vLayoutId":0,"values":{"autoshapeType":12,"path":)" +
                              box(120) + R"(}},
      {"hLayoutId":2,"vLayoutId":0,"values":{"autoshapeType":12,"inherit":[4],"path":)" +
                              box(100) + R"(}}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[]}]}]}}],
  "acrossScenes":[]},"locations":{}})";
    auto parsed = parse_manifest(shape);
    ASSERT_TRUE(parsed) << parsed.error().message;
    Project project = std::move(*parsed);
    std::int64_t id = 0;
    const OperationRun run = convert(project, 1001, LayerKind::Main, text_of(*paths), &id);
    ASSERT_TRUE(run.result) << run.result.error().message;
    EXPECT_EQ(id, 1002);
    EXPECT_EQ(run.undo_steps, 1u);
    // `layout` is the position in respProps and in the recorded list, not a layout id: position 1
    // is hLayoutId 2.
    for (int layout = 0; layout < 2; ++layout) {
        const std::string at =
            "/scenes/0/children/0/respProps/" + std::to_string(layout) + "/values/bzpath";
        const json::Value* written = run.document_after.at_pointer(at);
        ASSERT_NE(written, nullptr) << at;
        EXPECT_EQ(written->find("pathW")->as_double(), layout == 0 ? 120 : 100) << at;
        EXPECT_EQ(written->find("points")->as_array().size(),
                  paths->as_array()[layout].find("points")->as_array().size())
            << at;
    }

    // The first project now holds the converted shape under id 1002, so the refusal needs a fresh
    // one that still has 1001 and both layouts.
    auto reparsed = parse_manifest(shape);
    ASSERT_TRUE(reparsed);
    const std::string one = "[" + text_of(paths->as_array()[0]) + "]";
    expect_refusal(convert(*reparsed, 1001, LayerKind::Main, one), "The shape layouts changed");
}

} // namespace
} // namespace kesmo::project
