#include <gtest/gtest.h>

#include <kesmo/project/layouts/container_sizes.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

// A scene with a base and a breakpoint layout; group 10 is half the stage in
// percent, group 11 inside it 100 x 50 pixels, group 12 has no box, element
// 20 is no group and holds group 21.
constexpr const char* layer_text = R"({"respProps":[{"hLayoutId":0,"vLayoutId":0},
  {"hLayoutId":3,"vLayoutId":0}],
  "children":[{"id":10,"type":6,"respProps":[
      {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"w":0.5,"h":0.5,"unitW":1,"unitH":1}}},
      {"hLayoutId":3,"vLayoutId":0,"values":{"path":{"w":0.25,"h":1,"unitW":1,"unitH":1}}}],
    "children":[{"id":11,"type":6,"respProps":[{"hLayoutId":0,"vLayoutId":0,
      "values":{"path":{"w":100,"h":50}}}],"children":[{"id":12,"type":6}]}]},
    {"id":20,"type":5,"children":[{"id":21,"type":6}]}]})";

TEST(ElementRectInContainer, ResolvesEachBoxOfTheChainPerLayout) {
    json::Value layer = parse(layer_text);
    PixelSize stage{800, 600};
    using Sizes = ContainerSizes;
    struct Row {
        std::int64_t group;
        Sizes sizes;
    };
    const Row rows[] = {
        {0, Sizes{{{0, 0}, {800, 600}}, {{3, 0}, {800, 600}}}},
        {10, Sizes{{{0, 0}, {400, 300}}, {{3, 0}, {200, 600}}}},
        // Layout 3 of group 11 falls back to its base entry.
        {11, Sizes{{{0, 0}, {100, 50}}, {{3, 0}, {100, 50}}}},
        // A group without a box passes its container's size on.
        {12, Sizes{{{0, 0}, {100, 50}}, {{3, 0}, {100, 50}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.group);
        auto sizes = element_rect_in_container(layer, row.group, stage);
        ASSERT_TRUE(sizes) << sizes.error().message;
        EXPECT_EQ(*sizes, row.sizes);
    }
}

TEST(ElementRectInContainer, FindsGroupsThroughGroupsOnly) {
    json::Value layer = parse(layer_text);
    for (std::int64_t group : {20, 21, 99}) {
        auto sizes = element_rect_in_container(layer, group, PixelSize{800, 600});
        ASSERT_FALSE(sizes) << group;
        EXPECT_EQ(sizes.error().message, "Missing parent group");
    }
    // A root without layouts has the base layout alone.
    auto sizes = element_rect_in_container(parse(R"({"children":[]})"), 0, PixelSize{5, 6});
    EXPECT_EQ(*sizes, (ContainerSizes{{{0, 0}, {5, 6}}}));
}

} // namespace
} // namespace kesmo::project
