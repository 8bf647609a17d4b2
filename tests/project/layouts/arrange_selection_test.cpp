/*
 * Checks arrange_selection on small generated documents: the tests parse a manifest, run one
 * arrangement through run_arrangement, then read the results back with after_at.
 * expect_changes_below gets the pointers where the document may differ, so an element that should
 * stay still is checked by being left out of that list. Pointers use positions in the children
 * arrays, not element ids, so they depend on the order in which the child texts are joined.
 * Numbers are compared as JSON text, so "1" and "1.0" count as different results. The first
 * selected element is the reference unless the arguments name another one or the parent.
 */
#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/animation/sampling.hpp>

#include "../organisation/stage_corners.hpp"
#include "arrange_fixture.hpp"

namespace kesmo::project {
namespace {

using testing::after_at;
using testing::arrange_manifest;
using testing::box_values;
using testing::DocumentParts;
using testing::element_text;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::run_arrangement;
using testing::text_of;

// Builds the members of a pixel box without braces, as box_values expects, with the four unit
// codes already present. `pin` goes to coordinateType: with 0 the left value counts from the
// parent's left edge, with 1 from its right edge, which is why aligning right stores 300.0 in one
// case below and 0.0 in another.
std::string pixels(double l, double t, double w, double h, int pin = 0) {
    // Going through from_double spells whole numbers with a fraction, 100 as "100.0". Arranged
    // values get the same spelling, so the expected texts carry ".0" too.
    auto n = [](double x) { return json::write_compact(json::Value::from_double(x)); };
    return R"("l":)" + n(l) + R"(,"t":)" + n(t) + R"(,"w":)" + n(w) + R"(,"h":)" + n(h) +
           R"(,"unitX":0,"unitY":0,"unitW":0,"unitH":0,"coordinateType":)" + std::to_string(pin);
}

// Three boxes at the top of scene 1: 11 (100, 50) 100 x 40, 12 (300, 200)
// 50 x 60 and 13 (600, 100) 200 x 20.
const std::string three_boxes = element_text(11, box_values(pixels(100, 50, 100, 40))) + "," +
                                element_text(12, box_values(pixels(300, 200, 50, 60))) + "," +
                                element_text(13, box_values(pixels(600, 100, 200, 20)));

// `child` is the position in scene 1's children and entry 0 is the base layout. With three_boxes,
// box_member(1, "l") therefore points at the left edge of element 12, not of element 1.
std::string box_member(int child, const char* key) {
    return "/scenes/0/children/" + std::to_string(child) + "/respProps/0/values/path/" + key;
}

// Every row runs twice on one project: first with the last id dropped, which must be refused, then
// with the full selection. This pins the minimum count from both sides.
TEST(ArrangeSelection, EveryOperationByElementsAndByParentFromItsMinimumCount) {
    struct Row {
        const char* operation;
        // When true, the 800 x 600 stage supplies the edges, so one element is enough to align and
        // two are enough to distribute: 11 goes to 0 and 12 to 800 - 50 = 750, or to 600 - 60 =
        // 540 vertically.
        bool parent;
        std::vector<std::int64_t> ids; // the fewest the operation takes
        // Pointers with the number text they must hold afterwards. The same pointers are later
        // given as the full set of changes, so a row must name every value that moves.
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // The digit is the child's position plus one: l1 is element 11, l2 is 12 and t3 is 13.
    const std::string l1 = box_member(0, "l"), t1 = box_member(0, "t");
    const std::string l2 = box_member(1, "l"), t2 = box_member(1, "t");
    const std::string w2 = box_member(1, "w"), h2 = box_member(1, "h");
    // Vertical distribution moves 13, not 12, because the tops 50, 100 and 200 place 13 between
    // the others. For the bottom edges 90, 120 and 260 the middle is 175, and less the height of
    // 20 that gives a top of 155. For equal gaps, 210 of span less 120 of heights leaves 45 twice,
    // so the top is 90 + 45 = 135.
    const std::string t3 = box_member(2, "t");
    // Element 11 spans 100 to 200 horizontally, so the 50 wide element 12 lands at 100, at 150 -
    // 25 = 125 or at 200 - 50 = 150. When centres are distributed, 150 and 700 stay and 12's
    // centre goes to 425, so its left edge is 400. Equal horizontal gaps are (700 - 350) / 2 =
    // 175, which puts 12 at 200 + 175 = 375.
    const std::vector<Row> rows{
        {"align_left", false, {11, 12}, {{l2, "100.0"}}},
        {"align_center", false, {11, 12}, {{l2, "125.0"}}},
        {"align_right", false, {11, 12}, {{l2, "150.0"}}},
        {"align_top", false, {11, 12}, {{t2, "50.0"}}},
        {"align_middle", false, {11, 12}, {{t2, "40.0"}}},
        {"align_bottom", false, {11, 12}, {{t2, "30.0"}}},
        {"align_left", true, {12}, {{l2, "0.0"}}},
        {"align_center", true, {12}, {{l2, "375.0"}}},
        {"align_right", true, {12}, {{l2, "750.0"}}},
        {"align_top", true, {12}, {{t2, "0.0"}}},
        {"align_middle", true, {12}, {{t2, "270.0"}}},
        {"align_bottom", true, {12}, {{t2, "540.0"}}},
        {"distribute_left_edge", false, {11, 12, 13}, {{l2, "350.0"}}},
        {"distribute_horizontal_center", false, {11, 12, 13}, {{l2, "400.0"}}},
        {"distribute_right_edge", false, {11, 12, 13}, {{l2, "450.0"}}},
        {"distribute_top_edge", false, {11, 12, 13}, {{t3, "125.0"}}},
        {"distribute_vertical_center", false, {11, 12, 13}, {{t3, "140.0"}}},
        {"distribute_bottom_edge", false, {11, 12, 13}, {{t3, "155.0"}}},
        {"space_horizontally", false, {11, 12, 13}, {{l2, "375.0"}}},
        {"space_vertically", false, {11, 12, 13}, {{t3, "135.0"}}},
        {"distribute_left_edge", true, {11, 12}, {{l1, "0.0"}, {l2, "750.0"}}},
        {"distribute_horizontal_center", true, {11, 12}, {{l1, "0.0"}, {l2, "750.0"}}},
        {"distribute_right_edge", true, {11, 12}, {{l1, "0.0"}, {l2, "750.0"}}},
        {"distribute_top_edge", true, {11, 12}, {{t1, "0.0"}, {t2, "540.0"}}},
        {"distribute_vertical_center", true, {11, 12}, {{t1, "0.0"}, {t2, "540.0"}}},
        {"distribute_bottom_edge", true, {11, 12}, {{t1, "0.0"}, {t2, "540.0"}}},
        {"space_horizontally", true, {11, 12}, {{l1, "0.0"}, {l2, "750.0"}}},
        {"space_vertically", true, {11, 12}, {{t1, "0.0"}, {t2, "540.0"}}},
        {"same_width", false, {11, 12}, {{w2, "100.0"}}},
        {"same_height", false, {11, 12}, {{h2, "40.0"}}},
        {"same_size", false, {11, 12}, {{w2, "100.0"}, {h2, "40.0"}}},
        // The parent takes no part in matching sizes.
        {"same_width", true, {11, 12}, {{w2, "100.0"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.operation) + (row.parent ? " to the parent" : ""));
        const std::string arguments = std::string(R"({"operation":")") + row.operation + "\"" +
                                      (row.parent ? R"(,"relative_to":"parent"})" : "}");
        std::vector<SelectedEntry> selection;
        for (std::int64_t id : row.ids)
            selection.push_back({id, 0});

        KESMO_PARSE_OK(project, arrange_manifest({three_boxes}));
        // For rows that need a single element this leaves an empty selection, which has to be
        // refused with the same message.
        std::vector<SelectedEntry> fewer(selection.begin(), selection.end() - 1);
        expect_refusal(run_arrangement(project, {fewer, arguments}),
                       "Not enough elements for this arrangement");

        // This run uses the project that has just refused the shorter selection, so the expected
        // numbers hold only if the refusal left the boxes where they were.
        const OperationRun run = run_arrangement(project, {selection, arguments});
        std::vector<std::string> changed;
        for (const auto& [pointer, value] : row.expected) {
            EXPECT_EQ(after_at(run, pointer), value) << pointer;
            changed.push_back(pointer);
        }
        expect_changes_below(run, changed);
        // Fatal on purpose: back() on an empty undo list is undefined, so the label must not be
        // read if nothing was committed.
        ASSERT_FALSE(project.undo_list.empty());
        // The label comes from arrange_undo_name through the commit in run_arrangement. The three
        // size operations share one name, and alignment, distribution and spacing share the other.
        EXPECT_EQ(project.undo_list.back().label, std::string(row.operation).starts_with("same_")
                                                      ? "Set Same Size"
                                                      : "Set Alignment");
    }
}

// A reference counts only as an [id, layer] pair that matches a selected entry in both parts.
// Anything else is not an error; the first selected element is used instead.
TEST(ArrangeSelection, TheReferenceIsTheNamedSelectedElementElseTheFirst) {
    struct Row {
        const char* reference;
        const char* pointer;
        const char* value;
    };
    // Only the first row names a selected entry, so 12 moves to 11's left edge at 100. An
    // unselected id, the right id in the wrong layer and a bare number all fall back to 12, and
    // then 11 moves to 300.
    for (const Row& row : {Row{"[11,0]", "/scenes/0/children/1/respProps/0/values/path/l", "100.0"},
                           Row{"[99,0]", "/scenes/0/children/0/respProps/0/values/path/l", "300.0"},
                           Row{"[11,1]", "/scenes/0/children/0/respProps/0/values/path/l", "300.0"},
                           Row{"11", "/scenes/0/children/0/respProps/0/values/path/l", "300.0"}}) {
        SCOPED_TRACE(row.reference);
        KESMO_PARSE_OK(project, arrange_manifest({three_boxes}));
        // 12 is listed before 11 so that the named reference and the fallback give different
        // results; in the other order, the first row would pass even if the argument were ignored.
        const OperationRun run =
            run_arrangement(project, {{{12, 0}, {11, 0}},
                                      std::string(R"({"operation":"align_left","reference":)") +
                                          row.reference + "}"});
        EXPECT_EQ(after_at(run, row.pointer), row.value);
        expect_changes_below(run, {row.pointer});
    }
}

// Element 11, 100 x 50, inside group 10 (400 x 300 at the stage's corner).
std::string in_group(std::string_view child_path, std::string_view more = "") {
    // The group lies at the stage's corner, so positions inside it equal positions on the stage.
    // The child sits at children/0/children/0, and `more` adds members beside its path, such as a
    // transform.
    return R"({"id":10,"type":6,"name":"G","respProps":[)" +
           testing::layout_entry_text(box_values(pixels(0, 0, 400, 300))) + R"(],"children":[)" +
           element_text(11, box_values(child_path, more)) + "]}";
}

// The target is always the same place: in a parent 400 wide, a box of 100 must start at 300. The
// rows differ only in how that place is stored.
TEST(ArrangeSelection, AlignsRightInsideTheParentWithAndWithoutFlexibleLayout) {
    const std::string at = "/scenes/0/children/0/children/0/respProps/0/values";
    struct Row {
        const char* name;
        int pin;
        bool flexible;
        std::vector<std::pair<std::string, std::string>> expected;
        // Listed apart from `expected` because the two differ: a "(missing)" transform is a check
        // but not a change, and a newly created transform is named as a whole rather than by its
        // translateX.
        std::vector<std::string> changed;
    };
    // Flexible storage writes the edge as a fraction and takes the element's width back by
    // translation: 1.0 * 400 - 100 = 300. Pinned to the right, the distance to the edge is already
    // 0, so neither form needs a translation, and the flexible one only switches the unit.
    const std::vector<Row> rows{
        {"flexible",
         0,
         true,
         {{"/path/unitX", "1"}, {"/path/l", "1.0"}, {"/transform/translateX", "-100.0"}},
         {"/path/unitX", "/path/l", "/transform"}},
        {"fixed", 0, false, {{"/path/l", "300.0"}, {"/transform", "(missing)"}}, {"/path/l"}},
        {"fixed, pinned top right", 1, false, {{"/path/l", "0.0"}}, {"/path/l"}},
        {"flexible, pinned top right",
         1,
         true,
         {{"/path/unitX", "1"}, {"/path/l", "0.0"}, {"/transform", "(missing)"}},
         {"/path/unitX", "/path/l"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KESMO_PARSE_OK(project, arrange_manifest({in_group(pixels(20, 10, 100, 50, row.pin))}));
        const std::string arguments =
            std::string(R"({"operation":"align_right","relative_to":"parent","flexible_layout":)") +
            (row.flexible ? "true}" : "false}");
        const OperationRun run = run_arrangement(project, {{{11, 0}}, arguments});
        for (const auto& [member, value] : row.expected)
            EXPECT_EQ(after_at(run, at + member), value) << member;
        std::vector<std::string> changed;
        for (const std::string& member : row.changed)
            changed.push_back(at + member);
        expect_changes_below(run, changed);
    }
}

// A value is rewritten only when its number differs, not its spelling. Without that rule a stored
// 300 would turn into 300.0 and leave a change for an arrangement that moved nothing.
TEST(ArrangeSelection, AnArrangementThatMovesNothingIsNoChange) {
    struct Row {
        const char* name;
        std::string children;
        std::vector<SelectedEntry> selection;
        const char* arguments;
    };
    // The rows store whole numbers such as 300, 1 and -100 without a fraction, unlike pixels(), so
    // any needless rewrite shows up as a text difference. The last two rows also mix 100 with
    // 100.0 and 10 with 10.0, which must compare as equal.
    const std::vector<Row> rows{
        {"a stored 300 at the right edge",
         in_group(R"("l":300,"t":10,"w":100,"h":50,"unitX":0,"unitY":0)"),
         {{11, 0}},
         R"({"operation":"align_right","relative_to":"parent"})"},
        {"a stored flexible right edge",
         in_group(R"("l":1,"t":10,"w":100,"h":50,"unitX":1,"unitY":0)",
                  R"("transform":{"translateX":-100})"),
         {{11, 0}},
         R"({"operation":"align_right","relative_to":"parent","flexible_layout":true})"},
        {"left edges already in line",
         element_text(11, box_values(R"("l":100,"t":0,"w":10,"h":10)")) + "," +
             element_text(12, box_values(R"("l":100.0,"t":50,"w":30,"h":10)")),
         {{11, 0}, {12, 0}},
         R"({"operation":"align_left"})"},
        {"sizes already equal",
         element_text(11, box_values(R"("l":0,"t":0,"w":10,"h":20)")) + "," +
             element_text(12, box_values(R"("l":50,"t":0,"w":10.0,"h":20)")),
         {{11, 0}, {12, 0}},
         R"({"operation":"same_size"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KESMO_PARSE_OK(project, arrange_manifest({row.children}));
        const json::Value arguments = testing::parse(row.arguments);
        // Calls the operation directly, because OperationRun does not hold the outcome and so
        // cannot show is_changed(). This outcome is never committed; the run further down computes
        // and commits its own.
        auto outcome = arrange_selection(project, 1, 1, 0, row.selection, arguments);
        ASSERT_TRUE(outcome) << outcome.error().message;
        EXPECT_FALSE(outcome->is_changed());
        expect_changes_below(run_arrangement(project, {row.selection, row.arguments}), {});
    }
}

// Elements can be arranged together when they have the same parent, or when all of them are at the
// top level, even in different layers. Here 11 and 21 are in different groups, 30 is at the top of
// the scene and 40 at the top of the across-scene layer.
TEST(ArrangeSelection, ElementsOfOneContainerOrAllAtTheTopOfTheirLayers) {
    const std::string children =
        in_group(pixels(20, 10, 100, 50)) + "," + R"({"id":20,"type":6,"name":"H","respProps":[)" +
        testing::layout_entry_text(box_values(pixels(400, 0, 400, 300))) + R"(],"children":[)" +
        element_text(21, box_values(pixels(5, 5, 10, 10))) + "]}," +
        element_text(30, box_values(pixels(250, 300, 10, 10)));
    const std::string across = element_text(40, box_values(pixels(700, 20, 10, 10)));
    // The refused pairs are two groups, top level with nested, and nested with the other layer's
    // top level. The second number of an entry is the layer: 0 for the scene, 1 for the
    // across-scene layer.
    for (const std::vector<SelectedEntry>& selection :
         {std::vector<SelectedEntry>{{11, 0}, {21, 0}}, {{30, 0}, {11, 0}}, {{11, 0}, {40, 1}}}) {
        SCOPED_TRACE(selection[1].element_id);
        KESMO_PARSE_OK(project, arrange_manifest({children, "", across}));
        expect_refusal(run_arrangement(project, {selection, R"({"operation":"align_left"})"}),
                       "Choose elements that share a container");
    }
    // Top-level elements of the scene and of the across-scene layer align
    // together, in either order.
    for (const auto& [selection, pointer, value] :
         {std::tuple{std::vector<SelectedEntry>{{30, 0}, {40, 1}},
                     "/acrossScenes/0/children/0/respProps/0/values/path/l", "250.0"},
          std::tuple{std::vector<SelectedEntry>{{40, 1}, {30, 0}},
                     "/scenes/0/children/2/respProps/0/values/path/l", "700.0"}}) {
        // Parsed anew for each order, since the first run moves 40 to 250 and would otherwise
        // change the reference of the second, which expects 40 still at 700.
        KESMO_PARSE_OK(project, arrange_manifest({children, "", across}));
        const OperationRun run =
            run_arrangement(project, {selection, R"({"operation":"align_left"})"});
        EXPECT_EQ(after_at(run, pointer), value);
        expect_changes_below(run, {pointer});
    }
}

// Aligning tops may touch only the top edge, in the stored box and in its track. The left edge is
// animated as well, so a write of sampled values that were not arranged would be noticed.
TEST(ArrangeSelection, AnimatedElementsChangeOnlyTheArrangedValuesKeyedAtThePlayhead) {
    // 12 moves from (100, 200) at 0 ms to (300, 400) at 1000 ms.
    const std::string animations =
        R"({"element_id":12,"inherit":[],"keyframes":[
          {"type":0,"unit":"px","keyValues":[{"time":0,"value":{"val":100}},{"time":1000,"value":{"val":300}}],"keyframeSegments":[{"easingCurve":0,"hasTransition":true}]},
          {"type":2,"unit":"px","keyValues":[{"time":0,"value":{"val":200}},{"time":1000,"value":{"val":400}}],"keyframeSegments":[{"easingCurve":0,"hasTransition":true}]}]})";
    DocumentParts parts{
        element_text(11, box_values(pixels(100, 50, 100, 40))) + "," +
            element_text(12, box_values(pixels(100, 200, 50, 60), R"("opacity":0.5)")),
        animations};
    // With this setting on, the new top is also written as a key at the playhead, as the expected
    // key list below shows.
    parts.settings = R"("autoKeyframeMode":true,)";
    KESMO_PARSE_OK(project, arrange_manifest(parts));
    // At 500 ms element 12 stands at (200, 300), halfway between its keys, while its stored box
    // says (100, 200). Its top has to reach 50, the top of 11.
    const OperationRun run =
        run_arrangement(project, {{{11, 0}, {12, 0}}, R"({"operation":"align_top"})", 500});
    const std::string stored = "/scenes/0/children/1/respProps/0/values";
    const std::string channels =
        "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes";
    // Compares the whole values object, so the stored left edge must still be 100.0 and the
    // opacity must survive. Only the top differs from the input.
    EXPECT_EQ(after_at(run, stored),
              testing::compact(box_values(R"("l":100.0,"t":50.0,"w":50.0,"h":60.0,"unitX":0,
                  "unitY":0,"unitW":0,"unitH":0,"coordinateType":0)",
                                          R"("opacity":0.5)")));
    // The sampled left edge (200 at 500 ms) is not written back.
    EXPECT_EQ(run.text_after.find(R"("l":200)"), std::string::npos);
    // Index 1 is the track of the top edge. The arranged 50.0 is inserted between the existing
    // keys in time order, and the keys at 0 and 1000 ms keep their values.
    EXPECT_EQ(after_at(run, channels + "/1/keyValues"),
              testing::compact(R"([{"time":0,"value":{"val":200}},
                  {"time":500,"type":6,"value":{"val":50.0},"valueMinus":{"val":50.0}},
                  {"time":1000,"value":{"val":400}}])"));
    // A third key splits the one segment between the old keys, so the segments change along with
    // the keys. Track 0, the left edge, is absent from the list and must stay as it was.
    expect_changes_below(
        run, {stored + "/path/t", channels + "/1/keyValues", channels + "/1/keyframeSegments"});
}

// Here the reference is the animated element and the one that moves is not. Using the stored top
// would give 200.0 instead of the 300.0 halfway between 200 and 400.
TEST(ArrangeSelection, ElementsAreMeasuredAsTheyStandAtThePlayhead) {
    // The reference is at t 300 at 500 ms (200 as stored): 12 of the scene,
    // or 40 of the across-scene layer, which timelines name as [40].
    auto animation = [](std::string_view owner) {
        return R"({"element_id":)" + std::string(owner) + R"(,"inherit":[],"keyframes":[
          {"type":2,"unit":"px","keyValues":[{"time":0,"value":{"val":200}},{"time":1000,"value":{"val":400}}],"keyframeSegments":[{"easingCurve":0,"hasTransition":true}]}]})";
    };
    // Stored at top 200 like element 12, so both owners must lead to the same result. The element
    // is present in both runs, but animated only when the owner is "[40]".
    const std::string across = element_text(40, box_values(pixels(0, 200, 10, 10)));
    for (const auto& [owner, reference] :
         {std::pair{"12", SelectedEntry{12, 0}}, {"[40]", SelectedEntry{40, 1}}}) {
        SCOPED_TRACE(owner);
        KESMO_PARSE_OK(project, arrange_manifest({three_boxes, animation(owner), across}));
        const OperationRun run =
            run_arrangement(project, {{reference, {11, 0}}, R"({"operation":"align_top"})", 500});
        EXPECT_EQ(after_at(run, box_member(0, "t")), "300.0");
        // 11 has no animation, so only its stored top changes, and the reference's keys are left
        // alone.
        expect_changes_below(run, {box_member(0, "t")});
    }
}

// Switching the unit of a stored left edge from pixels to a fraction also changes the meaning of
// its keys, so the whole track has to be converted with it.
TEST(ArrangeSelection, KeysOfAPositionThatBecomesAPercentageKeepTheArrangementAtThePlayhead) {
    // 11's left edge runs from 20 to 100 px; at 500 ms it is at 60.
    const std::string animations =
        R"({"element_id":11,"inherit":[],"keyframes":[
          {"type":0,"unit":"px","keyValues":[{"time":0,"value":{"val":20}},{"time":1000,"value":{"val":100}}],"keyframeSegments":[{"easingCurve":0,"hasTransition":true}]}]})";
    KESMO_PARSE_OK(project, arrange_manifest({in_group(pixels(20, 10, 100, 50)), animations}));
    const OperationRun run = run_arrangement(
        project, {{{11, 0}},
                  R"({"operation":"align_right","relative_to":"parent","flexible_layout":true})",
                  500});
    // Stops here on a refusal, because the lines below dereference pointers into the changed
    // document without checking them for null.
    ASSERT_TRUE(run.result) << run.result.error().message;
    const json::Value& element = *run.document_after.at_pointer("/scenes/0/children/0/children/0");
    const json::Value& values = *element.at_pointer("/respProps/0/values");
    EXPECT_EQ(text_of(*values.at_pointer("/path/unitX")), "1");
    EXPECT_EQ(text_of(*values.at_pointer("/transform/translateX")), "-100.0");
    // At the playhead the keys put the left edge where the stored one is:
    // the whole parent's width, less the translation, is the right edge.
    const json::Value sampled =
        sample_properties(*run.document_after.at_pointer("/scenes/0/timelines/timelines/0"),
                          LayoutPair{}, ElementLayer::Main, element, values, 500)
            .values;
    // 1.0 is a fraction of the 400 wide group; with the translation of -100 the box starts at 300
    // and ends at the right edge. The tolerance allows for rounding when the keys are
    // interpolated.
    EXPECT_NEAR(*sampled.at_pointer("/path/l")->as_double(), 1.0, 1e-12);
    // The outer keys are checked as well as the playhead. Left as pixels they would still read 20
    // and 100, far above 2, and the element would jump by many parent widths.
    for (std::uint32_t time : {0u, 1000u}) {
        const json::Value at =
            sample_properties(*run.document_after.at_pointer("/scenes/0/timelines/timelines/0"),
                              LayoutPair{}, ElementLayer::Main, element, values, time)
                .values;
        EXPECT_LT(*at.at_pointer("/path/l")->as_double(), 2) << time; // a fraction, no pixels
    }
    const std::string stored = "/scenes/0/children/0/children/0/respProps/0/values";
    expect_changes_below(run, {stored + "/path/l", stored + "/path/unitX", stored + "/transform",
                               "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/"
                               "keyframes/0"});
}

// The left edges 0, 0 and 100 put the middle one at 50, so one of the two tied elements stays and
// the other moves. The one selected first counts as first in order.
TEST(ArrangeSelection, DistributionOrdersByTheAnchorAndTiesBySelection) {
    // 11 and 12 share their left edge; their centres differ.
    const std::string children = element_text(11, box_values(pixels(0, 0, 10, 10))) + "," +
                                 element_text(12, box_values(pixels(0, 0, 20, 10))) + "," +
                                 element_text(13, box_values(pixels(100, 0, 10, 10)));
    // Each pair holds the id selected first and the child position of the element that must move.
    // Ordering by centres, 5 and 10, would put 11 first both times and fail the second case.
    for (const auto& [first, moved] : {std::pair{11, 1}, {12, 0}}) {
        SCOPED_TRACE(first);
        KESMO_PARSE_OK(project, arrange_manifest({children}));
        const OperationRun run =
            run_arrangement(project, {{{first, 0}, {first == 11 ? 12 : 11, 0}, {13, 0}},
                                      R"({"operation":"distribute_left_edge"})"});
        EXPECT_EQ(after_at(run, box_member(moved, "l")), "50.0");
        expect_changes_below(run, {box_member(moved, "l")});
    }
}

// Alignment works on the outline as drawn, not on the stored box, so the result is checked against
// corner points measured on the stage instead of against fixed numbers.
TEST(ArrangeSelection, RotatedOutlinesAlignOnTheStageAsTheBrowserDrawsThem) {
    // One element for each way of storing a position: two turned boxes, one of them scaled and
    // with its own origin, a plain pixel box, a box pinned to the right, and one whose left edge
    // is a fraction of the parent.
    const std::string children =
        element_text(11, box_values(pixels(100, 100, 100, 50), R"("transform":{"rotate":30})")) +
        "," +
        element_text(12, box_values(pixels(400, 300, 80, 40),
                                    R"("transform":{"rotate":-45,"scaleX":1.5,"originX":0.25})")) +
        "," + element_text(13, box_values(pixels(600, 20, 60, 30))) + "," +
        element_text(14, box_values(pixels(50, 400, 120, 30, 1))) + "," +
        element_text(15, box_values(R"("l":0.5,"t":250,"w":40,"h":40,"unitX":1,"unitY":0)"));
    KESMO_PARSE_OK(project, arrange_manifest({children}));
    const OperationRun run = run_arrangement(
        project, {{{11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}}, R"({"operation":"align_left"})"});
    ASSERT_TRUE(run.result) << run.result.error().message;
    // Turned boxes keep their place and move by their translation.
    EXPECT_EQ(after_at(run, box_member(1, "l")), "400.0");
    EXPECT_NE(after_at(run, "/scenes/0/children/1/respProps/0/values/transform/translateX"),
              "(missing)");
    // The reference, child 0, is not listed and so must not move. For the last three only the left
    // value may change; unit and pin stay as they were.
    expect_changes_below(run, {"/scenes/0/children/1/respProps/0/values/transform/translateX",
                               "/scenes/0/children/2/respProps/0/values/path/l",
                               "/scenes/0/children/3/respProps/0/values/path/l",
                               "/scenes/0/children/4/respProps/0/values/path/l"});

    // Case 0 is the reference before the run and the others are all five elements after it.
    // Including 11 again also shows that the reference itself kept its place.
    std::vector<testing::StageCase> cases{
        {*run.document_before.at_pointer("/scenes/0"), 11, LayoutPair{}}};
    for (std::int64_t id : {11, 12, 13, 14, 15})
        cases.push_back({*run.document_after.at_pointer("/scenes/0"), id, LayoutPair{}});
    std::vector<std::vector<std::array<double, 3>>> corners;
    testing::stage_corners(cases, corners);
    // Must be fatal, because corners[0] and cases[i] are indexed below on the assumption that both
    // lists match one to one.
    ASSERT_EQ(corners.size(), cases.size());
    // The smallest x of the corner points is the left edge of the outline, whichever corner the
    // rotation puts there. Starting from infinity lets the first corner replace the initial value.
    auto left_edge = [](const std::vector<std::array<double, 3>>& points) {
        double left = std::numeric_limits<double>::infinity();
        for (const auto& point : points)
            left = std::min(left, point[0]);
        return left;
    };
    const double reference = left_edge(corners[0]);
    for (std::size_t i = 1; i < corners.size(); ++i)
        EXPECT_NEAR(left_edge(corners[i]), reference, 1e-6) << "element " << cases[i].element;
}

// `inherit` lists the codes of what a breakpoint layout sets apart from the base: in these rows 0
// goes with the left edge and 84 with translateX. Base edits must leave breakpoint values alone,
// and edits made at a breakpoint must add their code.
TEST(ArrangeSelection, BreakpointLayoutsKeepOrMarkWhatTheySetApart) {
    // Each element has the base layout and breakpoint 1, with `inherit` in
    // the breakpoint's values; 12 is turned (it moves by translation), 13
    // is not (it moves its box).
    auto children = [](std::string_view inherit) {
        // The boxes are 10 x 10 and turned by 90 degrees, so the turned outline covers the same
        // square. The expected translations are therefore plain differences of the left edges.
        const std::string turned = R"("transform":{"rotate":90})";
        const std::string breakpoint = std::string(R"("inherit":)") + std::string(inherit);
        // Gives an element two entries, the base layout and one for breakpoint 1, with different
        // left edges so that the results show which layout was measured. `inherit` goes only into
        // the breakpoint entry.
        auto element = [&](int id, double base_left, double breakpoint_left, bool turn) {
            return element_text(id, box_values(pixels(base_left, 0, 10, 10), turn ? turned : ""),
                                testing::layout_entry_text(
                                    box_values(pixels(breakpoint_left, 0, 10, 10),
                                               turn ? turned + "," + breakpoint : breakpoint),
                                    1));
        };
        return element(11, 100, 150, false) + "," + element(12, 300, 200, true) + "," +
               element(13, 500, 400, false);
    };
    const std::string scene_layouts = testing::layout_entry_text("{}", 1);
    // `entry` is the position in respProps: 0 is the base layout and 1 the breakpoint's. `child`
    // is a position too, so values(1, 0) is the base layout of element 12.
    auto values = [](int child, int entry) {
        return "/scenes/0/children/" + std::to_string(child) + "/respProps/" +
               std::to_string(entry) + "/values";
    };
    const char* base = R"("responsiveMode":false,"hCurrentId":0,"vCurrentId":0)";
    const char* left = R"({"operation":"align_left"})";
    const std::vector<SelectedEntry> all{{11, 0}, {12, 0}, {13, 0}};
    struct Row {
        const char* name;
        const char* breakpoints;
        const char* inherit;
        std::vector<SelectedEntry> selection;
        const char* arguments;
        std::vector<std::pair<std::string, std::string>> expected; // every change
    };
    // At the base, 11 is at 100, so 12 moves by 100 - 300 = -200 and 13 gets 100. At the
    // breakpoint 11 is at 150, giving 150 - 200 = -50 and 150. In the last row 1.0 * 800 - 10 =
    // 790 puts 13 at the stage's right edge; its breakpoint layout lists only 0, yet must not
    // receive the translation, which would shift its own pixel position.
    const std::vector<Row> rows{
        {"base layout current",
         base,
         "[0,84]",
         all,
         left,
         {{values(1, 0) + "/transform/translateX", "-200.0"}, {values(2, 0) + "/path/l", "100.0"}}},
        {"breakpoint current",
         R"("responsiveMode":true,"hCurrentId":1,"vCurrentId":0)",
         "[]",
         all,
         left,
         {{values(1, 1) + "/transform/translateX", "-50.0"},
          {values(1, 1) + "/inherit", "[84]"},
          {values(2, 1) + "/path/l", "150.0"},
          {values(2, 1) + "/inherit", "[0]"}}},
        // A flexible position is a fraction and a translation together.
        {"base layout current, flexible",
         base,
         "[0]",
         {{13, 0}},
         R"({"operation":"align_right","relative_to":"parent","flexible_layout":true})",
         {{values(2, 0) + "/path/unitX", "1"},
          {values(2, 0) + "/path/l", "1.0"},
          {values(2, 0) + "/transform", R"({"translateX":-10.0})"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The members are given by position in the order of DocumentParts, with no animations and
        // no across-scene layer. The scene gets an entry for breakpoint 1 like its children.
        KESMO_PARSE_OK(project, arrange_manifest({children(row.inherit), "", "", row.breakpoints,
                                                  scene_layouts}));
        const OperationRun run = run_arrangement(project, {row.selection, row.arguments});
        std::vector<std::string> changed;
        for (const auto& [pointer, value] : row.expected) {
            EXPECT_EQ(after_at(run, pointer), value) << pointer;
            changed.push_back(pointer);
        }
        expect_changes_below(run, changed);
    }
}

// One document holds an element for every kind of refusal, and each row must fail with its own
// message. Many rows could break more than one rule, so the messages also fix which check answers
// first.
TEST(ArrangeSelection, RefusesWithoutChangingAnything) {
    // Element 16 is locked. Group 10 has no size, and its child 17 stores its left edge and height
    // as fractions. 19 has no layouts at all, 20 an empty list, and 21 one layout more than 11.
    // These members are what the rows below select.
    DocumentParts parts{
        three_boxes + "," +
        element_text(16, box_values(pixels(0, 0, 10, 10)), "", R"("isLocked":true)") + "," +
        R"({"id":10,"type":6,"name":"Z","respProps":[)" +
        testing::layout_entry_text(box_values(pixels(0, 0, 0, 0))) + R"(],"children":[)" +
        element_text(17, box_values(R"("l":0.5,"t":0,"w":10,"h":0.5,"unitX":1,"unitH":1)")) + "," +
        element_text(18, box_values(pixels(0, 0, 10, 10))) + "]}," +
        R"({"id":19,"type":0,"name":"Bare"},{"id":20,"type":0,"name":"Empty","respProps":[]},)" +
        element_text(21, box_values(pixels(0, 0, 10, 10)),
                     testing::layout_entry_text(box_values(pixels(0, 0, 10, 10)), 1)) +
        "," +
        // A parent almost without width: a percent position leaves the
        // range of numbers.
        R"({"id":22,"type":6,"name":"Thin","respProps":[)" +
        testing::layout_entry_text(box_values(R"("l":0,"t":0,"w":1e-300,"h":10)")) +
        R"(],"children":[)" + element_text(23, box_values(pixels(1e10, 0, 10, 10))) + "," +
        element_text(24, box_values(R"("l":0.5,"t":0,"w":10,"h":10,"unitX":1)")) + "]}"};
    parts.scene_layouts = testing::layout_entry_text("{}", 1);
    struct Row {
        std::vector<SelectedEntry> selection;
        const char* arguments;
        const char* message;
        // Scene and timeline default to the ones that exist, so only the two rows about unknown
        // ids set them.
        std::int64_t scene = 1;
        std::int64_t timeline = 1;
    };
    const char* left = R"({"operation":"align_left"})";
    // In the last row 24 would need the fraction 1e10 / 1e-300 = 1e310, beyond the largest double
    // of about 1.8e308. The width is tiny but not zero, so the zero size check does not catch it.
    // The unknown distribution has three elements so that the minimum count cannot be the reason
    // for its refusal.
    const std::vector<Row> rows{
        {{{11, 0}, {12, 0}}, "{}", "Missing arrangement"},
        {{{11, 0}, {12, 0}}, R"({"operation":["align_left"]})", "Missing arrangement"},
        {{{11, 0}, {12, 0}}, left, "Unknown scene", 9},
        {{{11, 0}, {12, 0}}, left, "Unknown timeline", 1, 9},
        {{{11, 0}, {12, 2}}, left, "Unknown layer"},
        {{{11, 0}, {12, 1}}, left, "Unknown scene layer"},
        {{{11, 0}, {16, 0}}, left, "The element or its parent is locked"},
        {{{11, 0}, {99, 0}}, left, "Unknown or locked element"},
        {{{11, 0}, {12, 0}}, R"({"operation":"align_diagonal"})", "Unknown alignment"},
        {{{11, 0}, {12, 0}, {13, 0}},
         R"({"operation":"distribute_widths"})",
         "Unknown distribution"},
        {{{11, 0}, {12, 0}}, R"({"operation":"turn_around"})", "Unsupported arrangement"},
        {{{11, 0}, {12, 0}}, R"({"operation":"same_depth"})", "Unsupported arrangement"},
        {{{11, 0}, {21, 0}}, left, "Element layouts do not match"},
        {{{18, 0}, {17, 0}}, left, "Parent has zero size"},
        {{{18, 0}, {17, 0}}, R"({"operation":"same_height"})", "Parent has zero size"},
        {{{20, 0}, {11, 0}}, R"({"operation":"same_width"})", "Missing reference size"},
        {{{11, 0}, {19, 0}}, R"({"operation":"same_width"})", "Missing element layouts"},
        {{{23, 0}, {24, 0}}, left, "Arrangement produced a non-finite value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.message) + " " + row.arguments);
        // A new project for every row, so a row that is wrongly accepted cannot change the
        // document the next rows depend on.
        KESMO_PARSE_OK(project, arrange_manifest(parts));
        expect_refusal(
            run_arrangement(project, {row.selection, row.arguments, 0, row.scene, row.timeline}),
            row.message);
    }
}

} // namespace
} // namespace kesmo::project
