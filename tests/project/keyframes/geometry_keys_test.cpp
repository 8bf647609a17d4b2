/*
 * Checks how geometry keyframes are rewritten when an element's box changes its unit, its pinned
 * side or its automatic height. The first half converts a single animation entry in place from an
 * explicit change. The second half passes the element before and after an edit to
 * update_geometry_keys, which has to find the affected channels itself across timelines and, for
 * across-scene elements, across scenes. Results are compared as compact JSON, so blanks in the
 * expected texts do not matter but the spelling of numbers does.
 */
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/keyframes/geometry_keys.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

struct ConvertRow {
    const char* name;
    const char* entry;
    // In order: old channel, new channel, old unit, new unit, parent size and element size along
    // the axis. Units are 0 for pixels, 1 for percent and 2 for automatic, so {4, 4, 0, 1, 400,
    // 100} turns 100 pixels into 100 / 400 = 0.25.
    GeometryChannelChange change;
    // When true, the converted channel is added to the entry's inherit list, as in the row that
    // expects [4]. When false, the same conversion leaves an empty list empty.
    bool current_layout;
    // Converted numbers are written as doubles, so a whole result has to be spelled 300.0 here;
    // 300 would not match.
    const char* expected; // the entry afterwards, or the message
};

// Only the first key has a valueMinus. A unit change converts it along with the value and must not
// add one to the second key.
constexpr const char* width_keys = R"({"inherit":[],"keyframes":[{"type":4,"unit":"px",
    "keyValues":[{"time":0,"value":{"val":100},"valueMinus":{"val":100}},
                 {"time":1000,"value":{"val":200}}],"keyframeSegments":[{}]}]})";
// Moving to the other side gives 400 - 100 - 0 = 300 and 400 - 100 - 50 = 250. Each key then gets
// a valueMinus equal to its new value, so the 40 is lost. In effectOrg the entry for channel 0 is
// renumbered to 1 and replaces the one already there.
constexpr const char* left_keys = R"({"keyframes":[{"type":0,"unit":"px",
    "keyValues":[{"time":0,"value":{"val":0}},
                 {"time":1000,"value":{"val":50},"valueMinus":{"val":40}}],
    "keyframeSegments":[{"easingCurve":1,"hasTransition":false}]}],
    "effectOrg":[[0,"a"],[1,"b"],[2,"c"]]})";

// clang-format off
const ConvertRow convert_rows[] = {
    {"width from pixels to percent", width_keys, {4, 4, 0, 1, 400, 100}, false,
     R"({"inherit":[],"keyframes":[{"type":4,"unit":"%",
        "keyValues":[{"time":0,"value":{"val":0.25},"valueMinus":{"val":0.25}},
                     {"time":1000,"value":{"val":0.5}}],"keyframeSegments":[{}]}]})"},
    {"width from percent back to pixels", R"({"keyframes":[{"type":4,"unit":"%",
        "keyValues":[{"time":0,"value":{"val":0.25}}]}]})", {4, 4, 1, 0, 400, 100}, false,
     R"({"keyframes":[{"type":4,"unit":"px","keyValues":[{"time":0,"value":{"val":100.0}}]}]})"},
    {"a parent without width cannot take percentages", width_keys, {4, 4, 0, 1, 0, 100}, false,
     "Cannot convert keyframes for this dimension"},
    {"pin from top left to top right", left_keys, {0, 1, 0, 0, 400, 100}, false,
     R"({"keyframes":[{"type":1,"unit":"px",
        "keyValues":[{"time":0,"value":{"val":300.0},"valueMinus":{"val":300.0}},
                     {"time":1000,"value":{"val":250.0},"valueMinus":{"val":250.0}}],
        "keyframeSegments":[{"easingCurve":7,"hasTransition":true}]}],
        "effectOrg":[[1,"a"],[2,"c"]]})"},
    {"pin change onto an axis that has both channels", R"({"keyframes":[
        {"type":0,"unit":"px","keyValues":[]},{"type":1,"unit":"px","keyValues":[]}]})",
     {0, 1, 0, 0, 400, 100}, false, "The element already has both coordinate channels on one axis"},
    {"a height that became automatic", R"({"keyframes":[{"type":5,"keyValues":[]},{"type":4}],
        "effectOrg":[[5,1],[4,2],[5,3]]})", {5, 5, 0, 2, 300, 50}, false,
     R"({"keyframes":[{"type":4}],"effectOrg":[[4,2]]})"},
    {"a listed side moves its listing along", R"({"inherit":[0,14],"keyframes":[
        {"type":0,"unit":"px","keyValues":[]}]})", {0, 1, 0, 0, 400, 100}, false,
     R"({"inherit":[0,14,1],"keyframes":[{"type":1,"unit":"px","keyValues":[],"keyframeSegments":[]}]})"},
    {"an unlisted side drops both listings", R"({"inherit":[1,14],"keyframes":[
        {"type":0,"unit":"px","keyValues":[]}]})", {0, 1, 0, 0, 400, 100}, false,
     R"({"inherit":[14],"keyframes":[{"type":1,"unit":"px","keyValues":[],"keyframeSegments":[]}]})"},
    {"the current breakpoint layout lists what it converts", width_keys, {4, 4, 0, 1, 400, 100}, true,
     R"({"inherit":[4],"keyframes":[{"type":4,"unit":"%",
        "keyValues":[{"time":0,"value":{"val":0.25},"valueMinus":{"val":0.25}},
                     {"time":1000,"value":{"val":0.5}}],"keyframeSegments":[{}]}]})"},
    {"a non-numeric key", R"({"keyframes":[{"type":4,"unit":"px","keyValues":[{"value":{"val":"1"}}]}]})",
     {4, 4, 0, 1, 400, 100}, false, "Expected numeric keyframes"},
    {"a non-numeric key moving sides", R"({"keyframes":[{"type":0,"keyValues":[{"value":{}}]}]})",
     {0, 1, 0, 0, 400, 100}, false, "Expected a numeric geometry keyframe"},
    {"keys that are no list", R"({"keyframes":[{"type":0,"keyValues":{}}]})",
     {0, 1, 0, 0, 400, 100}, false, "Invalid geometry keyframes"},
    {"keys of a unit change that are no list",
     R"({"keyframes":[{"type":4,"unit":"px","keyValues":{}}]})",
     {4, 4, 0, 1, 400, 100}, false, "Invalid keyframes"},
    {"a percentage beyond the double range in pixels",
     R"({"keyframes":[{"type":4,"unit":"%","keyValues":[{"time":0,"value":{"val":1e308}}]}]})",
     {4, 4, 1, 0, 400, 100}, false, "Keyframe conversion produced a non-finite value"},
    {"a side moved beyond the double range",
     R"({"keyframes":[{"type":0,"unit":"%","keyValues":[{"time":0,"value":{"val":1e308}}]}]})",
     {0, 1, 1, 0, 400, 100}, false, "Coordinate conversion produced a non-finite value"},
};
// clang-format on

TEST(ConvertGeometryChannels, Cases) {
    for (const auto& row : convert_rows) {
        SCOPED_TRACE(row.name);
        json::Value entry = parse(row.entry);
        // The 7 is the easing that segments get when a channel changes sides; the pin row expects
        // it along with hasTransition set to true. Unit changes leave the segments alone.
        auto result = convert_geometry_channels(entry, {row.change}, 7, row.current_layout);
        const std::string got = result ? text_of(entry) : result.error().message;
        // An expected text that starts with a brace is an entry and is compacted like the result;
        // other texts are error messages and are compared as they are.
        const std::string expected =
            std::string_view(row.expected).starts_with("{") ? compact(row.expected) : row.expected;
        EXPECT_EQ(got, expected);
        if (result) {
            // True tells the caller that something was converted, which is a separate answer from
            // success.
            EXPECT_TRUE(*result);
        } else {
            // Every refused row fails before its first write.
            EXPECT_EQ(text_of(entry), compact(row.entry));
        }
    }
}

TEST(ConvertGeometryChannels, NothingToConvert) {
    json::Value entry = parse(R"({"keyframes":[{"type":4}]})");
    // The change concerns channel 0 but the entry has only channel 4. That is a success with the
    // answer false, and the entry must stay as it was.
    auto result = convert_geometry_channels(entry, {{0, 1, 0, 0, 400, 100}}, 0, false);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(text_of(entry), compact(R"({"keyframes":[{"type":4}]})"));
}

// A document with two scenes whose first timelines animate the box of
// element 5 (and of across-scene element 5 in both).
json::Value geometry_document() {
    // The durations are chosen with care. The first timeline's 3000 equals its last height key, so
    // it counts as following the content, while the second has 5000 with its last key at 3000. A
    // plain element_id of 5 is the scene's own element, and the list [5] is the across-scene one.
    return parse(R"({"scenes":[
      {"id":1,"timelines":{"timelines":[
        {"id":1,"duration":3000,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
          {"element_id":5,"keyframes":[
            {"type":0,"unit":"px","keyValues":[{"time":0,"value":{"val":0}},
                                               {"time":1000,"value":{"val":50}}],
             "keyframeSegments":[{}]},
            {"type":5,"unit":"px","keyValues":[{"time":0,"value":{"val":50}},
                                               {"time":3000,"value":{"val":80}}],
             "keyframeSegments":[{}]}]},
          {"element_id":[5],"keyframes":[{"type":4,"unit":"px",
            "keyValues":[{"time":0,"value":{"val":100}}],"keyframeSegments":[]}]}]}]},
        {"id":2,"duration":5000,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
          {"element_id":5,"keyframes":[{"type":5,"unit":"px",
            "keyValues":[{"time":3000,"value":{"val":1}}]}]}]}]}]}},
      {"id":2,"timelines":{"timelines":[
        {"id":1,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
          {"element_id":[5],"keyframes":[{"type":4,"unit":"px",
            "keyValues":[{"time":0,"value":{"val":200}}],"keyframeSegments":[]}]}]}]}]}}]})");
}

// The path is pasted in as raw JSON, so it has to be a complete object. It becomes the box in the
// base layout 0, 0.
json::Value box_element(std::string_view path) {
    return parse(R"({"id":5,"type":5,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" +
                 std::string(path) + "}}]}");
}

TEST(UpdateGeometryKeys, PinChangeMovesTheKeysToTheOtherSide) {
    json::Value document = geometry_document();
    // Maps scene 1, timeline 1 to easing 3, which is the value the rewritten segment is expected
    // to carry.
    const TimelineEasings easings{{{1, 1}, 3}};
    const ContainerSizes parents{{LayoutPair{}, PixelSize{400, 300}}};
    const json::Value before = box_element(R"({"l":0,"t":0,"w":100,"h":50})");
    // The new coordinateType is what marks the change of side. Width and height stay the same, so
    // only the horizontal channel has to move.
    const json::Value after = box_element(R"({"l":300,"t":0,"w":100,"h":50,"coordinateType":1})");
    ASSERT_TRUE(update_geometry_keys(
        document, {{}, easings, 1, ElementLayer::Main, 1, 0, before, after, parents}));
    // At the playhead the element sits at 0; with its 100 pixels it ends
    // 300 pixels before the parent's right edge.
    EXPECT_EQ(text_of(*document.at_pointer(
                  "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes/0")),
              compact(R"({"type":1,"unit":"px",
                "keyValues":[{"time":0,"value":{"val":300.0},"valueMinus":{"val":300.0}},
                             {"time":1000,"value":{"val":250.0},"valueMinus":{"val":250.0}}],
                "keyframeSegments":[{"easingCurve":3,"hasTransition":true}]})"));
}

TEST(UpdateGeometryKeys, AnAutomaticHeightDropsItsChannelAndTheDurationFollows) {
    json::Value document = geometry_document();
    const json::Value before = box_element(R"({"w":100,"h":50})");
    // A unitH of 2 makes the height automatic. Its keys are removed rather than converted, so the
    // call succeeds although no parent sizes are given.
    const json::Value after = box_element(R"({"w":100,"h":2,"unitH":2})");
    ASSERT_TRUE(
        update_geometry_keys(document, {{}, {}, 1, ElementLayer::Main, 1, 0, before, after, {}}));
    const json::Value& first = *document.at_pointer("/scenes/0/timelines/timelines/0");
    // The height channel is gone and the horizontal one remains. Its last key is at 1000, which
    // becomes the new end of the content and so the duration expected below.
    EXPECT_EQ(first.at_pointer("/respAnims/0/animations/0/keyframes")->as_array().size(), 1u);
    // Its duration had followed the content to 3000; it follows it back.
    EXPECT_EQ(text_of(*first.find("duration")), "1000");
    // The second timeline's longer duration stays.
    const json::Value& second = *document.at_pointer("/scenes/0/timelines/timelines/1");
    // Timelines other than the edited one lose their height keys too. The animation entry stays
    // with an empty list, and 5000 was already longer than the content, so it is not shortened.
    EXPECT_EQ(text_of(*second.at_pointer("/respAnims/0/animations/0/keyframes")), "[]");
    EXPECT_EQ(text_of(*second.find("duration")), "5000");
}

TEST(UpdateGeometryKeys, AcrossSceneElementsInEveryScene) {
    json::Value document = geometry_document();
    const ContainerSizes parents{{LayoutPair{}, PixelSize{400, 300}}};
    const json::Value before = box_element(R"({"w":100,"h":50})");
    const json::Value after = box_element(R"({"w":0.25,"h":50,"unitW":1})");
    ASSERT_TRUE(update_geometry_keys(
        document, {{}, {}, 1, ElementLayer::Across, 1, 0, before, after, parents}));
    // The width keys are divided by the parent's 400 pixels, so 100 becomes 0.25 in the first
    // scene.
    EXPECT_EQ(
        text_of(*document.at_pointer(
            "/scenes/0/timelines/timelines/0/respAnims/0/animations/1/keyframes/0/keyValues")),
        compact(R"([{"time":0,"value":{"val":0.25}}])"));
    // Scene 2 is converted although the edit names scene 1, because an across-scene element has
    // one box for all scenes: 200 / 400 = 0.5. Left alone, the 200 would be read in the new unit.
    EXPECT_EQ(
        text_of(*document.at_pointer(
            "/scenes/1/timelines/timelines/0/respAnims/0/animations/0/keyframes/0/keyValues")),
        compact(R"([{"time":0,"value":{"val":0.5}}])"));
    // The scene element with the same id is another element.
    EXPECT_EQ(text_of(*document.at_pointer(
                  "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes/1/unit")),
              R"("px")");
}

TEST(UpdateGeometryKeys, CurrentBreakpointLayoutInResponsiveMode) {
    // Responsive mode is on and the animation belongs to layout 2, 0, which is also the layout
    // being edited. The inherit list starts empty so that what the update adds can be seen.
    json::Value document = parse(R"({"layoutBreakpoints":{"responsiveMode":true},"scenes":[
      {"id":1,"timelines":{"timelines":[{"id":1,"respAnims":[
        {"hLayoutId":2,"vLayoutId":0,"animations":[{"element_id":5,"inherit":[],"keyframes":[
          {"type":4,"unit":"px","keyValues":[{"time":0,"value":{"val":100}}]}]}]}]}]}}]})");
    const json::Value before = parse(R"({"id":5,"type":5,"respProps":[
        {"hLayoutId":2,"vLayoutId":0,"values":{"path":{"w":100}}}]})");
    const json::Value after = parse(R"({"id":5,"type":5,"respProps":[
        {"hLayoutId":2,"vLayoutId":0,"values":{"path":{"w":0.5,"unitW":1}}}]})");
    // Only the default layout has a parent size here, and the conversion for layout 2, 0 still has
    // to succeed with it.
    const ContainerSizes parents{{LayoutPair{}, PixelSize{200, 100}}};
    ASSERT_TRUE(update_geometry_keys(
        document, {{2, 0}, {}, 1, ElementLayer::Main, 1, 0, before, after, parents}));
    // The converted width channel, type 4, is now listed, as in the conversion row with
    // current_layout set.
    EXPECT_EQ(text_of(*document.at_pointer(
                  "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/inherit")),
              "[4]");
}

TEST(SceneSelected, AcrossLayerTakesEveryScene) {
    const json::Value scene = parse(R"({"id":3})");
    EXPECT_TRUE(scene_selected(ElementLayer::Main, 3, scene));
    EXPECT_FALSE(scene_selected(ElementLayer::Main, 4, scene));
    EXPECT_TRUE(scene_selected(ElementLayer::Across, 4, scene));
    // The id has to be a number: the string "3" does not match 3 in the main layer. In the across
    // layer the id is not compared, so scene 3 is taken even when 4 is asked for.
    EXPECT_FALSE(scene_selected(ElementLayer::Main, 3, parse(R"({"id":"3"})")));
}

} // namespace
} // namespace kesmo::project
