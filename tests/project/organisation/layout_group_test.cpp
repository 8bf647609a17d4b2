/*
 * Fits a group's box around its members through layout_group_elements, which moves the group and
 * shifts the members back so that nothing moves on the stage. A fit therefore changes several
 * places at once: the group's box, the members' boxes, their position keys and, for a transformed
 * group, its translation. The tests check stored values for a plain group and stage corners for
 * transformed ones, where the numbers are hard to give by hand.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/organisation/layout_group.hpp>

#include "../operation_run.hpp"
#include "stage_corners.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::document_of;
using testing::manifest_text;
using testing::text_of;

std::string path(double l, double t, double w, double h, int unit_w = 0, int pin = 0) {
    // Numbers are written as doubles, so 50 becomes 50.0 and the text can be compared directly
    // with a stored path.
    auto n = [](double x) { return json::write_compact(json::Value::from_double(x)); };
    return R"({"l":)" + n(l) + R"(,"t":)" + n(t) + R"(,"w":)" + n(w) + R"(,"h":)" + n(h) +
           R"(,"unitX":0,"unitY":0,"unitW":)" + std::to_string(unit_w) +
           R"(,"unitH":0,"coordinateType":)" + std::to_string(pin) + "}";
}

// One layout entry for the given horizontal id; the vertical id is always 0.
std::string entry(int h, const std::string& path_text, const std::string& transform = "{}") {
    return R"({"hLayoutId":)" + std::to_string(h) + R"(,"vLayoutId":0,"values":{"path":)" +
           path_text + R"(,"transform":)" + transform + "}}";
}

// Group 10 holds 11 (and, when given, 12); layout 1 exists on the group.
std::string manifest(const std::string& group_transform, const std::string& members,
                     const std::string& group_layout1 = "") {
    // group_layout1 is pasted directly after the base entry, so it must start with a comma.
    // Timeline 1 always moves element 11 from 20 to 60, even when the members given do not include
    // it. Element 20 is a sibling that is not a group.
    return R"({"document":{"docVersion":4,"width":800,"height":600,
      "layoutBreakpoints":{"responsiveMode":false,"hCurrentId":0,"vCurrentId":0,"nextId":2,"h":[[1,600]],"v":[]},
      "scenes":[{"id":1,"name":"S","type":8,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}}],
        "children":[{"id":10,"type":6,"name":"G","respProps":[)" +
           entry(0, path(100, 50, 100, 100), group_transform) + group_layout1 +
           R"(],"children":[)" + members + R"(]},{"id":20,"type":5,"name":"Other"}],
        "timelines":{"current_timeline":1,"timelines":[{"id":1,"duration":1000,"respAnims":[
          {"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":11,"inherit":[],"keyframes":[
            {"type":0,"keyValues":[{"time":0,"value":{"val":20}},{"time":1000,"value":{"val":60}}]}]}]}]}]}}]}})";
}

std::string member(int id, const std::string& entries) {
    return R"({"id":)" + std::to_string(id) + R"(,"type":0,"name":"M)" + std::to_string(id) +
           R"(","respProps":[)" + entries + "]}";
}

void expect_stage_kept(const json::Value& before, const json::Value& after,
                       const std::vector<std::int64_t>& ids, const std::vector<LayoutPair>& pairs) {
    // Each before case is followed directly by its after case for the same element and layout, so
    // the two sides of a comparison stand next to each other.
    std::vector<testing::StageCase> cases;
    for (LayoutPair pair : pairs)
        for (std::int64_t id : ids) {
            cases.push_back({*before.at_pointer("/scenes/0"), id, pair});
            cases.push_back({*after.at_pointer("/scenes/0"), id, pair});
        }
    testing::expect_same_corners(cases);
}

TEST(LayoutGroup, FitsAnUnturnedGroupToItsMember) {
    // The group stands at (100, 50) and is 100 by 100, and its member covers 50 by 40 from (20,
    // 10) inside it.
    KESMO_PARSE_OK(project, manifest("{}", member(11, entry(0, path(20, 10, 50, 40)))));
    const json::Value before = document_of(project);
    auto outcome = layout_group_elements(project, 1, 1, 0, std::vector<SelectedEntry>{{10, 0}});
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->is_changed());
    const json::Value after = document_of(*outcome->changed);
    const json::Value& group = *after.at_pointer("/scenes/0/children/0");
    // The group moves by the member's offset, 100 + 20 = 120 and 50 + 10 = 60, and takes its size.
    // The member then starts at (0, 0), so its place on the stage is unchanged.
    EXPECT_EQ(text_of(*group.at_pointer("/respProps/0/values")),
              compact(R"({"path":{"l":120.0,"t":60.0,"w":50.0,"h":40.0,"unitX":0,"unitY":0,
                 "unitW":0,"unitH":0,"coordinateType":0},"transform":{}})"));
    EXPECT_EQ(text_of(*group.at_pointer("/children/0/respProps/0/values/path")),
              compact(path(0, 0, 50, 40)));
    // The member's left key follows its box.
    EXPECT_EQ(text_of(*after.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0/animations/0/"
                                        "keyframes/0/keyValues")),
              compact(R"([{"time":0,"value":{"val":0.0}},{"time":1000,"value":{"val":40.0}}])"));
    expect_stage_kept(before, after, {11}, {LayoutPair{}});
}

TEST(LayoutGroup, KeepsTheStageForTurnedAndScaledGroupsInEveryLayout) {
    // The members mix both width units and the pins 0, 1 and 2, and differ between the layouts, so
    // each layout needs its own conversion.
    const std::string members =
        member(11, entry(0, path(20, 10, 50, 40), R"({"rotate":20})") + "," +
                       entry(1, path(30, 5, 0.25, 40, 1), R"({"rotate":20})")) +
        "," +
        member(12,
               entry(0, path(5, 30, 0.5, 20, 1, 1)) + "," + entry(1, path(10, 50, 30, 20, 0, 2)));
    // The group has another transform in each layout: turned and stretched in the base one, turned
    // the other way, skewed and already translated in layout 1.
    KESMO_PARSE_OK(project,
                   manifest(R"({"rotate":30,"scaleX":2,"scaleY":1,"originX":0.25})", members,
                            "," + entry(1, path(80, 40, 120, 90),
                                        R"({"rotate":-45,"skewX":10,"translateX":7})")));
    const json::Value before = document_of(project);
    // Element 20 is no group and 11 is a member of one. They do not stop the fit as long as a
    // group is selected too.
    auto outcome = layout_group_elements(project, 1, 1, 0,
                                         std::vector<SelectedEntry>{{10, 0}, {20, 0}, {11, 0}});
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->is_changed());
    const json::Value after = document_of(*outcome->changed);
    expect_stage_kept(before, after, {11, 12}, {LayoutPair{}, LayoutPair{1, 0}});
    // The turned group's translation changed to keep them there.
    EXPECT_TRUE(after.at_pointer("/scenes/0/children/0/respProps/0/values/transform/translateX"));
}

TEST(LayoutGroup, RefusesOrLeavesFittedGroupsAlone) {
    // 12 is not animated (11 is, from l 20 at 0 ms).
    KESMO_PARSE_OK(project, manifest("{}", member(12, entry(0, path(0, 0, 100, 100)))));
    auto fitted = layout_group_elements(project, 1, 1, 0, std::vector<SelectedEntry>{{10, 0}});
    ASSERT_TRUE(fitted) << fitted.error().message;
    EXPECT_FALSE(fitted->is_changed());
    struct Row {
        std::int64_t scene;
        std::int64_t timeline;
        std::vector<SelectedEntry> selection;
        const char* message;
    };
    // A selection without any group is refused, unlike the mixed one in the test above. The last
    // row asks for the across layer, which this manifest does not have.
    for (const Row& row :
         {Row{1, 1, {{20, 0}, {12, 0}}, "Select a group"}, Row{1, 9, {{10, 0}}, "Unknown timeline"},
          Row{4, 1, {{10, 0}}, "Unknown scene"}, Row{1, 1, {{10, 1}}, "Unknown scene layer"}}) {
        SCOPED_TRACE(row.message);
        auto refused = layout_group_elements(project, row.scene, row.timeline, 0, row.selection);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, row.message);
    }
}

} // namespace
} // namespace kesmo::project
