#include <cstdint>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/organisation/reparent_keyframes.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// Scene 1 animates element 2 (main layer) in two layouts, across element
// [2] and a group 9 that an ungrouping deleted; scene 2 animates 2 as well.
json::Value document() {
    return parse(R"({"scenes":[
      {"id":1,"timelines":{"timelines":[{"id":1,"duration":3000,"respAnims":[
        {"hLayoutId":0,"vLayoutId":0,"animations":[
          {"element_id":2,"inherit":[],"keyframes":[
            {"type":84,"keyValues":[{"time":0,"value":{"x":100},"valueMinus":{"x":90}},{"time":3000,"value":{"x":0}}]},
            {"type":0,"keyValues":[{"time":0,"value":{"val":0.25}}]},
            {"type":6,"keyValues":[{"time":0,"value":{"x":1,"y":2}}],
             "motionPath":{"pathW":0,"pathH":0,"points":[{"x":1,"y":2,"x1":0,"y1":0,"x2":3},{"x":"a","y":5}]}}]},
          {"element_id":[2],"keyframes":[{"type":84,"keyValues":[{"time":0,"value":{"x":100}}]}]},
          {"element_id":9,"keyframes":[{"type":11,"keyValues":[{"time":5000,"value":{"val":1}}]}]}]},
        {"hLayoutId":3,"vLayoutId":0,"animations":[
          {"element_id":2,"inherit":[],"keyframes":[
            {"type":84,"keyValues":[{"time":0,"value":{"x":10}},{"time":500,"value":{"x":20}}]},
            {"type":2,"keyValues":[{"time":0,"value":{"val":5}}]}]}]}]}]}},
      {"id":2,"timelines":{"timelines":[{"id":1,"duration":100,"respAnims":[
        {"hLayoutId":0,"vLayoutId":0,"animations":[
          {"element_id":2,"keyframes":[{"type":84,"keyValues":[{"time":0,"value":{"x":100}}]}]}]}]}]}}]})");
}

GeometryRemaps remaps() {
    GeometryRemaps map;
    map[{2, {}}] = {{84, 1, -40, 60}, {0, 2, 0, 0.5}, {85, 1, 7, 7}, {2, 1, -3, 10}};
    // The other layout: x ends where the base does, top does not.
    map[{2, {3, 0}}] = {{84, 1, -40, 60}, {2, 1, -3, 11}};
    return map;
}

TEST(ReparentKeyframes, MapsKeysMotionPathsAndInheritance) {
    json::Value doc = document();
    const json::Value untouched_scene = *doc.at_pointer("/scenes/1");
    ASSERT_TRUE(reparent_keyframes(remaps(), doc, 0, LayerKind::Main, {9}, {}));
    const json::Value& base = *doc.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0");
    const json::Value& moved = *base.at_pointer("/animations/0/keyframes");
    EXPECT_EQ(text_of(*moved.at_pointer("/0/keyValues")),
              compact(R"([{"time":0,"value":{"x":60.0},"valueMinus":{"x":50.0}},
                          {"time":3000,"value":{"x":-40.0}}])"));
    EXPECT_EQ(text_of(*moved.at_pointer("/1/keyValues/0/value")), R"({"val":0.5})");
    // Motion keys and points shift by both translations; a point's missing
    // or junk members stay.
    EXPECT_EQ(text_of(*moved.at_pointer("/2/keyValues/0/value")), R"({"x":-39.0,"y":9.0})");
    EXPECT_EQ(
        text_of(*moved.at_pointer("/2/motionPath/points")),
        compact(R"([{"x":-39.0,"y":9.0,"x1":-40.0,"y1":7.0,"x2":-37.0},{"x":"a","y":12.0}])"));
    // The across element of the same id and the deleted group's animation.
    EXPECT_EQ(text_of(*base.at_pointer("/animations/1/keyframes/0/keyValues/0/value")),
              R"({"x":100})");
    ASSERT_EQ(base.find("animations")->as_array().size(), 2u);
    // Layout 3: x keeps the base's channel, the top is its own now.
    const json::Value& other = *doc.at_pointer("/scenes/0/timelines/timelines/0/respAnims/1");
    EXPECT_EQ(text_of(*other.at_pointer("/animations/0/inherit")), "[2]");
    EXPECT_EQ(text_of(*other.at_pointer("/animations/0/keyframes/0/keyValues/1/value")),
              R"({"x":-20.0})");
    // The deleted group's key at 5000 was the content end; the duration had
    // been shorter, so it stays.
    EXPECT_EQ(text_of(*doc.at_pointer("/scenes/0/timelines/timelines/0/duration")), "3000");
    // Only the edited scene on the main layer.
    EXPECT_EQ(*doc.at_pointer("/scenes/1"), untouched_scene);
}

TEST(ReparentKeyframes, DurationFollowsContentThatEndsEarlier) {
    json::Value doc = document();
    *doc.at_pointer("/scenes/0/timelines/timelines/0/duration") = json::Value::integer(5000);
    ASSERT_TRUE(reparent_keyframes(remaps(), doc, 0, LayerKind::Main, {9}, {}));
    EXPECT_EQ(text_of(*doc.at_pointer("/scenes/0/timelines/timelines/0/duration")), "3000");
}

TEST(ReparentKeyframes, AcrossLayerReachesEveryScene) {
    json::Value doc = document();
    ASSERT_TRUE(reparent_keyframes(remaps(), doc, 0, LayerKind::Across, {}, {}));
    EXPECT_EQ(text_of(*doc.at_pointer(
                  "/scenes/0/timelines/timelines/0/respAnims/0/animations/1/keyframes/0/"
                  "keyValues/0/value")),
              R"({"x":60.0})");
    // Plain-form ids are the main layer's: untouched.
    EXPECT_EQ(text_of(*doc.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0/animations/0/"
                                      "keyframes/0/keyValues/0/value")),
              R"({"x":100})");
}

TEST(ReparentKeyframes, RefusesKeysWithoutNumbers) {
    for (const char* value : {R"({"val":"0.25"})", R"({"x":0.25})", "3"}) {
        SCOPED_TRACE(value);
        json::Value doc = document();
        *doc.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes/1/"
                        "keyValues/0/value") = parse(value);
        const auto result = reparent_keyframes(remaps(), doc, 0, LayerKind::Main, {}, {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "Invalid geometry keyframe");
    }
}

} // namespace
} // namespace kesmo::project
