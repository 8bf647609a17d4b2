/*
 * Covers element lookups in JSON layer trees, the records kept per layout, and the box an element
 * covers once transformed. The geometry is checked twice: with a few worked numbers, and with 120
 * random elements whose corners a Chromium oracle transforms. For the latter, border_box lays out
 * the untransformed box, the loop sends it as a list of transform steps, and the extremes of the
 * answered corners must match element_visual_bounds. Requests and cases share their index, which
 * ties an answer to its element.
 */
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/tree/element_tree.hpp>

#include "../../test_json.hpp"
#include "chromium_oracle.hpp"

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
    // Unusable members keep their place in the list: the id "8" and the id 2.0 become -1, and the
    // name 3 becomes an empty string.
    EXPECT_EQ(walk_element_names(*layer),
              (Names{{1, "G"}, {7, "inner"}, {-1, ""}, {7, "outer"}, {-1, "F"}}));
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
    // Type 6 marks a group. Element 4 gives 1, while 6, held by the type 5 element, gives 0, the
    // value that stands for the layer. An empty optional means either an unknown id or a holder
    // group without an integer id, so 0 and nullopt must not be treated alike.
    for (const Row& row : rows)
        EXPECT_EQ(find_parent_group(*layer, row.id), row.parent) << row.id;
}

TEST(ElementTree, FindsLayerContainers) {
    auto document = json::parse(R"({"scenes":[{"id":1},{"id":2}],"acrossScenes":[{"id":0}]})");
    ASSERT_TRUE(document);
    // Comparing pointers shows that the container is the one inside the document, so the document
    // must stay alive while it is used.
    EXPECT_EQ(find_layer_container(*document, 2, LayerKind::Main),
              document->at_pointer("/scenes/1"));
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
    EXPECT_EQ(find_element_path(layer, 4),
              (ElementPath{"/children/0/children/1/children/0", "/children/0/children/1", 0}));
    // For a top-level element the parent path is empty, which as a JSON pointer means the layer
    // itself.
    EXPECT_EQ(find_element_path(layer, 6), (ElementPath{"/children/2", "", 2}));
    EXPECT_FALSE(find_element_path(layer, 9));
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
    // Element 8 shows that a holder needs no type to be walked through. Element 4 has no lock
    // itself but lies in locked group 3.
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
    // element_ids is used when it is a list, even an empty one, and element_id only otherwise.
    // Repeated ids and an empty list give the same message, while a string id has its own. 7.0 is
    // no integer id, so it counts as missing.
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
    // Item 0 of the array is the number 1 and not a list. The parsed temporary lives until the end
    // of this statement, so its address is valid during the call.
    EXPECT_EQ(read_id_list(&parse("[1,2.5]").as_array()[0]).error().message,
              "Expected a list of IDs");
}

TEST(SelectedSiblings, GivesTheCommonParentAndSortedIndices) {
    const json::Value layer = parse(R"({"children":[{"id":1},{"id":2,"children":[{"id":3},
        {"id":4},{"id":5}]},{"id":6}]})");
    auto siblings = selected_siblings(layer, std::vector<std::int64_t>{5, 3});
    ASSERT_TRUE(siblings);
    EXPECT_EQ(*siblings, (SiblingSelection{"/children/1", {0, 2}}));
    EXPECT_EQ(selected_siblings(layer, std::vector<std::int64_t>{6, 3}).error().message,
              "Choose siblings of one parent");
    EXPECT_EQ(selected_siblings(layer, std::vector<std::int64_t>{6, 9}).error().message,
              "Unknown or locked element");
}

TEST(NextFreeElementId, TakesTheLargerOfTheTreeAndTheCounter) {
    // Row 1 takes the start value 1000, as 5 + 1 is lower and no counter is given. Row 2 takes
    // 1500 + 1 from a nested element, so the search goes below the top level. The upper limit
    // holds for the counter too: 2147483647 is refused even with no elements.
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
    // Numbers are given on the way down, so the child of 8 gets 2002 before the sibling 9 gets
    // 2003. The element that had no id gets one too and is recorded under -1.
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
    // Assigning an empty map first removes what the failed call may have left, so the error can
    // only come from the range: 2147483646 goes to the root and its child finds no id.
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
    // The rows are tried in both forms. [4,5] matches neither, as the array form wants 4 as its
    // sole item. The row with action_data and speechSource holds one reference of each form, which
    // shows that both members are passed over.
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
    // In row one the element is hidden, so it and its group are set visible. In row two it is
    // visible already, so the group's false stays. In row three the path has no target, and the
    // group is left hidden too.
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

TEST(LayoutRecords, ComeFromTheBreakpointLists) {
    auto pairs = breakpoint_layout_ids(parse(R"({"layoutBreakpoints":{"h":[[1,0],[2,600]],
        "v":[[3,0]]}})"));
    ASSERT_TRUE(pairs);
    // The base pair {0, 0} comes first, although neither list names it; then the h ids 1 and 2 are
    // each paired with the v id 3.
    EXPECT_EQ(*pairs, (std::vector<LayoutPair>{{0, 0}, {1, 3}, {2, 3}}));
    EXPECT_EQ(breakpoint_layout_ids(parse(R"({"layoutBreakpoints":{"h":5}})")).error().message,
              "Invalid breakpoint list");
    // The record's own hLayoutId 9 is replaced by those of the pairs, and its values are repeated
    // for each pair.
    EXPECT_EQ(text_of(expand_layout_records(parse(R"({"hLayoutId":9,"values":{"a":1}})"), *pairs)),
              compact(R"([{"hLayoutId":0,"vLayoutId":0,"values":{"a":1}},
                  {"hLayoutId":1,"vLayoutId":3,"values":{"a":1}},
                  {"hLayoutId":2,"vLayoutId":3,"values":{"a":1}}])"));
}

TEST(BuildOrganizeContext, SamplesTheCurrentTimelineOfTheScene) {
    const json::Value document = parse(R"({"width":800,"height":"600","scenes":[
        {"timelines":{"current_timeline":2,"timelines":[{"id":1},{"id":2}]}},
        {"timelines":{"current_timeline":5,"timelines":[{"id":1}]}},
        {"timelines":{"timelines":[]}}]})");
    // The argument after the document is an index into scenes. The context points into the
    // document, so the document has to outlive it. A height given as the string "600" counts as 0.
    const OrganizeContext first = build_organize_context(document, 0, LayerKind::Across, 250);
    EXPECT_EQ(first.current_timeline, document.at_pointer("/scenes/0/timelines/timelines/1"));
    EXPECT_EQ(first.stage, (PixelSize{800, 0}));
    EXPECT_EQ(first.layer, LayerKind::Across);
    EXPECT_EQ(first.time, 250u);
    // Timeline 5 does not exist in this scene, so its first timeline is taken; an empty list or an
    // index past the scenes gives a null current_timeline, which has to be checked before use.
    EXPECT_EQ(build_organize_context(document, 1, LayerKind::Main, 0).current_timeline,
              document.at_pointer("/scenes/1/timelines/timelines/0"));
    EXPECT_EQ(build_organize_context(document, 2, LayerKind::Main, 0).current_timeline, nullptr);
    EXPECT_EQ(build_organize_context(document, 7, LayerKind::Main, 0).current_timeline, nullptr);
}

TEST(ElementVisualBounds, TurnsAboutTheOriginAndMovesByTheOffset) {
    const json::Value rotated = parse(R"({"path":{"l":100,"t":50,"w":100,"h":20},
        "transform":{"rotate":90}})");
    auto near = [](const VisualBounds& b, VisualBounds e) {
        return std::abs(b.x - e.x) < 1e-9 && std::abs(b.y - e.y) < 1e-9 &&
               std::abs(b.width - e.width) < 1e-9 && std::abs(b.height - e.height) < 1e-9;
    };
    // With no origin given the box turns about its centre, (150, 60). A quarter turn makes 100 by
    // 20 into 20 by 100, so the corner is (150 - 10, 60 - 50) = (140, 10).
    EXPECT_TRUE(near(element_visual_bounds(rotated, {800, 600}, 0), {140, 10, 20, 100}));
    EXPECT_TRUE(near(element_visual_bounds(rotated, {800, 600}, 1), {141, 11, 20, 100}));
    // A border whose width is no number counts 1 on each side; a right pin
    // measures from the right edge.
    const json::Value pinned = parse(R"({"path":{"l":10,"t":0,"w":100,"h":20,
        "coordinateType":1},"border":{"style":1,"width":"thick"},"transform2d":{"scaleX":2}})");
    // The border makes the box 102 by 22 and puts its left edge at 800 - 10 - 102 = 688, with the
    // centre at 739. Doubled to 204 wide, it starts at 739 - 102 = 637.
    EXPECT_TRUE(near(element_visual_bounds(pinned, {800, 600}, 0), {637, 0, 204, 22}));
}

// The element's box in container pixels with its border, placed by its pin:
// what a page lays out before its transform.
struct BorderBox {
    double left, top, width, height;
};

// Needs a path with an integer coordinateType, and a style and width in a border if there is one,
// since the pointers and optionals are used unchecked.
BorderBox border_box(const json::Value& values, PixelSize container) {
    const PixelRect rect = element_rect_pixels(*values.find("path"), container);
    const json::Value* border = values.find("border");
    // Style 0 means no border. The width is counted twice, once for each side, so the box grows by
    // it in both directions.
    const double b = border && border->find("style")->as_integer() != 0
                         ? 2 * *border->find("width")->as_double()
                         : 0;
    const std::int64_t pin = *values.at_pointer("/path/coordinateType")->as_integer();
    BorderBox box{rect.left, rect.top, rect.width + b, rect.height + b};
    // For pins 1 and 2 rect.left is the distance to the right edge, so the width with its border
    // must be subtracted as well.
    if (pin == 1 || pin == 2)
        box.left = container.width - rect.left - box.width; // `right`
    if (pin == 2 || pin == 3)
        box.top = container.height - rect.top - box.height; // `bottom`
    return box;
}

TEST(ElementVisualBounds, AgreesWithChromiumForRandomTransforms) {
    // The fixed seed repeats the same cases on a given standard library, so a failure can be run
    // again.
    std::mt19937 random(7357);
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    auto coin = [&] { return std::uniform_int_distribution<int>(0, 1)(random) == 1; };
    struct Case {
        json::Value values;
        PixelSize container;
        double offset;
    };
    std::vector<Case> cases;
    json::Array requests;
    for (int i = 0; i < 120; ++i) {
        // In percent cases l and w are fractions of the container, while t and h stay in pixels.
        // Further down, i % 4 gives each of the four pins 30 cases.
        const bool percent = coin();
        json::Object path{
            {"l", json::Value::from_double(percent ? uniform(-0.5, 1) : uniform(-300, 900))},
            {"t", json::Value::from_double(uniform(-300, 900))},
            {"w", json::Value::from_double(percent ? uniform(0, 1) : uniform(0, 600))},
            {"h", json::Value::from_double(uniform(0, 600))},
            {"unitX", json::Value::integer(percent ? 1 : 0)},
            {"unitW", json::Value::integer(percent ? 1 : 0)},
            {"coordinateType", json::Value::integer(i % 4)},
        };
        // Origins outside 0 to 1 lie beyond the box, and negative scales mirror it, so the
        // smallest corner cannot be assumed to be the first.
        json::Object transform{
            {"originX", json::Value::from_double(uniform(-0.5, 1.5))},
            {"originY", json::Value::from_double(uniform(-0.5, 1.5))},
            {"originZ", json::Value::from_double(uniform(-100, 100))},
            {"scaleX", json::Value::from_double(uniform(-3, 3))},
            {"scaleY", json::Value::from_double(uniform(-3, 3))},
            {"scaleZ", json::Value::from_double(uniform(-3, 3))},
            {"rotate", json::Value::from_double(uniform(-720, 720))},
            {"rotateX", json::Value::from_double(uniform(-180, 180))},
            {"rotateY", json::Value::from_double(uniform(-180, 180))},
            {"skewX", json::Value::from_double(uniform(-60, 60))},
            {"skewY", json::Value::from_double(uniform(-60, 60))},
            {"translateX", json::Value::from_double(uniform(-500, 500))},
            {"translateY", json::Value::from_double(uniform(-500, 500))},
        };
        json::Object values{{"path", std::move(path)},
                            {coin() ? "transform" : "transform2d", std::move(transform)}};
        if (coin())
            values.set("border", json::Object{{"style", json::Value::integer(1)},
                                              {"width", json::Value::from_double(uniform(0, 12))}});
        Case c{json::Value(std::move(values)),
               {uniform(100, 1600), uniform(100, 1200)},
               coin() ? uniform(0, 8) : 0};

        // The page's view: the border box at its place, the transform list
        // about its origin.
        const BorderBox box = border_box(c.values, c.container);
        // t points into c.values, so it must not be used after c is moved into cases at the end of
        // the loop body.
        const json::Value* t =
            c.values.find("transform") ? c.values.find("transform") : c.values.find("transform2d");
        // originX and originY are fractions of the box with its border, while originZ is a length
        // already.
        const double ox = *t->find("originX")->as_double() * box.width;
        const double oy = *t->find("originY")->as_double() * box.height;
        const double oz = *t->find("originZ")->as_double();
        auto number = [](double value) { return json::Value::from_double(value); };
        auto step = [&](const char* name, std::initializer_list<json::Value> values) {
            json::Array operation{json::Value(name)};
            operation.insert(operation.end(), values.begin(), values.end());
            return json::Value(std::move(operation));
        };
        auto read = [&](const char* key) { return *t->find(key); };
        // Steps compose as in a CSS transform list, where the last one acts on a corner first:
        // move the origin to zero, scale, skew, rotate, translate, then move to the final place.
        // Changing the order changes the result.
        const json::Array operations{
            step("translate",
                 {number(c.offset + box.left + ox), number(c.offset + box.top + oy), number(oz)}),
            step("translate", {read("translateX"), read("translateY"), number(0)}),
            step("rotateX", {read("rotateX")}),
            step("rotateY", {read("rotateY")}),
            step("rotate", {read("rotate")}),
            step("skewX", {read("skewX")}),
            step("skewY", {read("skewY")}),
            step("scale", {read("scaleX"), read("scaleY"), read("scaleZ")}),
            step("translate", {number(-ox), number(-oy), number(-oz)}),
        };
        json::Array corners;
        // Corners are relative to the box itself, because the first step already adds left, top
        // and the offset.
        for (auto [x, y] :
             {std::pair{0.0, 0.0}, {box.width, 0.0}, {box.width, box.height}, {0.0, box.height}})
            corners.push_back(json::Array{json::Value::from_double(x), json::Value::from_double(y),
                                          json::Value::integer(0)});
        requests.push_back(
            json::Object{{"operations", operations}, {"points", std::move(corners)}});
        cases.push_back(std::move(c));
    }

    auto answer = kesmo::testing::ask_chromium_oracle(
        json::Object{{"cases", std::move(requests)}, {"task", "transform_points"}});
    // Without an answer from the oracle the test fails here and is not skipped.
    ASSERT_TRUE(answer) << answer.error().message;
    const json::Array& results = answer->find("results")->as_array();
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(text_of(cases[i].values));
        // Starting from the infinities lets the first corner set all four limits.
        double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
        for (const json::Value& point : results[i].as_array()) {
            const json::Array& p = point.as_array();
            // The fourth component has to be 1, as x and y are used below without dividing by it.
            ASSERT_EQ(*p[3].as_double(), 1); // no perspective
            min_x = std::min(min_x, *p[0].as_double());
            max_x = std::max(max_x, *p[0].as_double());
            min_y = std::min(min_y, *p[1].as_double());
            max_y = std::max(max_y, *p[1].as_double());
        }
        const VisualBounds bounds =
            element_visual_bounds(cases[i].values, cases[i].container, cases[i].offset);
        EXPECT_NEAR(bounds.x, min_x, 1e-6);
        EXPECT_NEAR(bounds.y, min_y, 1e-6);
        EXPECT_NEAR(bounds.width, max_x - min_x, 1e-6);
        EXPECT_NEAR(bounds.height, max_y - min_y, 1e-6);
    }
}

} // namespace
} // namespace kesmo::project
