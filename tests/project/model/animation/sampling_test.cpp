/*
 * Checks how animation channels turn into property values at a moment in time, from one channel up
 * to a whole values record. The first tests feed key values straight to the sampler and blend
 * colours, and the next decide which of several channels of one type governs. The last run
 * sample_properties, which finds the element's animation by layout and layer and writes the
 * results into the given values. The helpers wrap channel text in a timeline for element 7, so a
 * case only has to state the channel, the starting values and the time.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/model/animation/sampling.hpp>

#include "../../reference_easing.hpp"
#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// A timeline whose base layout animates element 7 with the given channels.
json::Value timeline_with(std::string_view channels, std::string_view presets = "[]") {
    // Both arguments are pasted into the JSON unescaped, so each must be a complete array. The id
    // 7 has to match the element below, or sampling finds no entry and leaves the values
    // unchanged.
    return parse(R"({"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":7,"keyframes":)" +
                 std::string(channels) + R"(,"preset_anims":)" + std::string(presets) + "}]}]}");
}

// Default element for sample: its id matches timeline_with, and its type is not the 8 that leads
// to the scene animation.
const json::Value element = parse(R"({"id":7,"type":5})");

SampledValues sample(const json::Value& timeline, std::string_view values, std::uint32_t t,
                     const json::Value& which = element) {
    return sample_properties(timeline, {}, ElementLayer::Main, which, parse(values), t);
}

std::string sampled(const std::optional<json::Value>& value) {
    return value ? text_of(*value) : "nothing";
}

// ---------------------------------------------------------------------------
// One channel at a time

struct KeyRow {
    const char* name;
    const char* channel;
    std::uint32_t time;
    const char* expected; // compact JSON, or "nothing"
};

// The later key has two values: 19 is approached from the left and 20 holds at the key itself.
// Halfway, the blend is 10 + 0.5 * (19 - 10) = 14.5, not 15.
constexpr const char* linear_10_20 = R"({"keyValues":[
    {"time":0,"value":{"val":10}},{"time":1000,"value":{"val":20},"valueMinus":{"val":19}}],
    "keyframeSegments":[{"easingCurve":0,"hasTransition":true}]})";
constexpr const char* held_10_20 = R"({"keyValues":[
    {"time":0,"value":{"val":10}},{"time":1000,"value":{"val":20}}],
    "keyframeSegments":[{"easingCurve":0,"hasTransition":false}]})";
constexpr const char* split_first = R"({"keyValues":[
    {"time":500,"value":{"val":7},"valueMinus":{"val":3}}]})";
constexpr const char* text_a_b = R"({"keyValues":[
    {"time":0,"value":{"val":"a"}},{"time":1000,"value":{"val":"b"}}],
    "keyframeSegments":[{"hasTransition":true}]})";
// Two keys meet at 500. The later one in the array sets the value there and starts the next span,
// so 750 lies halfway from 5 to 9 and gives 7.
constexpr const char* shared_time = R"({"keyValues":[
    {"time":0,"value":{"val":1}},{"time":500,"value":{"val":2}},{"time":500,"value":{"val":5}},
    {"time":1000,"value":{"val":9}}],
    "keyframeSegments":[{"hasTransition":true},{"hasTransition":true},{"hasTransition":true}]})";

// Blended numbers print as doubles, such as 15.0, while a value taken straight from a key keeps
// its integer form, such as 10. In the row with older member names, curve 1 turns half the time
// into a quarter of the way, and value_minus makes the far end 4, so the result is 1.0. In the row
// with keys out of order, the three keys lie on one straight line, so 7.0 is right for either
// span.
const KeyRow key_rows[] = {
    {"between keys, toward the value arriving at the later key", linear_10_20, 500, "14.5"},
    {"between keys without split values", R"({"keyValues":[
        {"time":0,"value":{"val":10}},{"time":1000,"value":{"val":20}}],
        "keyframeSegments":[{"hasTransition":true}]})",
     500, "15.0"},
    {"without a transition the value holds", held_10_20, 500, "10"},
    {"at a key, its own value", linear_10_20, 1000, "20"},
    {"after the last key", linear_10_20, 2000, "20"},
    {"before the first key, the value arriving there", split_first, 100, "3"},
    {"at the first key, the value leaving it", split_first, 500, "7"},
    {"a text holds until the end of the span", text_a_b, 999, R"("a")"},
    {"a text switches at the next key", text_a_b, 1000, R"("b")"},
    {"of keys sharing a time, the later wins", shared_time, 500, "5"},
    {"after keys sharing a time, from the later", shared_time, 750, "7.0"},
    {"older member names", R"({"keyValues":[
        {"time":0,"value":{"val":0}},{"time":100,"value":{"val":1},"value_minus":{"val":4}}],
        "keyframeSegments":[{"has_transition":true,"easing_curve":1}]})",
     50, "1.0"},
    {"colours blend", R"({"keyValues":[
        {"time":0,"value":{"rgba":-16777216}},{"time":100,"value":{"rgba":-1}}],
        "keyframeSegments":[{"hasTransition":true}]})",
     50, "-8355712"},
    {"a colour needs integers at both ends", R"({"keyValues":[
        {"time":0,"value":{"rgba":-16777216}},{"time":100,"value":{"rgba":"white"}}],
        "keyframeSegments":[{"hasTransition":true}]})",
     50, "nothing"},
    {"a number needs a number at the far end", R"({"keyValues":[
        {"time":0,"value":{"val":1}},{"time":100,"value":{"val":"x"}}],
        "keyframeSegments":[{"hasTransition":true}]})",
     50, "nothing"},
    {"a key without a value", R"({"keyValues":[{"time":0},{"time":100,"value":{"val":1}}],
        "keyframeSegments":[{"hasTransition":true}]})",
     50, "nothing"},
    {"no keys", R"({"keyValues":[]})", 0, "nothing"},
    {"keys out of order", R"({"keyValues":[
        {"time":0,"value":{"val":0}},{"time":1000,"value":{"val":10}},{"time":500,"value":{"val":5}}],
        "keyframeSegments":[{"hasTransition":true},{"hasTransition":true}]})",
     700, "7.0"},
    // The first time reads 0 for the search but 1000 as a number: the span
    // runs backwards and counts as over.
    {"a span without length", R"({"keyValues":[
        {"time":1e3,"value":{"val":0}},{"time":800,"value":{"val":10}}],
        "keyframeSegments":[{"hasTransition":true}]})",
     500, "10.0"},
};

TEST(SampleKeyValues, Cases) {
    for (const auto& row : key_rows) {
        SCOPED_TRACE(row.name);
        const std::string expected =
            std::string_view(row.expected) == "nothing" ? "nothing" : compact(row.expected);
        EXPECT_EQ(sampled(sample_key_values(parse(row.channel), row.time)), expected);
    }
}

TEST(SampleKeyValues, BlendsBeyondTheDoubleRangeStayFinite) {
    // out_back overshoots past the far end of a span that no double holds.
    const json::Value channel = parse(R"({"keyValues":[
        {"time":0,"value":{"val":-1.7e308}},{"time":100,"value":{"val":1.7e308}}],
        "keyframeSegments":[{"hasTransition":true,"easingCurve":34}]})");
    // The ends lie 3.4e308 apart, more than the largest double of about 1.8e308, so subtracting
    // one from the other would already be infinite. The blend has to avoid that difference at each
    // of these times.
    for (std::uint32_t t : {10u, 50u, 90u}) {
        auto value = sample_key_values(channel, t);
        ASSERT_TRUE(value && value->is_number()) << t;
        EXPECT_TRUE(std::isfinite(*value->as_double())) << t;
    }
    // The result passes the far key's 1.7e308, so an overshoot may not be clamped to the key
    // values; it only has to stay finite.
    EXPECT_GT(*sample_key_values(channel, 90)->as_double(), 1.7e308);
}

// Colours are blended after multiplying by alpha, so a transparent end adds no tint. Opaque black
// to transparent white at 0.5 gives an alpha of 127.5, rounded to 0x80, over pure black. That is
// 0x80000000, written as INT32_MIN.
TEST(InterpolateColour, PremultipliedWithAlpha) {
    struct Row {
        const char* name;
        std::int64_t a;
        std::int64_t b;
        // At exactly 0 or 1 the stored end comes back unchanged; multiplying by an alpha of zero
        // would lose its red or green. Beyond 1, as with 1.5, the colour channels stop at 255.
        double e;
        // Signed 32 bits, so an alpha of 0x80 or more gives a negative number. White to black at
        // 0.25 leaves 255 * 0.75 = 191.25, stored as 0xBF in each colour channel.
        std::int32_t expected;
    } rows[] = {
        {"opaque black to transparent white", 0xFF000000, 0x00FFFFFF, 0.5, INT32_MIN},
        {"transparent start at its end", 0x00FF0000, 0xFF0000FF, 0, 0x00FF0000},
        {"transparent end at its end", 0xFF0000FF, 0x0000FF00, 1, 0x0000FF00},
        {"opaque red to opaque blue", 0xFFFF0000, 0xFF0000FF, 0.5,
         static_cast<std::int32_t>(0xFF800080)},
        {"signed stored colours", -1, -16777216, 0.25, static_cast<std::int32_t>(0xFFBFBFBF)},
        {"overshoot clamps", 0xFF000000, 0xFFFFFFFF, 1.5, -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(interpolate_colour(row.a, row.b, row.e), row.expected) << row.name;
}

// ---------------------------------------------------------------------------
// Which channel governs

TEST(GoverningChannels, ActiveThenLatestEndedThenWaiting) {
    // Channels of type 14 from the entry and two presets; each case names
    // which key values (the channel's first value) should govern.
    auto channel = [](int first_time, int last_time, int tag) {
        // The tag sits in the first key value and identifies the winner. The second key has a time
        // but no value, since choosing a channel needs only where it starts and ends.
        return R"({"type":14,"keyValues":[{"time":)" + std::to_string(first_time) +
               R"(,"value":{"val":)" + std::to_string(tag) + R"(}},{"time":)" +
               std::to_string(last_time) + R"(}]})";
    };
    struct Row {
        const char* name;
        std::string own;
        std::string presets;
        std::uint32_t time;
        int tag;
    } rows[] = {
        {"an active preset over an ended own channel", channel(0, 100, 1),
         "[{\"keyframes\":[" + channel(200, 400, 2) + "]}]", 300, 2},
        {"a later ended channel leaves an active one", channel(200, 400, 1),
         "[{\"keyframes\":[" + channel(0, 100, 2) + "]}]", 300, 1},
        {"of two ended channels the later end", channel(0, 300, 1),
         "[{\"keyframes\":[" + channel(0, 200, 2) + "]}]", 500, 1},
        {"equal ends keep the earlier", channel(0, 200, 1),
         "[{\"keyframes\":[" + channel(100, 200, 2) + "]}]", 500, 1},
        {"of two active channels the last", channel(0, 500, 1),
         "[{\"keyframes\":[" + channel(100, 400, 2) + "]}]", 300, 2},
        {"an ended channel over a waiting one", channel(800, 900, 1),
         "[{\"keyframes\":[" + channel(0, 100, 2) + "]}]", 300, 2},
        {"a waiting channel holds an empty place", channel(800, 900, 1), "[]", 300, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const json::Value entry =
            parse("{\"keyframes\":[" + row.own + "],\"preset_anims\":" + row.presets + "}");
        // At 300 a channel from 200 to 400 is active, one from 0 to 100 has ended and one from 800
        // to 900 is waiting. An active channel beats an ended one from either place. Between two
        // active ones the last met wins, even if it ends sooner; between two ended ones the later
        // end wins, and a tie keeps the first. An ended channel beats a waiting one, which still
        // governs when it stands alone.
        const GoverningChannels governing = governing_channels(entry, row.time);
        ASSERT_EQ(governing.entries().size(), 1u);
        const json::Value* chosen = governing.find(14);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(text_of(*chosen->at_pointer("/keyValues/0/value/val")), std::to_string(row.tag));
    }
}

// Text types, empty key lists and key times that are negative or fractional rule a channel out.
// One bad time is enough: type 16 also has a valid 100 and type 17 a valid 0. The entry has no
// preset_anims, which is accepted too.
TEST(GoverningChannels, ChannelsThatCannotTakePart) {
    const json::Value entry = parse(R"({"keyframes":[
        {"type":"14","keyValues":[{"time":0}]},
        {"type":15,"keyValues":[]},
        {"type":16,"keyValues":[{"time":-1},{"time":100}]},
        {"type":17,"keyValues":[{"time":0},{"time":1.5}]},
        {"type":23,"keyValues":[{"time":0}]},
        {"type":11,"keyValues":[{"time":0}]}]})");
    const GoverningChannels governing = governing_channels(entry, 0);
    ASSERT_EQ(governing.entries().size(), 2u);
    EXPECT_EQ(governing.entries()[0].type, 11); // ascending types
    EXPECT_EQ(governing.entries()[1].type, 23);
}

// ---------------------------------------------------------------------------
// Whole values records

// Every animated property of the catalogue, as documented: the channel type
// that animates it and the place in `values` it is written to.
struct PlacedRow {
    const char* property;
    int channel_type;
    const char* pointer; // into the sampled values record
    // Picks the key values in the test and the form of the result: at the midpoint a Number gives
    // 1.5, an Integer 2, a Colour a packed grey and a Text its first key.
    enum Form { Number, Integer, Colour, Text } form;
};

// clang-format off
const PlacedRow placed_rows[] = {
    {"opacity", 14, "/opacity", PlacedRow::Number},
    {"display", 15, "/display", PlacedRow::Integer},
    {"rotation", 11, "/transform/rotate", PlacedRow::Number},
    {"rotation_x", 87, "/transform/rotateX", PlacedRow::Number},
    {"rotation_y", 88, "/transform/rotateY", PlacedRow::Number},
    {"scale_x", 7, "/transform/scaleX", PlacedRow::Number},
    {"scale_y", 8, "/transform/scaleY", PlacedRow::Number},
    {"scale_z", 89, "/transform/scaleZ", PlacedRow::Number},
    {"translate_z", 86, "/transform/translateZ", PlacedRow::Number},
    {"skew_x", 9, "/transform/skewX", PlacedRow::Number},
    {"skew_y", 10, "/transform/skewY", PlacedRow::Number},
    {"origin_x", 12, "/transform/originX", PlacedRow::Number},
    {"origin_y", 13, "/transform/originY", PlacedRow::Number},
    {"origin_z", 83, "/transform/originZ", PlacedRow::Number},
    {"background.color", 18, "/background/solidColor", PlacedRow::Colour},
    {"background.linear_angle", 19, "/background/linearGradientAngle", PlacedRow::Integer},
    {"background.radial_origin_x", 20, "/background/radialOriginX", PlacedRow::Number},
    {"background.radial_origin_y", 21, "/background/radialOriginY", PlacedRow::Number},
    {"border.width", 16, "/border/width", PlacedRow::Integer},
    {"border.color", 17, "/border/color", PlacedRow::Colour},
    {"border.dash_array", 100, "/border/dashArray", PlacedRow::Text},
    {"border.dash_offset", 101, "/border/dashOffset", PlacedRow::Integer},
    {"border.line_length", 102, "/border/lineLength", PlacedRow::Number},
    {"shadow.blur", 71, "/shadow/br", PlacedRow::Integer},
    {"shadow.angle", 72, "/shadow/ag", PlacedRow::Integer},
    {"shadow.distance", 73, "/shadow/dt", PlacedRow::Integer},
    {"shadow.color", 74, "/shadow/cl", PlacedRow::Colour},
    {"text_format.color", 23, "/text/color", PlacedRow::Colour},
    {"text_format.highlight_color", 24, "/text/highlightColor", PlacedRow::Colour},
    {"text_format.font_size", 25, "/text/fontSize", PlacedRow::Integer},
    {"text_format.word_space", 27, "/text/wordSpace", PlacedRow::Integer},
    {"text_format.letter_space", 26, "/text/letterSpace", PlacedRow::Integer},
    {"text_format.line_height", 28, "/text/lineHeight", PlacedRow::Number},
    {"text_format.text_indent", 29, "/text/indent", PlacedRow::Integer},
    {"corner.top_left", 35, "/corner/tl", PlacedRow::Number},
    {"corner.top_right", 36, "/corner/tr", PlacedRow::Number},
    {"corner.bottom_left", 37, "/corner/bl", PlacedRow::Number},
    {"corner.bottom_right", 38, "/corner/br", PlacedRow::Number},
    {"clip.rect_top", 63, "/clip/rt", PlacedRow::Number},
    {"clip.rect_right", 64, "/clip/rr", PlacedRow::Number},
    {"clip.rect_bottom", 65, "/clip/rb", PlacedRow::Number},
    {"clip.rect_left", 66, "/clip/rl", PlacedRow::Number},
    {"clip.oval_vertex", 67, "/clip/ov", PlacedRow::Number},
    {"clip.oval_co_vertex", 68, "/clip/oc", PlacedRow::Number},
    {"clip.circle_radius", 69, "/clip/cc", PlacedRow::Number},
    {"crop.x", 30, "/bgImgX", PlacedRow::Number},
    {"crop.y", 31, "/bgImgY", PlacedRow::Number},
    {"crop.width", 32, "/bgImgWidth", PlacedRow::Number},
    {"crop.height", 33, "/bgImgHeight", PlacedRow::Number},
    {"filter.invert_percent", 75, "/filter/i", PlacedRow::Number},
    {"filter.hue_degrees", 76, "/filter/h", PlacedRow::Integer},
    {"filter.contrast_percent", 77, "/filter/c", PlacedRow::Number},
    {"filter.brightness_percent", 78, "/filter/r", PlacedRow::Number},
    {"filter.saturate_percent", 79, "/filter/s", PlacedRow::Number},
    {"filter.sepia_percent", 80, "/filter/sp", PlacedRow::Number},
    {"filter.grayscale_percent", 81, "/filter/g", PlacedRow::Number},
    {"filter.blur_px", 82, "/filter/b", PlacedRow::Integer},
    // Channels outside the catalogue's groups.
    {"box left", 0, "/path/l", PlacedRow::Number},
    {"box top", 2, "/path/t", PlacedRow::Number},
    {"box width", 4, "/path/w", PlacedRow::Number},
    {"box height", 5, "/path/h", PlacedRow::Number},
    {"perspective x", 94, "/perspectiveOrgX", PlacedRow::Number},
    {"perspective y", 95, "/perspectiveOrgY", PlacedRow::Number},
    {"perspective z", 96, "/perspectiveOrgZ", PlacedRow::Number},
    {"rich text", 61, "/text/html", PlacedRow::Text},
};
// clang-format on

TEST(SampleProperties, EveryAnimatedPropertyLandsAtItsPlace) {
    for (const auto& row : placed_rows) {
        SCOPED_TRACE(row.property);
        std::string from = "1";
        std::string to = "2";
        std::string member = "val";
        std::string expected = "1.5";
        switch (row.form) {
        case PlacedRow::Integer: // 1.5 rounds away from zero
            expected = "2";
            break;
        case PlacedRow::Colour:
            // Opaque black to opaque white. Each colour channel reaches 127.5 and rounds to 128,
            // so the grey is 0xFF808080, which is -8355712 when signed. Colours are read from rgba
            // instead of val.
            from = "-16777216", to = "-1", member = "rgba", expected = "-8355712";
            break;
        case PlacedRow::Text:
            from = "\"1 2\"", to = "\"3 4\"", expected = "\"1 2\"";
            break;
        case PlacedRow::Number:
            break;
        }
        const std::string channel = R"({"type":)" + std::to_string(row.channel_type) +
                                    R"(,"keyValues":[{"time":0,"value":{")" + member + R"(":)" +
                                    from + R"(}},{"time":1000,"value":{")" + member + R"(":)" + to +
                                    R"(}}],"keyframeSegments":[{"hasTransition":true}]})";
        // The starting record has only opacity and transform, so a row such as /border/width also
        // proves that the sampler creates a container that is not there yet.
        const SampledValues result = sample(timeline_with("[" + channel + "]"),
                                            R"({"opacity":1,"transform":{"rotate":0}})", 500);
        const json::Value* written = result.values.at_pointer(row.pointer);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(text_of(*written), expected);
        // No row has type 34, the volume channel, so the separate volume result stays empty.
        EXPECT_FALSE(result.volume);
    }
}

TEST(SampleProperties, EachEasingFamilyBeforeBetweenAndAfterKeys) {
    // Covers the easing codes up to 40; the options test in text_effects_test.cpp takes 41 as
    // unknown.
    for (std::int64_t code = 0; code <= 40; ++code) {
        const json::Value timeline = timeline_with(
            R"([{"type":14,"keyValues":[{"time":1000,"value":{"val":0.2}},
                {"time":3000,"value":{"val":0.8}}],
                "keyframeSegments":[{"hasTransition":true,"easingCurve":)" +
            std::to_string(code) + "}]}]");
        // Times before, at, between and after the keys at 1000 and 3000; 2999 is the last step
        // still inside the span.
        for (std::uint32_t t : {0u, 1000u, 1250u, 1500u, 2000u, 2500u, 2999u, 3000u, 4000u}) {
            SCOPED_TRACE(::testing::Message() << "code " << code << " at " << t);
            double expected = 0.2;
            // Outside the span the key values hold and no curve may act. Inside, t = 1500 gives a
            // progress of 500 / 2000 = 0.25, so the linear code 0 expects 0.2 + 0.25 * 0.6 = 0.35.
            if (t >= 3000)
                expected = 0.8;
            else if (t > 1000)
                expected = 0.2 + testing::reference_easing(code, (t - 1000) / 2000.0) * 0.6;
            const SampledValues result = sample(timeline, R"({"opacity":1})", t);
            auto opacity = result.values.find("opacity")->as_double();
            ASSERT_TRUE(opacity);
            EXPECT_NEAR(*opacity, expected, 1e-12);
        }
    }
}

TEST(SampleProperties, DisplayAndIntegersRoundHalvesAwayFromZero) {
    auto display_at_half = [](std::string_view to) {
        // The blend runs from 0, so at 500 the value is half of the far end: 0.5 becomes 1 and
        // -0.5 becomes -1, where rounding halves upward would give 0.
        const json::Value timeline = timeline_with(
            R"([{"type":15,"keyValues":[{"time":0,"value":{"val":0}},{"time":1000,"value":{"val":)" +
            std::string(to) + R"(}}],"keyframeSegments":[{"hasTransition":true}]}])");
        return text_of(*sample(timeline, "{}", 500).values.find("display"));
    };
    EXPECT_EQ(display_at_half("1"), "1");
    EXPECT_EQ(display_at_half("-1"), "-1");
    // Half of 1e30 does not fit in 64 bits, so the integer saturates at the largest value; a plain
    // conversion from double would be undefined behaviour.
    EXPECT_EQ(display_at_half("1e30"), "9223372036854775807");
}

TEST(SampleProperties, BoxChannelsFollowThePin) {
    // Four distinct values, so each result tells which channel was used. Types 0 and 1 compete for
    // /path/l, types 2 and 3 for /path/t.
    const json::Value timeline = timeline_with(R"([
        {"type":0,"keyValues":[{"time":0,"value":{"val":10}}]},
        {"type":1,"keyValues":[{"time":0,"value":{"val":11}}]},
        {"type":2,"keyValues":[{"time":0,"value":{"val":20}}]},
        {"type":3,"keyValues":[{"time":0,"value":{"val":21}}]}])");
    // Each case gives the values, then the expected l and t. A coordinateType of 1 switches l to
    // type 1, 3 switches t to type 3, and 2 switches both. Without the member, or with -1, types 0
    // and 2 are used.
    const char* cases[][3] = {
        {R"({"path":{"l":0,"t":0}})", "10", "20"},
        {R"({"path":{"l":0,"t":0,"coordinateType":1}})", "11", "20"},
        {R"({"path":{"l":0,"t":0,"coordinateType":2}})", "11", "21"},
        {R"({"path":{"l":0,"t":0,"coordinateType":3}})", "10", "21"},
        {R"({"path":{"l":0,"t":0,"coordinateType":-1}})", "10", "20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        // Kept as a value because the sampled result ends with this statement, and the pointers
        // taken below must refer to something that lives on.
        const json::Value values = sample(timeline, c[0], 0).values;
        EXPECT_EQ(text_of(*values.at_pointer("/path/l")), c[1]);
        EXPECT_EQ(text_of(*values.at_pointer("/path/t")), c[2]);
    }
}

TEST(SampleProperties, LocationVolumeAndFreeformPath) {
    // The keys end at y = 0 but the motion path ends at y = 40, so the result shows which of them
    // is followed.
    const std::string location = R"({"type":6,"keyValues":[{"time":0,"value":{"x":0,"y":0}},
        {"time":1000,"value":{"x":100,"y":0}}],"keyframeSegments":[{"hasTransition":true}],
        "motionPath":{"points":[{"x":0,"y":0,"time":0},{"x":100,"y":40,"time":1000}]}})";
    const std::string volume = R"({"type":34,"keyValues":[{"time":0,"value":{"val":0.25}}]})";
    const std::string one_path =
        R"({"type":60,"keyValues":[{"time":0,"value":{"val":{"points":[]}}}]})";
    const json::Value timeline =
        timeline_with("[" + location + "," + volume + "," + one_path + "]");

    // The motion path wins with 100.0 and 40.0, written beside the rotate already in transform2d.
    // The path of type 60 becomes bzpath, while the volume of type 34 stays out of the values
    // record.
    const SampledValues at_end = sample(timeline, R"({"transform2d":{"rotate":3}})", 1000);
    EXPECT_EQ(text_of(at_end.values), compact(R"({"bzpath":{"points":[]},
        "transform2d":{"rotate":3,"translateX":100.0,"translateY":40.0}})"));
    ASSERT_TRUE(at_end.volume);
    EXPECT_EQ(text_of(*at_end.volume), "0.25");

    // A type 60 channel is used with one key at time 0. Two keys, or a single key at 5, leave
    // bzpath as it was. The sample at 600 lies after these keys, so a channel still waiting to
    // start is not the reason.
    const std::string two_keys = R"({"type":60,"keyValues":[{"time":0,"value":{"val":{}}},
        {"time":500,"value":{"val":{}}}]})";
    const std::string later_key = R"({"type":60,"keyValues":[{"time":5,"value":{"val":{}}}]})";
    for (const std::string& path : {two_keys, later_key})
        EXPECT_EQ(
            text_of(sample(timeline_with("[" + path + "]"), R"({"bzpath":null})", 600).values),
            compact(R"({"bzpath":null})"))
            << path;
}

TEST(SampleProperties, FindingTheAnimation) {
    // Each entry holds its own number, so a result names the entry that was found. Layout 2, 0 has
    // an entry with no animations, which differs from a layout with no entry at all: 5, 5 falls
    // back to the base and gives 0.1, while 2, 0 does not and keeps opacity 1.
    const json::Value timeline = parse(R"({"respAnims":[
        {"hLayoutId":0,"vLayoutId":0,"animations":[
            {"element_id":7,"keyframes":[{"type":14,"keyValues":[{"time":0,"value":{"val":0.1}}]}]},
            {"element_id":[7],"keyframes":[{"type":14,"keyValues":[{"time":0,"value":{"val":0.2}}]}]}],
         "scene_animation":{"keyframes":[{"type":94,"keyValues":[{"time":0,"value":{"val":0.9}}]}]}},
        {"hLayoutId":1,"vLayoutId":0,"animations":[
            {"element_id":7,"keyframes":[{"type":14,"keyValues":[{"time":0,"value":{"val":0.3}}]}]}]},
        {"hLayoutId":2,"vLayoutId":0,"animations":[]}]})");
    // Shares id 7 with the element, so the type 8 alone leads to scene_animation. In layout 1, 0
    // that member is absent, and the base layout's is not borrowed.
    const json::Value scene = parse(R"({"id":7,"type":8})");
    struct Row {
        const char* name;
        LayoutPair layout;
        ElementLayer layer;
        const json::Value& element;
        const char* expected;
    } rows[] = {
        {"base layout", {0, 0}, ElementLayer::Main, element, R"({"opacity":0.1})"},
        {"across-scene layer", {0, 0}, ElementLayer::Across, element, R"({"opacity":0.2})"},
        {"own layout", {1, 0}, ElementLayer::Main, element, R"({"opacity":0.3})"},
        {"layout without an entry falls back to the base",
         {5, 5},
         ElementLayer::Main,
         element,
         R"({"opacity":0.1})"},
        {"layout whose entry lacks the element",
         {2, 0},
         ElementLayer::Main,
         element,
         R"({"opacity":1})"},
        {"the scene record",
         {0, 0},
         ElementLayer::Main,
         scene,
         R"({"opacity":1,"perspectiveOrgX":0.9})"},
        {"a scene record without scene animation",
         {1, 0},
         ElementLayer::Main,
         scene,
         R"({"opacity":1})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SampledValues result = sample_properties(timeline, row.layout, row.layer, row.element,
                                                       parse(R"({"opacity":1})"), 0);
        EXPECT_EQ(text_of(result.values), compact(row.expected));
    }
    // Anything but an object is returned as it was.
    EXPECT_EQ(text_of(sample(timeline, "[1]", 0).values), "[1]");
    // A container holding something else is left alone.
    EXPECT_EQ(
        text_of(sample(timeline_with(R"([{"type":11,"keyValues":[{"time":0,"value":{"val":5}}]}])"),
                       R"({"transform":3})", 0)
                    .values),
        R"({"transform":3})");
}

} // namespace
} // namespace kesmo::project
