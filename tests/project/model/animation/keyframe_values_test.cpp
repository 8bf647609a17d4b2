/*
 * Exercises the two ways a property value is put into a keyframe channel: set_key_at_time writes
 * one key at a given time, and offset_channel moves the existing keys so that the channel takes
 * the given value at that time. Channels are parsed from JSON, changed in place and compared as
 * text with the whole expected channel. The expectations tie three lists together: n keys go with
 * n - 1 segments, and for locations the motion path's points follow the keys. Refused calls are
 * matched by their exact message.
 */
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/model/animation/keyframe_values.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// The val text is spliced into the JSON unquoted, so "0.5" makes a number, while a caller who
// wants a text must bring the quotes along, as the "Expected numeric property" row does. The form
// stays Number even then, which is what lets that row reach the refusal.
PropertyChannel number_record(std::string_view val, std::int64_t type = 14,
                              std::string unit = "%") {
    // The record's order is value, unit, type, form, whereas the parameters put the type before
    // the unit.
    return {parse(R"({"val":)" + std::string(val) + "}"), std::move(unit), type, ValueForm::Number};
}

struct SetRow {
    const char* name;
    const char* channel;
    std::uint32_t time;
    PropertyChannel record;
    const char* expected; // the whole channel afterwards
};

// A new key gets the record's value on both sides, and a segment is added only if there is already
// a neighbour to join. An existing key at the same time is replaced instead, leaving the segment
// list at its length.
TEST(SetKeyAtTime, InsertsOrReplaces) {
    // A new segment's hasTransition tells whether the two values facing each other across it
    // differ. Before a key at 500 that arrives at 0.5 and leaves at 1, a new 0.5 gives false;
    // after a key that leaves at 1, a new 0.5 gives true. Type 15 gives false even for 0 against
    // 1. The arriving side may be spelled valueMinus or value_minus, and a key that has either
    // keeps it when replaced.
    const SetRow rows[] = {
        {"into an empty channel: one key, no segment", R"({"unit":"%","type":14})", 300,
         number_record("0.5"),
         R"({"unit":"%","type":14,"keyValues":[{"time":300,"type":6,"value":{"val":0.5},
             "valueMinus":{"val":0.5}}],"keyframeSegments":[]})"},
        {"before the first key: segment 0, compared with its arriving value",
         R"({"unit":"%","keyValues":[{"time":500,"value":{"val":1},"valueMinus":{"val":0.5}}],
             "keyframeSegments":[]})",
         100, number_record("0.5"),
         R"({"unit":"%","keyValues":[{"time":100,"type":6,"value":{"val":0.5},"valueMinus":{"val":0.5}},
             {"time":500,"value":{"val":1},"valueMinus":{"val":0.5}}],
             "keyframeSegments":[{"easingCurve":3,"hasTransition":false}]})"},
        {"after the last key: appended, compared with its value",
         R"({"unit":"%","keyValues":[{"time":0,"value":{"val":1},"valueMinus":{"val":0.5}}],
             "keyframeSegments":[]})",
         900, number_record("0.5"),
         R"({"unit":"%","keyValues":[{"time":0,"value":{"val":1},"valueMinus":{"val":0.5}},
             {"time":900,"type":6,"value":{"val":0.5},"valueMinus":{"val":0.5}}],
             "keyframeSegments":[{"easingCurve":3,"hasTransition":true}]})"},
        {"between keys: the segment goes at the key's place",
         R"({"unit":"%","keyValues":[{"time":0,"value":{"val":1}},{"time":1000,"value":{"val":2}}],
             "keyframeSegments":[{"tag":"first"}]})",
         500, number_record("2"),
         R"({"unit":"%","keyValues":[{"time":0,"value":{"val":1}},
             {"time":500,"type":6,"value":{"val":2},"valueMinus":{"val":2}},
             {"time":1000,"value":{"val":2}}],
             "keyframeSegments":[{"tag":"first"},{"easingCurve":3,"hasTransition":false}]})"},
        {"an unsplit key takes the value on both sides",
         R"({"unit":"%","keyValues":[{"time":500,"value":{"val":1}}],"keyframeSegments":[]})", 500,
         number_record("0.25"),
         R"({"unit":"%","keyValues":[{"time":500,"value":{"val":0.25},"valueMinus":{"val":0.25}}],
             "keyframeSegments":[]})"},
        {"a split key keeps its arriving value",
         R"({"unit":"%","keyValues":[{"time":500,"value":{"val":1},"value_minus":{"val":0}}],
             "keyframeSegments":[]})",
         500, number_record("0.25"),
         R"({"unit":"%","keyValues":[{"time":500,"value":{"val":0.25},"value_minus":{"val":0}}],
             "keyframeSegments":[]})"},
        {"the display switch never moves across a span",
         R"({"unit":"","keyValues":[{"time":0,"value":{"val":0}}],"keyframeSegments":[]})", 500,
         number_record("1", 15, ""),
         R"({"unit":"","keyValues":[{"time":0,"value":{"val":0}},
             {"time":500,"type":6,"value":{"val":1},"valueMinus":{"val":1}}],
             "keyframeSegments":[{"easingCurve":3,"hasTransition":false}]})"},
        {"of keys sharing the time, the later one is written",
         R"({"unit":"%","keyValues":[{"time":500,"value":{"val":1}},{"time":500,"value":{"val":2}}],
             "keyframeSegments":[{}]})",
         500, number_record("3"),
         R"({"unit":"%","keyValues":[{"time":500,"value":{"val":1}},
             {"time":500,"value":{"val":3},"valueMinus":{"val":3}}],"keyframeSegments":[{}]})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value channel = parse(row.channel);
        // The last argument is the easing given to a newly made segment, seen as "easingCurve":3
        // in the rows; segments that were already there keep their own fields.
        ASSERT_TRUE(set_key_at_time(channel, row.time, row.record, 3));
        EXPECT_EQ(text_of(channel), compact(row.expected));
    }
}

// Writing the value a key already has must leave even its shape alone: the key at 500 has no
// valueMinus, and a real replacement would have added one.
TEST(SetKeyAtTime, TheSameValueWritesNothing) {
    // Segments that are no objects show that nothing was rewritten.
    const char* text = R"({"unit":"%","keyValues":[{"time":0,"value":{"val":1}},
        {"time":500,"value":{"val":0.5}}],"keyframeSegments":["kept"]})";
    json::Value channel = parse(text);
    ASSERT_TRUE(set_key_at_time(channel, 500, number_record("0.5"), 3));
    EXPECT_EQ(text_of(channel), compact(text));
}

// The record is in "%", so a channel whose unit is missing, different or no text can't take it.
// Three keys need two segments; the last row has one and is refused rather than repaired.
TEST(SetKeyAtTime, Refusals) {
    struct Row {
        const char* name;
        const char* channel;
        const char* message;
    } rows[] = {
        {"other unit", R"({"unit":"px","keyValues":[]})", "Keyframe and element units differ"},
        {"no unit", R"({"keyValues":[]})", "Keyframe and element units differ"},
        {"unit not a text", R"({"unit":1})", "Keyframe and element units differ"},
        {"segments out of step", R"({"unit":"%","keyValues":[{"time":0},{"time":1},{"time":2}],
             "keyframeSegments":[{}]})",
         "Invalid keyframe segments"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value channel = parse(row.channel);
        const std::string before = text_of(channel);
        auto result = set_key_at_time(channel, 100, number_record("1"), 0);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, row.message);
        // The channel is compared with its earlier print because a refusal must come before any
        // write, including the creation of missing lists.
        EXPECT_EQ(text_of(channel), before);
    }
}

// Three calls build on each other: the first makes the key at 0 and its anchor, the second
// replaces both, and the third appends a key and an anchor at 1000. The channel starts without a
// motionPath, so the path itself has to come from these calls.
TEST(SetKeyAtTime, LocationKeysKeepTheMotionPathInStep) {
    json::Value channel = parse(R"({"type":6,"unit":"","keyValues":[],"keyframeSegments":[]})");
    const PropertyChannel first{parse(R"({"x":10,"y":20})"), "", 6, ValueForm::Location};
    const PropertyChannel moved{parse(R"({"x":15,"y":20})"), "", 6, ValueForm::Location};
    ASSERT_TRUE(set_key_at_time(channel, 0, first, 0));
    // Same time as the call before, so this must overwrite the anchor's x with 15 and not add a
    // second anchor at 0.
    ASSERT_TRUE(set_key_at_time(channel, 0, moved, 0));
    // The key at 0 now leaves at (15, 20) and this one arrives at (10, 20), which is why the
    // single segment is expected to have a transition.
    ASSERT_TRUE(set_key_at_time(channel, 1000, first, 0));
    EXPECT_EQ(text_of(*channel.find("keyframeSegments")),
              compact(R"([{"easingCurve":0,"hasTransition":true}])"));
    const json::Value& points = *channel.at_pointer("/motionPath/points");
    // An ASSERT, since the lookups below dereference points 0 and 1 and need both to exist.
    ASSERT_EQ(points.as_array().size(), 2u);
    EXPECT_EQ(text_of(*points.at_pointer("/0/x")), "15");
    EXPECT_EQ(text_of(*points.at_pointer("/0/startpoint")), "true");
    EXPECT_EQ(text_of(*points.at_pointer("/1/time")), "1000");
}

struct OffsetRow {
    const char* name;
    const char* channel;
    // The moment at which the channel is to have the record's value; no key needs to lie there,
    // and none is added.
    std::uint32_t time;
    PropertyChannel record;
    const char* expected;
};

// Numbers and locations are shifted: the difference between the record and the channel's present
// value at the time is added to the keys. Texts and colours can't be added to, so one key's value
// is replaced instead: the key before the time on its leaving side, or, ahead of the first key,
// that key's arriving side. Type 61 succeeds without any change.
TEST(OffsetChannel, ShiftsOrChangesTheGoverningKey) {
    // In the first row the segment has no transition, so at 500 the channel still holds 0.2. The
    // shift is 0.5 - 0.2 = 0.3, giving 0.5 and 1.2, and the latter is limited to 1.0. For type 7,
    // hasTransition compares whole percents: 50.4 and 50.6 round to 50 and 51 and move, while
    // 50.41 and 50.49 both round to 50 and hold. A split key's arriving value shifts along for
    // type 4 (4 + 5 = 9) but stays 4 for type 11.
    const OffsetRow rows[] = {
        {"numbers shift within the bounds",
         R"({"keyValues":[{"time":0,"value":{"val":0.2}},{"time":1000,"value":{"val":0.9}}],
             "keyframeSegments":[{"hasTransition":false}]})",
         500, number_record("0.5"),
         R"({"keyValues":[{"time":0,"value":{"val":0.5},"valueMinus":{"val":0.5}},
             {"time":1000,"value":{"val":1.0},"valueMinus":{"val":1.0}}],
             "keyframeSegments":[{"hasTransition":true}]})"},
        {"percent neighbours that round apart move across the span",
         R"({"keyValues":[{"time":0,"value":{"val":0.004}},{"time":1000,"value":{"val":0.006}}],
             "keyframeSegments":[{"hasTransition":false}]})",
         500, number_record("0.504", 7),
         R"({"keyValues":[{"time":0,"value":{"val":0.504},"valueMinus":{"val":0.504}},
             {"time":1000,"value":{"val":0.506},"valueMinus":{"val":0.506}}],
             "keyframeSegments":[{"hasTransition":true}]})"},
        {"percent neighbours that round together hold",
         R"({"keyValues":[{"time":0,"value":{"val":0.0041}},{"time":1000,"value":{"val":0.0049}}],
             "keyframeSegments":[{"hasTransition":false}]})",
         500, number_record("0.5041", 7),
         R"({"keyValues":[{"time":0,"value":{"val":0.5041},"valueMinus":{"val":0.5041}},
             {"time":1000,"value":{"val":0.5049},"valueMinus":{"val":0.5049}}],
             "keyframeSegments":[{"hasTransition":false}]})"},
        {"a split box key shifts both sides",
         R"({"keyValues":[{"time":0,"value":{"val":10},"valueMinus":{"val":4}}]})", 500,
         number_record("15", 4, "px"),
         R"({"keyValues":[{"time":0,"value":{"val":15.0},"valueMinus":{"val":9.0}}]})"},
        {"a split key of another channel keeps its arriving value",
         R"({"keyValues":[{"time":0,"value":{"val":10},"valueMinus":{"val":4}}]})", 500,
         number_record("15", 11, "deg"),
         R"({"keyValues":[{"time":0,"value":{"val":15.0},"valueMinus":{"val":4}}]})"},
        {"a text before its first key changes the arriving value",
         R"({"keyValues":[{"time":800,"value":{"val":"a"}}]})", 100,
         PropertyChannel{parse(R"({"val":"b"})"), "", 100, ValueForm::Text},
         R"({"keyValues":[{"time":800,"value":{"val":"a"},"valueMinus":{"val":"b"}}]})"},
        {"a colour after a key changes that key",
         R"({"keyValues":[{"time":0,"value":{"rgba":1}},{"time":800,"value":{"rgba":2}}]})", 100,
         PropertyChannel{parse(R"({"rgba":-1})"), "color", 17, ValueForm::Colour},
         R"({"keyValues":[{"time":0,"value":{"rgba":-1}},{"time":800,"value":{"rgba":2}}]})"},
        {"the rich text is left alone", R"({"keyValues":[{"time":0,"value":{"val":"a"}}]})", 100,
         PropertyChannel{parse(R"({"val":"b"})"), "", 61, ValueForm::Text},
         R"({"keyValues":[{"time":0,"value":{"val":"a"}}]})"},
        {"the location moves keys and anchors",
         R"({"keyValues":[{"time":0,"value":{"x":0,"y":0}},
             {"time":1000,"value":{"x":100,"y":0},"value_minus":{"x":90,"y":0}}],
             "keyframeSegments":[{"hasTransition":false}],
             "motionPath":{"points":[{"x":0,"y":0,"x1":-5,"time":0},{"x":100,"y":0,"time":1000}]}})",
         500, PropertyChannel{parse(R"({"x":3,"y":-2})"), "", 6, ValueForm::Location},
         R"({"keyValues":[{"time":0,"value":{"x":3.0,"y":-2.0}},
             {"time":1000,"value":{"x":103.0,"y":-2.0},"value_minus":{"x":93.0,"y":-2.0}}],
             "keyframeSegments":[{"hasTransition":false}],
             "motionPath":{"points":[{"x":3.0,"y":-2.0,"x1":-2.0,"time":0},
                                     {"x":103.0,"y":-2.0,"time":1000}]}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value channel = parse(row.channel);
        auto result = offset_channel(channel, row.time, row.record);
        ASSERT_TRUE(result) << result.error().message;
        // In the location row, x1 goes from -5 to -2 with its anchor, but handles the anchor lacks
        // are not added. Its segment stays without a transition although the keys are 100 apart,
        // so the flag isn't worked out anew for locations.
        EXPECT_EQ(text_of(channel), compact(row.expected));
    }
}

// These rows stop at different stages: reading the record, sampling the channel at 500, and
// shifting the single keys. "Expected numeric keyframe" is about a key met while shifting, and
// "Expected a numeric keyframe" is about having no value to sample, so the article matters in the
// match.
TEST(OffsetChannel, Refusals) {
    const PropertyChannel point{parse(R"({"x":1,"y":1})"), "", 6, ValueForm::Location};
    // The overflow row moves from 1.7e308 to -1.7e308. Both ends are finite, but the shift of
    // -3.4e308 is beyond the double range.
    struct Row {
        const char* name;
        const char* channel;
        PropertyChannel record;
        const char* message;
    } rows[] = {
        {"no numeric property", R"({"keyValues":[{"time":0,"value":{"val":1}}]})",
         number_record("\"a\""), "Expected numeric property"},
        {"a key without a number",
         R"({"keyValues":[{"time":0,"value":{"val":1}},{"time":900,"value":{"val":"x"}}]})",
         number_record("2"), "Expected numeric keyframe"},
        {"no value at the time", R"({"keyValues":[{"time":900}]})", number_record("2"),
         "Expected a numeric keyframe"},
        {"a motion path that cannot be sampled", R"({"keyValues":[{"time":0,"value":{}}]})", point,
         "Cannot sample the motion path at this time"},
        {"a location without coordinates",
         R"({"keyValues":[{"time":0}],"motionPath":{"points":[{"x":0,"y":0,"time":0}]}})",
         PropertyChannel{parse(R"({"x":1})"), "", 6, ValueForm::Location},
         "Missing motion coordinates"},
        {"a shift beyond the double range",
         R"({"keyValues":[{"time":0,"value":{"x":1.7e308,"y":0}}],
             "motionPath":{"points":[{"x":1.7e308,"y":0,"time":0}]}})",
         PropertyChannel{parse(R"({"x":-1.7e308,"y":0})"), "", 6, ValueForm::Location},
         "Keyframe value out of range"},
        {"a motion key without coordinates",
         R"({"keyValues":[{"time":0,"value":{"x":0}}],"motionPath":{"points":[{"x":0,"y":0,"time":0}]}})",
         point, "Missing motion coordinate"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value channel = parse(row.channel);
        // The time lies between the keys at 0 and 900, so a row with its first key at 900 is
        // sampled ahead of that key.
        auto result = offset_channel(channel, 500, row.record);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, row.message);
    }
}

} // namespace
} // namespace kesmo::project
