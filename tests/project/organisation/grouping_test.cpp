/*
 * Calls the grouping and ungrouping functions directly on a layer value, which they edit in place
 * while returning a JSON summary. Because of that, the refusal tests compare the whole layer with
 * its earlier state to show that checks come before any edit. The scene id and layer kind passed
 * in show up in the summaries and messages, while the layer to edit is handed over separately.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/organisation/grouping.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// Text of one base layout entry, both layout ids 0, with a box given by left, top, width and
// height.
std::string box(int l, int t, int w, int h) {
    return R"({"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":)" + std::to_string(l) +
           R"(,"t":)" + std::to_string(t) + R"(,"w":)" + std::to_string(w) + R"(,"h":)" +
           std::to_string(h) + "}}}";
}

// Six top-level elements 1000..1005; 1001 has a second layout.
json::Value six() {
    // Element i stands at left 10 * i and top 5 * i and is 20 by 10, so the elements form a
    // staircase and the bounds of a selection are easy to work out by hand.
    std::string children;
    for (int i = 0; i < 6; ++i) {
        std::string layouts = box(10 * i, 5 * i, 20, 10);
        // In layout 1 the element keeps its left and size but has top 0 instead of 5. The other
        // five have no such entry, so a group over them must fall back on their base boxes there.
        if (i == 1)
            layouts +=
                R"(,{"hLayoutId":1,"vLayoutId":0,"values":{"path":{"l":10,"t":0,"w":20,"h":10}}})";
        children += std::string(i ? "," : "") + R"({"id":)" + std::to_string(1000 + i) +
                    R"(,"type":5,"name":"E)" + std::to_string(i) + R"(",)" +
                    (i == 3 ? R"("isVisible":false,)" : "") + R"("respProps":[)" + layouts + "]}";
    }
    // nextChildId is 1000 on purpose although 1000 to 1005 are taken, so grouping has to skip used
    // ids.
    return parse(R"({"type":8,"name":"Scene","nextChildId":1000,"children":[)" + children + "]}");
}

std::vector<std::string> names(const json::Value& node) {
    std::vector<std::string> out;
    for (const json::Value& child : node.find("children")->as_array())
        out.push_back(child.find("name")->as_string());
    return out;
}

OrganizeContext context() {
    // Sets the stage size and leaves the other fields at their defaults.
    OrganizeContext c;
    c.stage = {800, 600};
    return c;
}

TEST(Grouping, WrapsSiblingsWhereTheTopmostStood) {
    json::Value layer = six();
    // Given out of document order: the group still holds E1, E3, E4 in that order and takes the
    // place of E4, between E2 and E5.
    const std::vector<std::int64_t> selection{1004, 1001, 1003};
    const auto result =
        group_selected_elements(context(), layer, selection, 7, LayerKind::Main, {});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(names(layer), (std::vector<std::string>{"E0", "E2", "Group_1", "E5"}));
    const json::Value& group = *layer.at_pointer("/children/2");
    EXPECT_EQ(names(group), (std::vector<std::string>{"E1", "E3", "E4"}));
    // The stale counter of 1000 is passed over up to the first free id, 1006, and then stored as
    // 1007.
    EXPECT_EQ(
        text_of(*result),
        compact(
            R"({"changed":true,"element_id":1006,"layer":"main","name":"Group_1","scene_id":7})"));
    EXPECT_EQ(text_of(*layer.find("nextChildId")), "1007");
    // E3 was hidden before, and grouping makes it visible.
    EXPECT_TRUE(group.at_pointer("/children/1/isVisible")->is_true());
    // Base box spans 10..60 x 5..30; layout 1 moves only the top edge.
    EXPECT_EQ(
        text_of(*group.find("respProps")),
        compact(
            R"([{"hLayoutId":0,"vLayoutId":0,"values":{"background":{"fillStyle":0},"display":1,"inherit":[],"opacity":1,
                  "path":{"coordinateType":0,"h":25.0,"l":10.0,"t":5.0,"unitH":0,"unitW":0,"unitX":0,"unitY":0,"w":50.0}}},
                {"hLayoutId":1,"vLayoutId":0,"values":{"background":{"fillStyle":0},"display":1,"inherit":[2,5],"opacity":1,
                  "path":{"coordinateType":0,"h":30.0,"l":10.0,"t":0.0,"unitH":0,"unitW":0,"unitX":0,"unitY":0,"w":50.0}}}])"));
}

TEST(Grouping, RefusalsLeaveTheLayerAlone) {
    json::Value layer = six();
    // The first selected element in document order has no base layout.
    *layer.at_pointer("/children/1/respProps/0/hLayoutId") = json::Value::integer(2);
    const json::Value before = layer;
    struct Row {
        std::vector<std::int64_t> ids;
        const char* message;
    };
    // The first row names E2 before E1, but E1 comes first in the layer and is the one that lacks
    // the base layout. Both rows share one layer, so a partial edit by the first would also spoil
    // the second.
    for (const Row& row : {Row{{1002, 1001}, "Missing group base layout"},
                           Row{{1002, 999}, "Unknown or locked element"}}) {
        SCOPED_TRACE(row.message);
        const auto refused =
            group_selected_elements(context(), layer, row.ids, 7, LayerKind::Main, {});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, row.message);
        EXPECT_EQ(layer, before);
    }
}

json::Value nested() {
    return parse(R"({"type":8,"children":[
      {"id":1,"name":"A","type":5},
      {"id":2,"name":"G","type":6,"children":[
        {"id":3,"name":"C","type":5,"isLocked":true,"isVisible":false},
        {"id":4,"name":"H","type":6,"children":[{"id":5,"name":"D","type":5}]}]},
      {"id":6,"name":"L","type":6,"isLocked":true,"children":[{"id":7,"name":"E","type":5}]}]})");
}

TEST(Ungrouping, PutsChildrenInTheGroupsPlace) {
    json::Value layer = nested();
    const auto result =
        ungroup_selected_groups(layer, std::vector<std::int64_t>{2}, 3, LayerKind::Across);
    ASSERT_TRUE(result) << result.error().message;
    // One level is dissolved: H moves up as a whole and remains a group with D inside.
    EXPECT_EQ(names(layer), (std::vector<std::string>{"A", "C", "H", "L"}));
    // C was locked and hidden inside the group, and comes out unlocked and visible.
    EXPECT_EQ(text_of(*layer.at_pointer("/children/1")),
              compact(R"({"id":3,"isLocked":false,"isVisible":true,"name":"C","type":5})"));
    EXPECT_EQ(text_of(*result), compact(R"({"changed":true,"elements":[
                {"element_id":3,"layer":"across","name":"C","scene_id":3},
                {"element_id":4,"layer":"across","name":"H","scene_id":3}]})"));
}

TEST(Ungrouping, RefusesBeforeAnyChange) {
    struct Row {
        std::vector<std::int64_t> ids;
        const char* message;
    };
    // A group and a group nested in it cannot be dissolved together. The first two rows give the
    // same pair both ways round, and the message must name the inner and the outer one correctly
    // each time.
    const std::vector<Row> rows{
        {{4, 2}, "ungroup_elements failed: element 4 is inside element 2. Leave one of them out."},
        {{2, 4}, "ungroup_elements failed: element 4 is inside element 2. Leave one of them out."},
        {{1},
         "ungroup_elements failed: element 1 is not a group. Give group IDs from "
         "list_elements."},
        {{9},
         "Element 9 not found: the main layer of scene 3 has no element with that ID. Call "
         "list_elements for element IDs."},
        // Locked, so not found: its child would come out unlocked.
        {{6},
         "Element 6 not found: the main layer of scene 3 has no element with that ID. Call "
         "list_elements for element IDs."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        // Each row starts from a fresh tree, so the comparison with another fresh tree below
        // covers that row alone.
        json::Value layer = nested();
        const auto refused = ungroup_selected_groups(layer, row.ids, 3, LayerKind::Main);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, row.message);
        EXPECT_EQ(layer, nested());
    }
}

} // namespace
} // namespace kesmo::project
