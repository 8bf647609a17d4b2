/*
 * Checks how elements change place among their siblings and between groups, through
 * `move_element_in_stack` with an order word or index, and `drag_elements` with a target and a
 * position. Children lists run from back to front, so the last entry is the frontmost. Each row
 * starts from a fresh `layer()`, which the call edits in place, and successful moves are compared
 * by the names that `order` reads back. Refusals are compared by their exact message.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/organisation/stacking_order.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

// Root: A B C D E and a group G (hidden) of five; T is a text in the root.
json::Value layer() {
    return parse(R"({"type":8,"children":[
      {"id":1,"name":"A"},{"id":2,"name":"B"},{"id":3,"name":"C"},{"id":4,"name":"D"},
      {"id":5,"name":"E","type":4},
      {"id":10,"name":"G","type":6,"isVisible":false,"children":[
        {"id":11,"name":"g1"},{"id":12,"name":"g2"},{"id":13,"name":"g3"},{"id":14,"name":"g4"},
        {"id":15,"name":"g5"}]}]})");
}

// Reads direct children only and does not check that `name` exists, so each child of `node` must
// have one. The extra group in the refusal test has unnamed children; whole trees are compared
// there instead.
std::string order(const json::Value& node) {
    std::string out;
    for (const json::Value& child : node.find("children")->as_array())
        out += (out.empty() ? "" : " ") + child.find("name")->as_string();
    return out;
}

TEST(StackingOrder, MovesBySiblingOrderWordsAndIndices) {
    struct Row {
        std::int64_t id;
        const char* arguments;
        const char* root; // root order after, "" when unchanged
        bool changed;
    };
    // An index counts positions once the element is out: without B the root is A C D E G, and
    // index 3 puts B between D and E. Empty arguments act like `front`. A step past either end
    // succeeds with `changed` false. G has five children, so index 5 appends to it.
    const std::vector<Row> rows{
        {2, R"({"order":"front"})", "A C D E G B", true},
        {4, R"({"order":"back"})", "D A B C E G", true},
        {10, R"({"order":"forward"})", "", false},
        {1, R"({"order":"backward"})", "", false},
        {3, R"({"order":"backward"})", "A C B D E G", true},
        {2, R"({"index":3})", "A C D B E G", true},
        {2, "{}", "A C D E G B", true},
        {1, R"({"parent_id":10,"index":5})", "B C D E G", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        json::Value root = layer();
        const auto result =
            move_element_in_stack(root, parse(row.arguments), row.id, 1, LayerKind::Main);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->find("changed")->is_true(), row.changed);
        EXPECT_EQ(order(root), *row.root ? row.root : order(layer()));
        // Names in the right order could hide another edit, so an unchanged row compares the whole
        // tree.
        if (!row.changed) {
            EXPECT_EQ(root, layer());
        }
    }
    // Into the hidden group: last, and hidden with it.
    json::Value root = layer();
    // A leaves the root first, so G slides from index 5 to 4. A had no `isVisible` of its own
    // before the move.
    ASSERT_TRUE(
        move_element_in_stack(root, parse(R"({"parent_id":10,"index":5})"), 1, 1, LayerKind::Main));
    EXPECT_EQ(order(*root.at_pointer("/children/4")), "g1 g2 g3 g4 g5 A");
    EXPECT_EQ(text_of(*root.at_pointer("/children/4/children/5/isVisible")), "false");
}

TEST(StackingOrder, RefusesBeforeAnyChange) {
    struct Row {
        std::int64_t id;
        const char* arguments;
        const char* message;
    };
    // Index 6 is one past the append position of G's five children. Element 12 is no group, yet
    // the message names the descendant rule, so that check wins over the one for the destination's
    // type. A bad order word is refused even with a usable index beside it.
    const std::vector<Row> rows{
        {1, R"({"parent_id":10,"index":6})", "Index exceeds the destination stack"},
        // Backward from index 4 into a group of two would land past its end.
        {5, R"({"parent_id":20,"order":"backward"})", "Index exceeds the destination stack"},
        {10, R"({"parent_id":12})", "A group cannot move into itself or a descendant"},
        {10, R"({"parent_id":10})", "A group cannot move into itself or a descendant"},
        {1, R"({"parent_id":5})", "Destination must be a group"},
        {1, R"({"order":"up","index":0})", "Invalid stacking order"},
        {99, "{}", "Unknown or locked element"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        json::Value root = layer();
        // Appending the second group keeps the indices of the other elements as they were. The
        // snapshot is taken afterwards so that it includes the group.
        root.find("children")
            ->as_array()
            .push_back(parse(R"({"id":20,"type":6,"children":[{"id":21},{"id":22}]})"));
        const json::Value before = root;
        const auto refused =
            move_element_in_stack(root, parse(row.arguments), row.id, 1, LayerKind::Main);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, row.message);
        EXPECT_EQ(root, before);
    }
}

TEST(DropIntoGroups, KeepsTheDraggedInDocumentOrder) {
    struct Row {
        std::vector<std::int64_t> dragged;
        const char* arguments;
        const char* root;
        const char* group;
    };
    // `below` lands just before the target in the list and `above` just after it. `inside` puts
    // newcomers first and leaves a present child alone: A goes ahead of g1 while g2 keeps its
    // place. `last_child` moves both to the end. Target 0 is the root, and dropping an element on
    // itself keeps the order.
    const std::vector<Row> rows{
        // Dragged in reverse: document order decides.
        {{2, 1}, R"({"target_id":4,"position":"below"})", "C A B D E G", "g1 g2 g3 g4 g5"},
        {{2, 1}, R"({"target_id":4,"position":"above"})", "C D A B E G", "g1 g2 g3 g4 g5"},
        {{1, 12}, R"({"target_id":10,"position":"inside"})", "B C D E G", "A g1 g2 g3 g4 g5"},
        {{1, 12}, R"({"target_id":10,"position":"last_child"})", "B C D E G", "g1 g3 g4 g5 A g2"},
        {{12}, R"({"target_id":0,"position":"inside"})", "g2 A B C D E G", "g1 g3 g4 g5"},
        {{1}, R"({"target_id":3,"position":"above"})", "B C A D E G", "g1 g2 g3 g4 g5"},
        {{4}, R"({"target_id":4,"position":"above"})", "A B C D E G", "g1 g2 g3 g4 g5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        json::Value root = layer();
        const auto result =
            drag_elements(root, row.dragged, 1, LayerKind::Main, parse(row.arguments));
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(order(root), row.root);
        // G is the last root child after each row, but its index varies: 4 once A has moved into
        // it, 6 once g2 has moved out to the root.
        EXPECT_EQ(order(*root.at_pointer(
                      "/children/" + std::to_string(root.find("children")->as_array().size() - 1))),
                  row.group);
    }
    // Already inside: reported, not moved, without `changed`.
    json::Value root = layer();
    // The third argument is the scene id, which comes back in the element's entry.
    const auto same = drag_elements(root, std::vector<std::int64_t>{11}, 1, LayerKind::Main,
                                    parse(R"({"target_id":10,"position":"inside"})"));
    ASSERT_TRUE(same);
    EXPECT_EQ(
        text_of(*same),
        R"({"changed":false,"elements":[{"element_id":11,"layer":"main","name":"g1","scene_id":1}]})");
    EXPECT_EQ(root, layer());
}

TEST(DropIntoGroups, RefusesBadRequests) {
    struct Row {
        const char* arguments;
        const char* message;
    };
    // Target 0 works as a container for `inside`, but the root has no siblings, so `below` it is
    // refused like an unknown id. Element 5 exists but has another type than a group.
    for (const Row& row : {
             Row{R"({"position":"below"})", "Missing drop target"},
             Row{R"({"target_id":4})", "Missing drop position"},
             Row{R"({"target_id":4,"position":"under"})", "Invalid drop position"},
             Row{R"({"target_id":5,"position":"inside"})", "The destination must be a group"},
             Row{R"({"target_id":0,"position":"below"})", "Unknown or locked element"},
         }) {
        SCOPED_TRACE(row.arguments);
        json::Value root = layer();
        const auto refused = drag_elements(root, std::vector<std::int64_t>{1}, 1, LayerKind::Main,
                                           parse(row.arguments));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, row.message);
    }
}

} // namespace
} // namespace kesmo::project
