/*
 * Sends named operations with JSON arguments through organize_elements on a whole document, as an
 * undoable step on a project. Each run keeps the document before and after, so a test can check
 * the result, which places changed, the undo label and whether the elements kept their corners on
 * the stage. Moving an element between parents rewrites its stored box and transform, so the stage
 * corners are what must stay equal, not the stored numbers. The last test repeats the group and
 * ungroup round trip with seeded random elements.
 */
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/organisation/organize_elements.hpp>

#include "../operation_run.hpp"
#include "stage_corners.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// One layout entry for the given horizontal id, with its values passed as JSON text.
std::string layout(int h, const std::string& values) {
    return R"({"hLayoutId":)" + std::to_string(h) + R"(,"vLayoutId":0,"values":)" + values + "}";
}

// Scene 1: 1005 (names 1003 in an action), 1002, 1003, a group 1010 turned
// 90 degrees holding 1011, and a group 1020 scaled (2, 1); two layouts.
// Scene 2 is empty but for a timeline.
std::string manifest(const std::string& extra_scene1_children = "",
                     const std::string& across = "") {
    // Each rectangle has two layouts that differ on purpose. Layout 1 stands 7 further right and
    // stores its width as 0.1 in the other unit, so code that handled the base layout alone, or
    // took all widths to be in one unit, would move its corners.
    auto rect = [](int id, int l, int t, const std::string& transform) {
        return R"({"id":)" + std::to_string(id) + R"(,"type":0,"name":"E)" + std::to_string(id) +
               R"(","respProps":[)" +
               layout(
                   0,
                   R"({"path":{"l":)" + std::to_string(l) + R"(,"t":)" + std::to_string(t) +
                       R"(,"w":40,"h":30,"unitX":0,"unitY":0,"unitW":0,"unitH":0,"coordinateType":0},"transform":)" +
                       transform + "}") +
               "," +
               layout(
                   1,
                   R"({"path":{"l":)" + std::to_string(l + 7) + R"(,"t":)" + std::to_string(t) +
                       R"(,"w":0.1,"h":30,"unitX":0,"unitY":0,"unitW":1,"unitH":0,"coordinateType":0},"transform":)" +
                       transform + R"(,"inherit":[0,4]})") +
               "]}";
    };
    std::string e1005 = rect(1005, 50, 60, R"({"rotate":15})");
    // Inserts before the closing brace, which is the last character of the element's text, so the
    // events become one more key of the same object.
    e1005.insert(e1005.size() - 1,
                 R"(,"events":[{"action":3,"event":0,"action_data":{"element_id":1003}}])");
    // The turned group stands 10 further right in layout 1, so the change of parent has to be
    // worked out for each layout separately.
    const std::string group1010 =
        R"({"id":1010,"type":6,"name":"Turned","respProps":[)" +
        layout(
            0,
            R"({"path":{"l":300,"t":100,"w":200,"h":100,"unitX":0,"unitY":0,"unitW":0,"unitH":0,"coordinateType":0},"transform":{"rotate":90}})") +
        "," +
        layout(
            1,
            R"({"path":{"l":310,"t":100,"w":200,"h":100,"unitX":0,"unitY":0,"unitW":0,"unitH":0,"coordinateType":0},"transform":{"rotate":90}})") +
        R"(],"children":[)" + rect(1011, 5, 5, "{}") + "]}";
    // Stretched in one direction only, so a turned element moved in here cannot keep its corners
    // by changing its angle alone. The group is empty, which also makes the allowed index range
    // small.
    const std::string group1020 =
        R"({"id":1020,"type":6,"name":"Wide","respProps":[)" +
        layout(
            0,
            R"({"path":{"l":100,"t":300,"w":100,"h":100,"unitX":0,"unitY":0,"unitW":0,"unitH":0,"coordinateType":0},"transform":{"scaleX":2,"scaleY":1}})") +
        "," +
        layout(
            1,
            R"({"path":{"l":90,"t":300,"w":100,"h":100,"unitX":0,"unitY":0,"unitW":0,"unitH":0,"coordinateType":0},"transform":{"scaleX":2,"scaleY":1}})") +
        R"(],"children":[]})";
    // Extra children are pasted directly after the last group and the across text directly after
    // the scene list, so both must start with a comma when they are not empty. nextChildId is
    // 1030, the id that the first new element on the scene gets. Element 1005 has translation
    // keys, while 1003 has an animation entry without keys.
    return R"({"document":{"docVersion":4,"width":800,"height":600,
      "layoutBreakpoints":{"responsiveMode":true,"hCurrentId":0,"vCurrentId":0,"nextId":2,"h":[[1,600]],"v":[]},
      "scenes":[{"id":1,"name":"S","type":8,"nextChildId":1030,
        "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}}],
        "children":[)" +
           e1005 + "," + rect(1002, 200, 20, R"({"scaleX":1.5})") + "," +
           rect(1003, 20, 200, "{}") + "," + group1010 + "," + group1020 + extra_scene1_children +
           R"(],
        "timelines":{"current_timeline":1,"timelines":[{"id":1,"duration":1000,"respAnims":[
          {"hLayoutId":0,"vLayoutId":0,"animations":[
            {"element_id":1005,"inherit":[],"keyframes":[{"type":84,"keyValues":[{"time":0,"value":{"x":0}},{"time":1000,"value":{"x":50}}]}]},
            {"element_id":1003,"inherit":[],"keyframes":[]}]}]}]}},
      {"id":2,"name":"T","type":8,"children":[],"events":[],
        "timelines":{"current_timeline":1,"timelines":[{"id":1,"respAnims":[]}]}}])" +
           across + "}}";
}

OperationRun organize(Project& project, std::string_view operation, std::string_view arguments,
                      std::uint32_t time = 0) {
    // The arguments serve both the edit and its undo label. The label needs them because moving
    // between layers has one name towards the across layer and another on the way back.
    const json::Value parsed = parse(arguments);
    return testing::run_document_operation(
        project,
        [&](json::Value& document) {
            return organize_elements(document, operation, parsed, time, {});
        },
        std::string(organize_undo_name(operation, parsed)));
}

std::vector<std::string> names(const json::Value& node) {
    std::vector<std::string> out;
    for (const json::Value& child : node.find("children")->as_array())
        out.push_back(child.find("name")->as_string());
    return out;
}

// Every watched element keeps its stage corners in both layouts.
void expect_stage_kept(const json::Value& before, const json::Value& after,
                       std::vector<std::int64_t> watched) {
    std::vector<testing::StageCase> cases;
    // Both layouts are checked for each watched element, as an edit could be right in the base
    // layout and wrong in the other. The before and after cases of one element go in next to each
    // other.
    for (LayoutPair pair : {LayoutPair{0, 0}, LayoutPair{1, 0}})
        for (std::int64_t id : watched) {
            cases.push_back({*before.at_pointer("/scenes/0"), id, pair});
            cases.push_back({*after.at_pointer("/scenes/0"), id, pair});
        }
    testing::expect_same_corners(cases);
}

TEST(OrganizeElements, GroupsAndUngroupsKeepingTheStage) {
    KESMO_PARSE_OK(project, manifest());
    const OperationRun grouped =
        organize(project, "group_elements", R"({"scene_id":1,"element_ids":[1003,1005]})");
    // The timelines are not among the changed places: grouping leaves the animations as they are,
    // because the members keep their ids.
    expect_changes_below(grouped, {"/scenes/0/children", "/scenes/0/nextChildId"});
    EXPECT_EQ(
        text_of(*grouped.result),
        compact(
            R"({"changed":true,"element_id":1030,"layer":"main","name":"Group_1","scene_id":1})"));
    // E1005 and E1003 stood at places 0 and 2. The group takes the place of the one further in
    // front, so E1002 comes to stand behind it.
    EXPECT_EQ(names(*grouped.document_after.at_pointer("/scenes/0")),
              (std::vector<std::string>{"E1002", "Group_1", "Turned", "Wide"}));
    EXPECT_EQ(project.undo_list.back().label, "Group");
    expect_stage_kept(grouped.document_before, grouped.document_after, {1005, 1003});

    const OperationRun ungrouped =
        organize(project, "ungroup_elements", R"({"scene_id":1,"element_ids":[1030]})");
    // The id counter is not wound back, so the dissolved group's id 1030 is not handed out again.
    expect_changes_below(ungrouped, {"/scenes/0/children"});
    // Compared with the document before grouping, not with the grouped one, so errors from both
    // steps would add up here.
    expect_stage_kept(grouped.document_before, ungrouped.document_after, {1005, 1003});
    // The round trip puts the members back at their stored places (as
    // numbers; the text may gain a ".0").
    for (const char* side : {"/respProps/0/values/path/l", "/respProps/0/values/path/t",
                             "/respProps/1/values/path/l", "/respProps/1/values/path/t"}) {
        SCOPED_TRACE(side);
        // The places differ because the round trip restores positions but not the stacking order.
        // E1005 started at place 0 and comes out at place 1, where the group stood.
        const json::Value* now =
            ungrouped.document_after.at_pointer(std::string("/scenes/0/children/1") + side);
        const json::Value* was =
            grouped.document_before.at_pointer(std::string("/scenes/0/children/0") + side);
        ASSERT_TRUE(now && was);
        EXPECT_NEAR(*now->as_double(), *was->as_double(), 1e-9);
    }
    // Makes sure that the values compared above did belong to E1005.
    EXPECT_EQ(text_of(*ungrouped.document_after.at_pointer("/scenes/0/children/1/name")),
              R"("E1005")");
}

TEST(OrganizeElements, MovesIntoTurnedAndScaledGroupsKeepingTheStage) {
    struct Row {
        const char* arguments;
        std::vector<std::int64_t> watched;
    };
    // The rows cover a scaled element entering a turned group, a turned element entering a
    // stretched group, and an element going straight from one group to another. In the first row
    // 1011 is watched too, since a new sibling must not shift it.
    for (const Row& row : {
             Row{R"({"scene_id":1,"element_id":1002,"parent_id":1010})", {1002, 1011}},
             Row{R"({"scene_id":1,"element_id":1005,"parent_id":1020,"index":0})", {1005}},
             Row{R"({"scene_id":1,"element_id":1011,"parent_id":1020})", {1011}},
         }) {
        SCOPED_TRACE(row.arguments);
        KESMO_PARSE_OK(project, manifest());
        // The time of 500 ms lies halfway between the two translation keys of 1005.
        const OperationRun moved = organize(project, "move_element", row.arguments, 500);
        ASSERT_TRUE(moved.result) << moved.result.error().message;
        EXPECT_EQ(project.undo_list.back().label, "Move Element");
        // A move rewrites the element and may also rewrite its keys, yet it must be undone as one
        // step.
        EXPECT_EQ(moved.undo_steps, 1u);
        expect_stage_kept(moved.document_before, moved.document_after, row.watched);
    }
    // 1005 moved under the (2, 1) group: its key at 0 ms follows its
    // translation.
    KESMO_PARSE_OK(project, manifest());
    const OperationRun moved =
        organize(project, "move_element", R"({"scene_id":1,"element_id":1005,"parent_id":1020})");
    // The timelines change along with the children. The id counter does not, since a moved element
    // keeps its id within a layer.
    expect_changes_below(moved, {"/scenes/0/children", "/scenes/0/timelines"});
}

TEST(OrganizeElements, RefusalsLeaveTheManifest) {
    struct Row {
        std::string_view operation;
        const char* arguments;
        const char* message;
    };
    // Each row breaks one condition. Group 1020 is empty, so index 6 lies past its end. Element
    // 1011 is inside a group and cannot change layers directly. Without a layer argument the
    // elements are taken from the main layer, so naming main as the destination as well leaves
    // nowhere to go.
    const std::vector<Row> rows{
        {"group_elements", R"({"scene_id":1,"element_ids":[1003]})",
         "Choose at least two elements"},
        {"group_elements", R"({"element_ids":[1003,1002]})", "Missing scene ID"},
        {"group_elements", R"({"scene_id":9,"element_ids":[1003,1002]})", "Unknown scene"},
        {"group_elements", R"({"scene_id":1,"layer":"top","element_ids":[1003,1002]})",
         "Unknown layer"},
        {"group_elements", R"({"scene_id":1,"layer":"across","element_ids":[1003,1002]})",
         "Unknown scene layer"},
        {"arrange_elements", R"({"scene_id":1,"element_ids":[1003,1002]})",
         "Unknown element operation"},
        {"move_element", R"({"scene_id":1,"element_id":1002,"parent_id":1020,"index":6})",
         "Index exceeds the destination stack"},
        {"move_elements_to_layer", R"({"scene_id":1,"element_ids":[1011],"to_layer":"across"})",
         "Move the elements to the layer root first"},
        {"move_elements_to_layer", R"({"scene_id":1,"element_ids":[1002]})",
         "Missing destination layer"},
        {"move_elements_to_layer", R"({"scene_id":1,"element_ids":[1002],"to_layer":"main"})",
         "No destination layer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        // A new project for each row, so that the refusal is judged against an unedited manifest.
        KESMO_PARSE_OK(project, manifest());
        expect_refusal(organize(project, row.operation, row.arguments), row.message);
    }
    // Something still naming an ungrouped group.
    KESMO_PARSE_OK(project,
                   manifest(R"(,{"id":1025,"type":5,"name":"Ref","link":{"element_id":1010}})"));
    // Element 1025 links to 1010, and ungrouping would leave that link pointing to nothing. This
    // call gives one element_id where other calls give a list; both forms are accepted.
    expect_refusal(organize(project, "ungroup_elements", R"({"scene_id":1,"element_id":1010})"),
                   "Another element still references the group");
}

TEST(OrganizeElements, MovesToANewAcrossLayerAndBack) {
    KESMO_PARSE_OK(project, manifest());
    // The document has no across layer yet, so the move has to create one. The ids are given as
    // 1002, 1005, but the results follow the stacking order of the scene, with E1005 first.
    const OperationRun shown =
        organize(project, "move_elements_to_layer",
                 R"({"scene_id":1,"element_ids":[1002,1005],"to_layer":"across"})");
    // The animation of a moved element stays in the scene's timeline and only its element id is
    // rewritten, which is why the timelines are in the list.
    expect_changes_below(shown, {"/scenes/0/children", "/scenes/0/timelines", "/acrossScenes"});
    EXPECT_EQ(project.undo_list.back().label, "Show Across Scenes");
    EXPECT_EQ(text_of(*shown.result), compact(R"({"changed":true,"elements":[
                {"element_id":1,"layer":"across","name":"E1005","scene_id":1},
                {"element_id":2,"layer":"across","name":"E1002","scene_id":1}]})"));
    const json::Value& layer = *shown.document_after.at_pointer("/acrossScenes/0");
    // The new layer numbers its children from 1, so after two elements the next id is 3.
    EXPECT_EQ(text_of(*layer.find("nextChildId")), "3");
    EXPECT_EQ(layer.find("respProps")->as_array().size(), 2u); // one per layout
    // The action inside 1005 named an element that stays: cleared.
    EXPECT_EQ(text_of(*layer.at_pointer("/children/0/events/0/action_data/element_id")), "-20");
    // The scene's timeline names an across element by a list holding its id, so [1] cannot be
    // mistaken for a main element with id 1. The entry of 1003, which did not move, keeps its
    // plain number.
    EXPECT_EQ(text_of(*shown.document_after.at_pointer(
                  "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/element_id")),
              "[1]");
    EXPECT_EQ(text_of(*shown.document_after.at_pointer(
                  "/scenes/0/timelines/timelines/0/respAnims/0/animations/1/element_id")),
              "1003");

    // Back to the scene while scene 2 still names [1]: refused.
    json::Value manifest_value = parse(testing::manifest_text(project));
    json::Value& events = *manifest_value.at_pointer("/document/scenes/1/events");
    events.as_array().push_back(parse(R"({"event":0,"target":{"element_id":[1]}})"));
    KESMO_PARSE_OK(referred, json::write_compact(manifest_value));
    // Back on the main layer the element belongs to scene 1 alone, so the reference in scene 2
    // could no longer reach it.
    expect_refusal(organize(referred, "move_elements_to_layer",
                            R"({"scene_id":1,"element_ids":[1],"to_layer":"main"})"),
                   "Another scene still refers to this across-layer element");

    const OperationRun back = organize(project, "move_elements_to_layer",
                                       R"({"scene_id":1,"element_ids":[1],"to_layer":"main"})");
    ASSERT_TRUE(back.result) << back.result.error().message;
    EXPECT_EQ(project.undo_list.back().label, "Show in Current Scene");
    // The old id 1005 is not restored. The element takes the scene's next id, 1030, as any
    // newcomer would.
    EXPECT_EQ(
        text_of(*back.result),
        compact(
            R"({"changed":true,"elements":[{"element_id":1030,"layer":"main","name":"E1005","scene_id":1}]})"));
    // The animation entry changes from the list form back to a plain number, now with the new id.
    EXPECT_EQ(text_of(*back.document_after.at_pointer(
                  "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/element_id")),
              "1030");
}

} // namespace
} // namespace kesmo::project

namespace kesmo::project {
namespace {

// Seeded elements with any transform, pin, unit and border: grouping them
// and ungrouping the group puts every corner back.
TEST(OrganizeElements, GroupThenUngroupRoundTripsSeededElements) {
    // A fixed seed makes a failure repeat on the same toolchain. The standard fixes the
    // generator's numbers but not how the distribution turns them into doubles, so the elements
    // may differ between standard libraries. Adding or removing a draw changes the values that
    // follow it.
    std::mt19937 random(22);
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    auto number = [](double value) { return json::write_compact(json::Value::from_double(value)); };
    std::string children;
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 6; ++i) {
        std::string layouts;
        // Each layout gets its own random values, so nothing in layout 1 can be derived from the
        // base layout.
        for (int h : {0, 1}) {
            // The cast drops the fraction, so a draw from 0 up to 4 gives one of the pins 0 to 3
            // with about equal chance.
            const int pin = static_cast<int>(uniform(0, 4));
            // Applies to the left edge alone. In unit 1 it is drawn from 0 to 0.5, otherwise from
            // 0 to 400, while top, width and height stay in unit 0.
            const bool fraction = uniform(0, 1) < 0.5;
            layouts +=
                std::string(h ? "," : "") + R"({"hLayoutId":)" + std::to_string(h) +
                R"(,"vLayoutId":0,"values":{"path":{"l":)" +
                number(fraction ? uniform(0, 0.5) : uniform(0, 400)) + R"(,"t":)" +
                number(uniform(0, 300)) + R"(,"w":)" + number(uniform(10, 120)) + R"(,"h":)" +
                number(uniform(10, 90)) + R"(,"unitX":)" + (fraction ? "1" : "0") +
                R"(,"unitY":0,"unitW":0,"unitH":0,"coordinateType":)" + std::to_string(pin) +
                R"(},"border":{"style":1,"width":)" + number(uniform(0, 5)) +
                R"(},"transform":{"rotate":)" + number(uniform(-180, 180)) + R"(,"rotateX":)" +
                number(uniform(-40, 40)) + R"(,"skewX":)" + number(uniform(-20, 20)) +
                R"(,"scaleX":)" + number(uniform(0.5, 2)) + R"(,"translateX":)" +
                number(uniform(-30, 30)) + R"(,"originX":)" + number(uniform(0, 1)) + "}}}";
        }
        ids.push_back(2000 + i);
        children += std::string(i ? "," : "") + R"({"id":)" + std::to_string(2000 + i) +
                    R"(,"type":0,"name":"R)" + std::to_string(i) + R"(","respProps":[)" + layouts +
                    "]}";
    }
    // nextChildId is 3000, well above the element ids 2000 to 2005, so the group's id is known in
    // advance for the ungroup call. The timeline holds no animations, which limits the test to
    // stored boxes and transforms.
    const std::string text =
        R"({"document":{"docVersion":4,"width":800,"height":600,
      "layoutBreakpoints":{"responsiveMode":true,"hCurrentId":0,"vCurrentId":0,"nextId":2,"h":[[1,600]],"v":[]},
      "scenes":[{"id":1,"name":"S","type":8,"nextChildId":3000,
        "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}}],"children":[)" +
        children +
        R"(],"timelines":{"current_timeline":1,"timelines":[{"id":1,"respAnims":[]}]}}]}})";
    KESMO_PARSE_OK(project, text);
    // Elements 2000 and 2003 stay outside the group, yet all six ids are watched, so an edit that
    // disturbed an element outside the selection would fail as well.
    const OperationRun grouped = organize(project, "group_elements",
                                          R"({"scene_id":1,"element_ids":[2001,2002,2004,2005]})");
    ASSERT_TRUE(grouped.result) << grouped.result.error().message;
    expect_stage_kept(grouped.document_before, grouped.document_after, ids);
    const OperationRun ungrouped =
        organize(project, "ungroup_elements", R"({"scene_id":1,"element_id":3000})");
    ASSERT_TRUE(ungrouped.result) << ungrouped.result.error().message;
    // The start of the first step is compared with the end of the second, so the corners must
    // survive both conversions together.
    expect_stage_kept(grouped.document_before, ungrouped.document_after, ids);
}

} // namespace
} // namespace kesmo::project
