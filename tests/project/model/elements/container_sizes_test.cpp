#include <gtest/gtest.h>

#include <kesmo/project/model/elements/container_sizes.hpp>

#include "../../test_json.hpp"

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

TEST(ElementRectInContainer, SamplesTheBoxesOfTheChainAtTheTime) {
    // The scene is 800 x 600 as stored and keyed to 400 wide; group 10 is
    // 100 wide as stored, keyed from 100 to 300 over a second as a scene
    // element and held at 500 as an across-scene element.
    const json::Value layer = parse(R"({"id":1,"type":8,"respProps":[{"hLayoutId":0,
        "vLayoutId":0,"values":{"path":{"w":800,"h":600}}}],"children":[{"id":10,"type":6,
        "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"w":100,"h":50}}}]}]})");
    const json::Value timeline = parse(R"({"id":1,"respAnims":[{"hLayoutId":0,"vLayoutId":0,
        "scene_animation":{"keyframes":[{"type":4,"keyValues":[{"time":0,"value":{"val":400}}]}]},
        "animations":[
          {"element_id":10,"keyframes":[{"type":4,"keyValues":[{"time":0,"value":{"val":100}},
            {"time":1000,"value":{"val":300}}],"keyframeSegments":[{"easingCurve":0,
            "hasTransition":true}]}]},
          {"element_id":[10],"keyframes":[{"type":4,"keyValues":[{"time":0,
            "value":{"val":500}}]}]}]}]})");
    struct Row {
        const char* name;
        std::int64_t group;
        RectSamplingOptions options;
        PixelSize size;
    };
    const Row rows[] = {
        {"as stored by default", 10, {}, {100, 50}},
        {"a scene element at the playhead",
         10,
         {&timeline, 500, RectSampling::MainLayer},
         {200, 50}},
        {"the scene record keyed too", 0, {&timeline, 500, RectSampling::MainLayer}, {400, 600}},
        {"an across-scene element", 10, {&timeline, 500, RectSampling::AcrossLayer}, {500, 50}},
        {"with the scene record as stored",
         0,
         {&timeline, 500, RectSampling::AcrossLayer},
         {800, 600}},
        {"stored, whatever the timeline", 10, {&timeline, 500, RectSampling::Stored}, {100, 50}},
    };
    for (const Row& row : rows) {
        auto sizes =
            element_rect_in_container(layer, row.group, PixelSize{1000, 1000}, row.options);
        ASSERT_TRUE(sizes) << row.name;
        EXPECT_EQ(*sizes, (ContainerSizes{{{0, 0}, row.size}})) << row.name;
    }
}

} // namespace
} // namespace kesmo::project
