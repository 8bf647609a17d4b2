// Shape sizes per layout, as the stage page asks for them before it draws
// outlines.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/elements/shape_layouts.hpp>

#include "../../project_test_support.hpp"
#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::text_of;

// Builds one path object with l and t at 10 and h at 60, in pixels, so that a test varies the
// width alone. The width is pasted in as bare text and must be a valid JSON number. With unit_w
// "1" it is a fraction of the parent: box("0.25", "1") in the 800 px document is 200 px wide.
std::string box(std::string_view w, std::string_view unit_w = "0") {
    return R"({"l":10,"t":10,"w":)" + std::string(w) + R"(,"h":60,"unitX":0,"unitY":0,"unitW":)" +
           std::string(unit_w) + R"(,"unitH":0})";
}

// An AutoShape with a base layout and three breakpoint layouts: one whose
// animation keys the width, one whose values list the height slot, one
// that takes its size from the base. A shape at half the width of a
// 200 px group; a freeform; locked shapes; a shape drawn -5 px wide and an
// image; one across-layer AutoShape.
std::string manifest() {
    // The tests rely on these ids and numbers. Star 1001 stores a width of 120, 0.25 of 800, 100
    // and 120 for its four layouts, and Inner 1003 takes half of its 200 px group. The animation
    // of layout 1 names its element by a plain id, the one of layout 3 by an id in an array; the
    // expected rows count only the plain form as a key on the main-layer star.
    return R"({"document":{"docVersion":4,"width":800,"height":600,
  "layoutBreakpoints":{"responsiveMode":false,"hCurrentId":0,"vCurrentId":0,"nextId":4,"h":[[1,768],[2,480],[3,320]],"v":[]},
  "resources":[],
  "scenes":[{"id":1,"name":"Intro","nextChildId":1020,"children":[
    {"id":1001,"type":9,"name":"Star","respProps":[
      {"hLayoutId":0,"vLayoutId":0,"values":{"autoshapeType":12,"adjustments":[0.4],"path":)" +
           box("120") + R"(}},
      {"hLayoutId":1,"vLayoutId":0,"values":{"autoshapeType":12,"inherit":[],"path":)" +
           box("0.25", "1") + R"(}},
      {"hLayoutId":2,"vLayoutId":0,"values":{"autoshapeType":12,"inherit":[5],"path":)" +
           box("100") + R"(}},
      {"hLayoutId":3,"vLayoutId":0,"values":{"autoshapeType":12,"inherit":[0],"path":)" +
           box("120") + R"(}}]},
    {"id":1002,"type":6,"name":"Group","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box("200") + R"(}}],"children":[
      {"id":1003,"type":9,"name":"Inner","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box("0.5", "1") + R"(}}]}]},
    {"id":1004,"type":11,"name":"Free","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box("40") + R"(}}]},
    {"id":1005,"type":9,"name":"Locked","isLocked":true,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box("40") + R"(}}]},
    {"id":1006,"type":6,"name":"Closed","isLocked":true,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box("200") + R"(}}],"children":[
      {"id":1007,"type":9,"name":"Shut","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box("40") + R"(}}]}]},
    {"id":1008,"type":9,"name":"Narrow","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box("-5") + R"(}}]},
    {"id":1009,"type":9,"name":"Flat","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box("0") + R"(}}]},
    {"id":1010,"type":0,"name":"Photo","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
           box("40") + R"(}}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","respAnims":[
      {"hLayoutId":1,"vLayoutId":0,"animations":[{"element_id":1001,"inherit":[4],"keyframes":[]}]},
      {"hLayoutId":3,"vLayoutId":0,"animations":[{"element_id":[1001],"inherit":[4],"keyframes":[]}]}]}]}}],
  "acrossScenes":[{"id":1,"type":8,"name":"Across","nextChildId":2002,"children":[
    {"id":2001,"type":9,"name":"Over","autoshapeType":3,"path":)" +
           box("50") + R"(}]}]},"locations":{}})";
}

// A function that returns a value cannot use ASSERT_TRUE, which returns nothing. A manifest that
// does not parse is therefore reported here with its message, and the test runs on with an empty
// project.
Project open() {
    auto project = parse_manifest(manifest());
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project();
}

// Folds success and refusal into one string, so a single EXPECT_EQ covers both. If a call succeeds
// where a refusal was expected, the failure output shows the JSON it returned.
std::string answer(const Result<json::Value>& result) {
    return result ? text_of(*result) : result.error().message;
}

// Each layout gives one row, in the order of respProps. The second row is 0.25 * 800 = 200 px
// wide. The adjustments are null wherever the layout's own values hold none, even though the base
// layout has them.
TEST(ShapeLayouts, DescribesEveryLayoutAndWhetherItTakesTheBaseSize) {
    const Project project = open();
    // (1, 0): its animation keys the width; (2, 0): its values list the
    // height; (3, 0): only an across-layer animation of the same id keys it.
    EXPECT_EQ(answer(list_shape_layouts(project, 1, 1001, LayerKind::Main)), compact(R"([
      {"adjustments":[0.4],"height":60.0,"inherited":false,"layout":[0,0],"shape":12,"width":120.0},
      {"adjustments":null,"height":60.0,"inherited":false,"layout":[1,0],"shape":12,"width":200.0},
      {"adjustments":null,"height":60.0,"inherited":false,"layout":[2,0],"shape":12,"width":100.0},
      {"adjustments":null,"height":60.0,"inherited":true,"layout":[3,0],"shape":12,"width":120.0}])"));
    // A percent width resolves against the group; an element without
    // layouts stands for its base layout.
    EXPECT_EQ(answer(list_shape_layouts(project, 1, 1003, LayerKind::Main)),
              compact(R"([{"adjustments":null,"height":60.0,"inherited":false,"layout":[0,0],
                           "shape":null,"width":100.0}])"));
    // An across-layer element keeps autoshapeType and path on itself instead of under respProps,
    // and is found only when the call names its layer.
    EXPECT_EQ(answer(list_shape_layouts(project, 1, 2001, LayerKind::Across)),
              compact(R"([{"adjustments":null,"height":60.0,"inherited":false,"layout":[0,0],
                           "shape":3,"width":50.0}])"));
    // A width of exactly 0 is still listed, while the -5 of element 1008 is refused in the
    // Refusals test: the limit lies below zero. The shape is null because the values carry no
    // autoshapeType.
    EXPECT_EQ(answer(list_shape_layouts(project, 1, 1009, LayerKind::Main)),
              compact(R"([{"adjustments":null,"height":60.0,"inherited":false,"layout":[0,0],
                           "shape":null,"width":0.0}])"));
}

// The last argument is the number of the layer, not a LayerKind; 0 finds the elements of the main
// layer.
TEST(ShapeLayouts, MotionPathSourcesListAutoShapesOnly) {
    const Project project = open();
    // The assertion has to come before source is dereferenced below, as a refusal holds no value.
    const auto source = list_motion_path_source(project, 1, 1001, 0);
    ASSERT_TRUE(source) << source.error().message;
    // Rows here carry the same size and shape members as the layout list, but no "inherited".
    EXPECT_EQ(
        text_of(source->as_array().front()),
        compact(R"({"adjustments":[0.4],"height":60.0,"layout":[0,0],"shape":12,"width":120.0})"));
    // The layout that takes the base size gets its own row too, so the star still has four.
    EXPECT_EQ(source->as_array().size(), 4u);
    // A freeform is a valid source that merely has no AutoShape rows, hence an empty list. The
    // layout list refuses the same id 1004.
    EXPECT_EQ(answer(list_motion_path_source(project, 1, 1004, 0)), "[]");
}

// Both calls hand back their refusals as text, and the exact wording is part of what is checked.
TEST(ShapeLayouts, Refusals) {
    const Project project = open();
    // An element that is locked, absent or in the other layer gets one and the same message; one
    // that is found but has the wrong type or size gets its own. Element 1007 carries no lock
    // itself: the lock of its group 1006 reaches it.
    const struct {
        const char* name;
        std::int64_t id;
        LayerKind layer;
        const char* message;
    } listing[] = {
        {"locked", 1005, LayerKind::Main, "Select an unlocked AutoShape"},
        {"inside a locked group", 1007, LayerKind::Main, "Select an unlocked AutoShape"},
        {"missing", 4242, LayerKind::Main, "Select an unlocked AutoShape"},
        {"freeform", 1004, LayerKind::Main, "Select an AutoShape"},
        {"negative width", 1008, LayerKind::Main, "Invalid shape dimensions"},
        {"other layer", 1001, LayerKind::Across, "Select an unlocked AutoShape"},
    };
    // The trace puts the row's name into a failure message, since every row fails at the same
    // line.
    for (const auto& row : listing) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(answer(list_shape_layouts(project, 1, row.id, row.layer)), row.message);
    }
    // An unknown scene reads like a missing element here, while the motion path call below names
    // the scene as the cause.
    EXPECT_EQ(answer(list_shape_layouts(project, 7, 1001, LayerKind::Main)),
              "Select an unlocked AutoShape");

    // This table also varies the scene and the layer, as this call tells the two apart in its
    // message. An image is refused, where a freeform gave an empty list.
    const struct {
        const char* name;
        std::int64_t scene;
        std::int64_t id;
        std::int64_t layer;
        const char* message;
    } sources[] = {
        {"image", 1, 1010, 0, "Choose a freeform or AutoShape"},
        {"unknown scene", 7, 1001, 0, "Unknown scene"},
        {"unknown layer", 1, 1001, 2, "Unknown scene layer"},
        {"negative width", 1, 1008, 0, "Invalid shape dimensions"},
    };
    for (const auto& row : sources) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(answer(list_motion_path_source(project, row.scene, row.id, row.layer)),
                  row.message);
    }
}

TEST(ShapeLayouts, ReadingWithoutAnAcrossLayer) {
    // This document is plain JSON that skips parse_manifest, so it can leave out acrossScenes
    // altogether. Reading must then end in an error, not in an empty list.
    const json::Value document = testing::parse(R"({"scenes":[{"id":1,"children":[]}]})");
    const auto layouts = read_shape_layouts(document, 1, 1, 1);
    ASSERT_FALSE(layouts);
    EXPECT_EQ(layouts.error().message, "No across layer");
}

} // namespace
} // namespace kesmo::project
