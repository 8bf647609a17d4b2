/*
 * Checks how selected elements are gathered from a scene's own layer together with the animations
 * that belong to them. Most cases pass a parsed scene and a list of ids straight to
 * collect_layer_elements; the last ones go through copy_scene_elements, which finds the scene by
 * id in a project opened from a fixture. In the result, origins runs parallel to elements, so both
 * are read with the same index, while each animation carries its own timeline id and layout.
 */
#include <gtest/gtest.h>

#include <kesmo/project/elements/layer_copy.hpp>
#include <kesmo/project/files/open_project.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

// A group (1) with two children, a loose element (4) and a holder without
// an integer id around element 5; animations on two timelines, one of them
// owned through the across form [4].
const char* const scene_text = R"({"id":7,"children":[
    {"id":1,"type":6,"children":[{"id":2},{"id":3}]},
    {"id":4},
    {"id":"x","children":[{"id":5}]}],
  "timelines":{"timelines":[
    {"id":1,"respAnims":[{"hLayoutId":0,"vLayoutId":0,
      "animations":[{"element_id":2},{"element_id":4},{"element_id":[4]}]}]},
    {"id":2,"respAnims":[{"hLayoutId":3,"vLayoutId":1,"animations":[{"element_id":3}]}]}]}})";

// Keeps the order of the copy, so comparisons check order as well as content. Each copied element
// must have an integer id, since it is dereferenced unchecked.
std::vector<std::int64_t> ids_of(const CopiedLayer& copy) {
    std::vector<std::int64_t> ids;
    for (const json::Value& element : copy.elements)
        ids.push_back(*element.find("id")->as_integer());
    return ids;
}

// Element 2 lies inside group 1, so selecting both yields the group once and not the child again.
// Element 3 was not selected, but it comes with the group and brings its animation from timeline
// 2.
TEST(LayerCopy, ASelectedGroupComesWholeWithItsAnimationsOnEveryTimeline) {
    const json::Value scene = parse(scene_text);
    const std::int64_t group_and_child[] = {2, 1};
    auto copy = collect_layer_elements(scene, group_and_child);
    ASSERT_TRUE(copy) << copy.error().message;
    EXPECT_EQ(ids_of(*copy), std::vector<std::int64_t>{1});
    ASSERT_EQ(copy->origins.size(), 1u);
    EXPECT_FALSE(copy->origins[0].nested);
    EXPECT_EQ(copy->source_scene_id, 7);
    ASSERT_EQ(copy->animations.size(), 2u);
    EXPECT_EQ(copy->animations[0].timeline_id, 1);
    EXPECT_EQ(copy->animations[0].entry.find("element_id")->as_integer(), 2);
    EXPECT_EQ(copy->animations[1].timeline_id, 2);
    EXPECT_EQ(copy->animations[1].layout, (LayoutPair{3, 1}));
}

TEST(LayerCopy, NestedElementsRecordTheGroupTheyCameFrom) {
    const json::Value scene = parse(scene_text);
    const std::int64_t nested[] = {5, 3, 4};
    auto copy = collect_layer_elements(scene, nested);
    ASSERT_TRUE(copy) << copy.error().message;
    // Document order, whatever order the selection gives.
    EXPECT_EQ(ids_of(*copy), (std::vector<std::int64_t>{3, 4, 5}));
    ASSERT_EQ(copy->origins.size(), 3u);
    EXPECT_TRUE(copy->origins[0].nested);
    EXPECT_EQ(copy->origins[0].group_id, 1);
    EXPECT_FALSE(copy->origins[1].nested);
    EXPECT_FALSE(copy->origins[2].nested); // its holder has no id
    // Only the plain form of an owner id is an element of this layer.
    ASSERT_EQ(copy->animations.size(), 2u);
    // Animations follow the timelines, not the elements: 4 comes first because its entry is on
    // timeline 1, although 3 precedes it among the elements.
    EXPECT_EQ(copy->animations[0].entry.find("element_id")->as_integer(), 4);
    EXPECT_EQ(copy->animations[1].entry.find("element_id")->as_integer(), 3);
}

TEST(LayerCopy, Refusals) {
    const json::Value scene = parse(scene_text);
    const std::int64_t unknown[] = {9};
    auto none = collect_layer_elements(scene, unknown);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "Select elements on the main scene layer");
    const std::int64_t one[] = {4};
    // The scene's id must be an integer. Here it is the string "7", which refuses the copy even
    // though element 4 exists.
    auto nameless = collect_layer_elements(parse(R"({"id":"7","children":[{"id":4}]})"), one);
    ASSERT_FALSE(nameless);
    EXPECT_EQ(nameless.error().message, "Missing object ID");

    // The variable may share the namespace's name: lookup of a name before :: ignores variables.
    auto project = project::open_project_file(
        std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo", nullptr);
    ASSERT_TRUE(project) << project.error().message;
    const std::int64_t box[] = {12};
    auto missing = copy_scene_elements(*project, 5, box);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Unknown scene");
    auto copied = copy_scene_elements(*project, 1, box);
    ASSERT_TRUE(copied) << copied.error().message;
    EXPECT_EQ(ids_of(*copied), std::vector<std::int64_t>{12});
}

} // namespace
} // namespace kesmo::project
