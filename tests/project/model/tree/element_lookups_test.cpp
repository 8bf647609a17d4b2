/*
 * Exercises the functions that find, address, select and renumber elements in a layer, which is a
 * JSON tree linked through children arrays. The tests parse small trees and compare pointers,
 * paths, ids or error texts; a returned element pointer refers into the parsed value, so that
 * value has to outlive it. Paths are JSON pointers relative to the layer, and reveal_element_path
 * takes the same form as input. Two tests share locking_layer, where locks sit at different
 * depths.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/tree/element_lookups.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

TEST(ElementTree, FindsElementsDepthFirstAndListsNamesInPreOrder) {
    // Id 7 appears twice: the nested one comes first in document order.
    auto layer = json::parse(R"({"name":"Layer","children":[
        {"id":1,"name":"G","children":[{"id":7,"name":"inner"},{"id":"8","name":3}]},
        {"id":7,"name":"outer"},{"id":2.0,"name":"F"}]})");
    ASSERT_TRUE(layer);
    const json::Value* found = find_element_by_id(*layer, 7);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->find("name")->as_string(), "inner");
    EXPECT_EQ(find_element_by_id(*layer, 2), nullptr); // 2.0 is no id
    EXPECT_EQ(find_element_by_id(json::Value(), 1), nullptr);

    using Names = std::vector<std::pair<std::int64_t, std::string>>;
    // An element without an integer id is listed with -1, and one whose name is not a string with
    // an empty name, so the list still has one entry for each element below the layer.
    EXPECT_EQ(walk_element_names(*layer),
              (Names{{1, "G"}, {7, "inner"}, {-1, ""}, {7, "outer"}, {-1, "F"}}));
    // The layer's own name comes last, after the names of its descendants.
    EXPECT_EQ(collect_element_names(*layer),
              (std::vector<std::string>{"G", "inner", "", "outer", "F", "Layer"}));
}

TEST(ElementTree, FindsTheGroupThatHoldsAnElement) {
    auto layer = json::parse(R"({"type":8,"children":[
        {"id":1,"type":6,"children":[{"id":2,"type":6,"children":[{"id":3}]},{"id":4}]},
        {"id":5,"type":5,"children":[{"id":6}]},
        {"id":"g","type":6,"children":[{"id":7}]}]})");
    ASSERT_TRUE(layer);
    struct Row {
        std::int64_t id;
        std::optional<std::int64_t> parent;
    };
    // A non-group holder counts as the layer; a group without an id hides
    // its children.
    const Row rows[] = {{1, 0}, {3, 2}, {4, 1}, {6, 0}, {7, std::nullopt}, {9, std::nullopt}};
    // Element 3 answers 2, its nearest group, and not the outer 1. Element 6 sits in 5, whose type
    // is 5 and not 6, so the answer is 0 for the layer; 7 sits in a group whose id is a string and
    // gets nullopt, the same as the unknown 9.
    for (const Row& row : rows)
        EXPECT_EQ(find_parent_group(*layer, row.id), row.parent) << row.id;
}

TEST(ElementTree, TreeNodesCarryTheLockAboveThemAndTheirParent) {
    // Element 2 says isLocked false yet is reported locked, since the lock of group 1 passes down.
    auto layer = json::parse(R"({"children":[
        {"id":1,"type":6,"isLocked":true,"children":[{"id":2,"isLocked":false}]},
        {"id":3,"isLocked":"yes"},{"id":4,"isLocked":true},
        {"id":"g","type":6,"children":[{"id":5}]},{"id":6,"children":[]}]})");
    ASSERT_TRUE(layer);
    struct Row {
        std::int64_t id;
        bool locked;
        std::int64_t parent;
    };
    // Only a JSON true locks; a group without an integer id passes 0 on.
    const Row rows[] = {{1, true, 0}, {2, true, 1}, {3, false, 0}, {4, true, 0}, {5, false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        auto node = find_tree_node(*layer, row.id);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->element, find_element_by_id(*layer, row.id));
        EXPECT_EQ(node->locked, row.locked);
        EXPECT_EQ(node->parent_id, row.parent);
    }
    EXPECT_FALSE(find_tree_node(*layer, 9));
    EXPECT_FALSE(find_tree_node(json::Value(json::Object()), 1));
    // A search that starts inside a locked group reports every hit locked.
    auto inner = find_tree_node(*layer->at_pointer("/children/3"), 5, true, 77);
    // The start is the group with id "g"; having no integer id, it passes the given parent 77 on
    // to element 5.
    ASSERT_TRUE(inner);
    EXPECT_TRUE(inner->locked);
    EXPECT_EQ(inner->parent_id, 77);
}

TEST(ElementTree, FindsLayerContainers) {
    auto document = json::parse(R"({"scenes":[{"id":1},{"id":2}],"acrossScenes":[{"id":0}]})");
    ASSERT_TRUE(document);
    EXPECT_EQ(find_layer_container(*document, 2, LayerKind::Main),
              document->at_pointer("/scenes/1"));
    // The across layer ignores the scene id, so 5 finds the one entry of acrossScenes although no
    // scene has that id.
    EXPECT_EQ(find_layer_container(*document, 5, LayerKind::Across),
              document->at_pointer("/acrossScenes/0"));
    EXPECT_EQ(find_layer_container(*document, 3, LayerKind::Main), nullptr);
    EXPECT_EQ(find_layer_container(json::Value(json::Object()), 1, LayerKind::Across), nullptr);
}

using testing::compact;
using testing::parse;
using testing::text_of;

// A layer: group 1 (unlocked) holds locked 2 and group 3 (locked) with 4;
// 5 is locked at the top; 6 is a plain top-level element.
constexpr const char* locking_layer = R"({"children":[
    {"id":1,"type":6,"children":[{"id":2,"isLocked":true},
      {"id":3,"type":6,"isLocked":true,"children":[{"id":4}]}]},
    {"id":5,"isLocked":true},{"id":6},{"id":7,"children":[{"id":8}]}]})";

TEST(ElementPaths, AddressElementsByTheirPlaceBelowTheLayer) {
    const json::Value layer = parse(locking_layer);
    // The three parts are the element's path, its parent's path and its index in the parent's
    // children; a top-level element has an empty parent path.
    EXPECT_EQ(find_element_path(layer, 4),
              (ElementPath{"/children/0/children/1/children/0", "/children/0/children/1", 0}));
    EXPECT_EQ(find_element_path(layer, 6), (ElementPath{"/children/2", "", 2}));
    EXPECT_FALSE(find_element_path(layer, 9));
    // Results follow the order of the request, and element 2 is found although it is locked, so a
    // caller that wants to edit has to check locks separately. A single unknown id fails the whole
    // call.
    auto paths = locate_elements(layer, std::vector<std::int64_t>{6, 2});
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->size(), 2u);
    EXPECT_EQ((*paths)[1].path, "/children/0/children/0");
    EXPECT_EQ(locate_elements(layer, std::vector<std::int64_t>{6, 9}).error().message,
              "Unknown element");
}

TEST(LocateElement, FindsOnlyElementsThatMayBeEdited) {
    const json::Value layer = parse(locking_layer);
    struct Row {
        std::int64_t id;
        const char* answer; // the path, or the message
    };
    // Element 5 has a message of its own because it is locked directly below the layer; deeper
    // locks and unknown ids share one text, so the message cannot tell them apart.
    const Row rows[] = {
        {6, "/children/2"},
        {8, "/children/3/children/0"},
        {5, "The element or its parent is locked"}, // a locked child of the layer itself
        {2, "Unknown or locked element"},           // locked inside an unlocked group
        {4, "Unknown or locked element"},           // inside a locked group
        {9, "Unknown or locked element"},
    };
    for (const Row& row : rows) {
        auto located = locate_element(layer, row.id);
        EXPECT_EQ(located ? located->path : located.error().message, row.answer) << row.id;
    }
}

TEST(ArgumentElementIds, ReadsTheSelectionOfAnOperation) {
    // A list in element_ids wins over element_id, but a non-list such as "all" falls back to it.
    // An empty list counts as a bad selection and does not fall back.
    const std::pair<const char*, const char*> rows[] = {
        {R"({"element_ids":[3,1],"element_id":9})", "[3,1]"},
        {R"({"element_ids":"all","element_id":7})", "[7]"},
        {R"({"element_ids":[3,3]})", "Select distinct elements"},
        {R"({"element_ids":[]})", "Select distinct elements"},
        {R"({"element_ids":["3"]})", "Invalid element ID"},
        {R"({"element_id":7.0})", "Missing element IDs"},
    };
    for (auto [arguments, answer] : rows) {
        auto ids = argument_element_ids(parse(arguments));
        json::Array list;
        if (ids)
            for (std::int64_t id : *ids)
                list.push_back(json::Value::integer(id));
        EXPECT_EQ(ids ? text_of(list) : ids.error().message, answer) << arguments;
    }
    EXPECT_EQ(read_id_list(nullptr).error().message, "Expected a list of IDs");
    EXPECT_EQ(read_id_list(&parse("[1,2.5]").as_array()[0]).error().message,
              "Expected a list of IDs");
}

TEST(SelectedSiblings, GivesTheCommonParentAndSortedIndices) {
    const json::Value layer = parse(R"({"children":[{"id":1},{"id":2,"children":[{"id":3},
        {"id":4},{"id":5}]},{"id":6}]})");
    // Asked for as 5, 3, the indices come back sorted as 0, 2, so the result does not keep the
    // order of selection.
    auto siblings = selected_siblings(layer, std::vector<std::int64_t>{5, 3});
    ASSERT_TRUE(siblings);
    EXPECT_EQ(*siblings, (SiblingSelection{"/children/1", {0, 2}}));
    EXPECT_EQ(selected_siblings(layer, std::vector<std::int64_t>{6, 3}).error().message,
              "Choose siblings of one parent");
    EXPECT_EQ(selected_siblings(layer, std::vector<std::int64_t>{6, 9}).error().message,
              "Unknown or locked element");
}

TEST(NextFreeElementId, TakesTheLargerOfTheTreeAndTheCounter) {
    // The result is the larger of the counter and the highest tree id plus one: 1500 + 1 = 1501
    // beats 1200. Without a counter the start is 1000, so a highest id of 5 still gives 1000. The
    // last id handed out is 2147483646; an id of 9223372036854775807 must be refused before one is
    // added, as that sum would overflow.
    const std::pair<const char*, const char*> rows[] = {
        {R"({"children":[{"id":1},{"id":5,"children":[{"id":3}]}]})", "1000"},
        {R"({"nextChildId":1200,"children":[{"id":1,"children":[{"id":1500}]}]})", "1501"},
        {R"({"nextChildId":1200})", "1200"},
        {R"({"children":[{"id":2147483645}]})", "2147483646"},
        {R"({"children":[{"id":2147483646}]})", "No available IDs"},
        {R"({"children":[{"id":9223372036854775807}]})", "No available IDs"},
        {R"({"nextChildId":2147483647})", "No available IDs"},
    };
    for (auto [container, answer] : rows) {
        auto id = next_free_element_id(parse(container));
        EXPECT_EQ(id ? std::to_string(*id) : id.error().message, answer) << container;
    }
}

TEST(ReassignElementIds, NumbersATreeInPreOrder) {
    json::Value group =
        parse(R"({"id":7,"children":[{"id":8,"children":[{"name":"x"}]},{"id":9}]})");
    std::int64_t next = 2000;
    ElementIdMap ids;
    // The parent is numbered before its children, so 7 becomes 2000, 8 becomes 2001 and the
    // element without an id 2002. That one is recorded under -1, and next ends at 2004, the first
    // number not used.
    ASSERT_TRUE(reassign_element_ids(group, next, ids));
    EXPECT_EQ(text_of(group), compact(R"({"children":[{"children":[{"id":2002,"name":"x"}],
        "id":2001},{"id":2003}],"id":2000})"));
    EXPECT_EQ(ids, (ElementIdMap{{-1, 2002}, {7, 2000}, {8, 2001}, {9, 2003}}));
    EXPECT_EQ(next, 2004);

    json::Value repeated = parse(R"({"id":1,"children":[{"id":1}]})");
    ElementIdMap more;
    std::int64_t from = 10;
    EXPECT_EQ(reassign_element_ids(repeated, from, more).error().message,
              "Unable to allocate unique element IDs");
    json::Value last = parse(R"({"id":1,"children":[{"id":2}]})");
    std::int64_t top = 2147483646;
    // The map is emptied first so that an id 1 left from the previous call cannot be the cause of
    // the failure. The root takes 2147483646 and nothing is left for its child.
    EXPECT_EQ(reassign_element_ids(last, top, more = {}).error().message,
              "Unable to allocate unique element IDs");
}

TEST(ValueRefersToElement, FindsReferencesInTheirLayersForm) {
    const std::set<std::int64_t> ids{4};
    struct Row {
        const char* value;
        bool plain;
        bool array_form;
    };
    // The flag chooses the form: false matches a bare 4, true matches an array holding just 4.
    // Both action_data and speechSource hide a reference that would otherwise match, so neither is
    // searched.
    const Row rows[] = {
        {R"({"element_id":4})", true, false},
        {R"([{"a":{"element_id":[4]}}])", false, true},
        {R"({"element_id":[4,5]})", false, false},
        {R"({"action_data":{"element_id":4},"speechSource":{"element_id":[4]}})", false, false},
        {R"({"element_id":{"element_id":4}})", false, false}, // not searched further
        {R"({"x":[1,{"y":{"element_id":4}}]})", true, false},
        {R"("element_id")", false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(value_refers_to_element(parse(row.value), ids, false), row.plain) << row.value;
        EXPECT_EQ(value_refers_to_element(parse(row.value), ids, true), row.array_form)
            << row.value;
    }
    EXPECT_FALSE(value_refers_to_element(parse(R"({"element_id":4})"), {}, false));
}

TEST(ElementReference, NamesAnElementForTheCaller) {
    EXPECT_EQ(text_of(element_reference(parse(R"({"id":12,"name":"Logo","type":5})"), 3,
                                        LayerKind::Across)),
              compact(R"({"element_id":12,"layer":"across","name":"Logo","scene_id":3})"));
    EXPECT_EQ(text_of(element_reference(parse("{}"), 1, LayerKind::Main)),
              compact(R"({"element_id":null,"layer":"main","name":null,"scene_id":1})"));
}

TEST(RevealElementPath, ShowsTheElementAndTheAncestorsThatHideIt) {
    struct Row {
        const char* name;
        const char* layer;
        const char* expected;
    };
    // The path leads to item 2 of item 1. In the first row both are hidden and both get shown; in
    // the second the element is visible already, so its hidden group stays as it is; in the third
    // item 2 does not exist and nothing changes.
    const Row rows[] = {
        {"a hidden element in a hidden group",
         R"({"children":[{},{"isVisible":false,"children":[{},{},{"isVisible":false}]}]})",
         R"({"children":[{},{"children":[{},{},{"isVisible":true}],"isVisible":true}]})"},
        {"a visible element stops the walk",
         R"({"children":[{},{"isVisible":false,"children":[{},{},{"isVisible":true}]}]})",
         R"({"children":[{},{"children":[{},{},{"isVisible":true}],"isVisible":false}]})"},
        {"an element that is not there", R"({"children":[{},{"isVisible":false,"children":[]}]})",
         R"({"children":[{},{"children":[],"isVisible":false}]})"},
    };
    for (const Row& row : rows) {
        json::Value layer = parse(row.layer);
        reveal_element_path(layer, "/children/1/children/2");
        EXPECT_EQ(text_of(layer), compact(row.expected)) << row.name;
    }
}

} // namespace
} // namespace kesmo::project
