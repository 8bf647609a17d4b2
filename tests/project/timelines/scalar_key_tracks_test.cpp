// The scalar key tracks of one element in one timeline and layout.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/timelines/scalar_key_tracks.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

// Scene 1 with element 5 (values given) and timeline 1 animating
// `reference` with `keyframes`; an across-scene element 9 at (3, 4).
json::Value document(const std::string& values, const std::string& keyframes,
                     const std::string& reference = "5") {
    // `values` goes into both element 5 and the across-scene element 9, so a test can switch
    // between them by ID and flag alone. `reference` is inserted as raw JSON, which lets it be a
    // plain number or an array such as [9]. Element 5 sits inside group 2, so finding it means
    // descending into children.
    return parse(R"({"scenes":[{"id":1,"children":[{"id":2,"type":6,"children":[
        {"id":5,"type":5,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":)" +
                 values + R"(}]}]}],
        "timelines":{"timelines":[{"id":1,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
          {"element_id":)" +
                 reference + R"(,"keyframes":)" + keyframes + R"(}]}]}]}}],
        "acrossScenes":[{"children":[{"id":9,"type":5,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":)" +
                 values + "}]}]}]}");
}

// scaleX is left out so that its default can be checked. Both path units are 0, which keeps left
// and top among the listed properties.
const std::string plain_values =
    R"({"opacity":0.5,"path":{"l":3,"t":4,"unitX":0,"unitY":0},"transform":{"scaleY":2,"rotate":45}})";

// Keeps the order of the tracks, so comparisons with this list check the order as well as the
// names.
std::vector<std::string> properties(const std::vector<ScalarTrack>& tracks) {
    std::vector<std::string> names;
    for (const ScalarTrack& track : tracks)
        names.push_back(track.property);
    return names;
}

// The first keyframe spells the earlier value once as valueMinus and once as value_minus, and both
// are read.
TEST(ScalarKeyTracks, BaseValuesAndKeys) {
    auto tracks = animated_property_values(
        {0, 0}, document(plain_values, R"([{"type":7,"unit":"%","keyValues":[
            {"time":0,"value":{"val":1.5},"valueMinus":{"val":1}},
            {"time":500,"value":{"val":2},"value_minus":{"val":1.5}}],
            "keyframeSegments":[{"easingCurve":5,"hasTransition":true}]},
          {"type":11,"unit":"deg","keyValues":[{"time":9,"value":{"val":1},"valueMinus":{"val":1}}]}])"),
        1, 1, 5, false);
    ASSERT_TRUE(tracks) << tracks.error().message;
    // The checks below index into the tracks by position, so this has to be an ASSERT that stops
    // the test when the list differs.
    ASSERT_EQ(properties(*tracks), (std::vector<std::string>{"opacity", "left", "top", "scale_x",
                                                             "scale_y", "rotation"}));
    const ScalarTrack& scale_x = (*tracks)[3];
    EXPECT_EQ(scale_x.unit, "percent");
    EXPECT_EQ(scale_x.base_value, 100); // no scaleX
    // Scale is stored as a factor and reported in percent: 1.5 becomes 150 and the value before
    // it, 1, becomes 100. A segment belongs to the key that opens it, so the first key carries
    // easing 5 and the transition flag, and the last key has neither.
    EXPECT_EQ(scale_x.keys,
              (std::vector<ScalarKey>{{0, 150, 100, 5, true}, {500, 200, 150, {}, {}}}));
    EXPECT_EQ((*tracks)[4].base_value, 200);
    EXPECT_EQ((*tracks)[5].base_value, 45);
    // Degrees are passed through unscaled, and the key's value is independent of the base rotation
    // of 45.
    EXPECT_EQ((*tracks)[5].keys, (std::vector<ScalarKey>{{9, 1, 1, {}, {}}}));
    EXPECT_EQ((*tracks)[0].base_value, 0.5);
    // A property without keyframes still gets a track, with its base value and no keys.
    EXPECT_TRUE((*tracks)[0].keys.empty());
}

TEST(ScalarKeyTracks, PropertiesLeftOut) {
    struct Case {
        std::string values;
        std::string keyframes;
        std::vector<std::string> present;
    };
    const std::vector<std::string> all{"opacity", "left", "top", "scale_x", "scale_y", "rotation"};
    const std::vector<std::string> no_position{"opacity", "scale_x", "scale_y", "rotation"};
    std::vector<std::string> no_left = all;
    no_left.erase(no_left.begin() + 1);
    std::vector<std::string> no_opacity(all.begin() + 1, all.end());
    // A keyframe of type 6 removes both left and top, as does coordinateType 2, while unitX 1
    // removes left alone. Opacity keyed in px is dropped even though its key list is empty. The
    // rows that give only a path still list opacity, scale and rotation, so missing values do not
    // hide a property.
    for (const Case& c : std::vector<Case>{
             {plain_values, R"([{"type":6}])", no_position},
             {plain_values, R"([])", all},
             {R"({"path":{"l":3,"t":4,"unitX":1,"unitY":0}})", "[]", no_left},
             {R"({"path":{"l":3,"t":4,"unitX":0,"unitY":0,"coordinateType":2}})", "[]",
              no_position},
             {plain_values, R"([{"type":14,"unit":"px","keyValues":[]}])", no_opacity}}) {
        auto tracks =
            animated_property_values({0, 0}, document(c.values, c.keyframes), 1, 1, 5, false);
        ASSERT_TRUE(tracks) << tracks.error().message;
        EXPECT_EQ(properties(*tracks), c.present) << c.values << c.keyframes;
    }
    // A motion path of an effect preset counts too.
    json::Value preset = document(plain_values, "[]");
    json::Value* animation =
        preset.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0/animations/0");
    // The animation's own keyframes stay empty, so the type 6 entry inside preset_anims is the one
    // thing that can remove the position here.
    animation->as_object().set("preset_anims", parse(R"([{"keyframes":[{"type":6}]}])"));
    auto tracks = animated_property_values({0, 0}, preset, 1, 1, 5, false);
    ASSERT_TRUE(tracks);
    EXPECT_EQ(properties(*tracks), no_position);
    // Another layout than the element's only entry gives nothing.
    auto other = animated_property_values({1, 0}, preset, 1, 1, 5, false);
    // An element with no entry for the layout is a success with an empty list, unlike an unknown
    // element, which is an error.
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->empty());
}

TEST(ScalarKeyTracks, AcrossElementsAndFailures) {
    const std::string keyed =
        R"([{"type":14,"unit":"%","keyValues":[{"time":1,"value":{"val":1},"valueMinus":{"val":0}}]}])";
    // The same ID space is not assumed for both layers: the last argument says that 9 is an
    // across-scene element, and its animation is matched through the array form [9].
    auto across =
        animated_property_values({0, 0}, document(plain_values, keyed, "[9]"), 1, 1, 9, true);
    ASSERT_TRUE(across) << across.error().message;
    EXPECT_EQ((*across)[0].keys.size(), 1u);
    // The scene's element 5 is not animated under [5].
    auto plain =
        animated_property_values({0, 0}, document(plain_values, keyed, "[5]"), 1, 1, 5, false);
    ASSERT_TRUE(plain);
    EXPECT_TRUE((*plain)[0].keys.empty());

    struct Case {
        std::string keyframes;
        std::int64_t scene, timeline, element;
        const char* message;
    };
    // 4294967296 is 2 to the power 32, one more than 32 bits can hold, and is refused as a key
    // time. A key without its earlier value is refused too, not given a default. The last three
    // rows have no keyframes, so their errors come from the IDs alone.
    for (
        const Case& c : std::vector<Case>{
            {R"([{"type":14,"unit":"%","keyValues":[{"time":4294967296,"value":{"val":1},"valueMinus":{"val":0}}]}])",
             1, 1, 5, "Invalid key time"},
            {R"([{"type":14,"unit":"%","keyValues":[{"time":1,"value":{"val":1}}]}])", 1, 1, 5,
             "Unsupported scalar key value"},
            {"[]", 2, 1, 5, "Unknown scene"},
            {"[]", 1, 2, 5, "Unknown timeline"},
            {"[]", 1, 1, 2000, "Unknown element"}}) {
        auto tracks = animated_property_values({0, 0}, document(plain_values, c.keyframes), c.scene,
                                               c.timeline, c.element, false);
        ASSERT_FALSE(tracks) << c.message;
        EXPECT_EQ(tracks.error().message, c.message);
    }
}

} // namespace
} // namespace kesmo::project
