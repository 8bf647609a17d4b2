/*
 * Checks the two steps that put a preset's keys on an element: retime_preset_keys rewrites a
 * preset's key times for a new start and duration, and apply_preset_keys merges a preset's tracks
 * into the element's own. Both change their first argument in place and report refusals as
 * messages. The merge tests follow one idea: inside the effect's span its keys replace the
 * channel's own, and at both ends the old animation has to join up. There, `valueMinus` is the
 * value on arriving at a key and `value` the one on leaving it.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/effects/preset_keys.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// A key without an integer time shows up as -1, so it spoils the comparison instead of vanishing
// from the list.
std::vector<std::int64_t> key_times(const json::Value& track) {
    std::vector<std::int64_t> times;
    for (const json::Value& key : json::array_at_key(&track, "keyValues"))
        times.push_back(json::integer_at(key, "time").value_or(-1));
    return times;
}

TEST(RetimePresetKeys, ScalesDesignedTimesToTheNewSpan) {
    struct Row {
        const char* name;
        const char* preset;
        std::uint64_t start;
        std::int64_t duration;
        std::vector<std::vector<std::int64_t>> expected;
    };
    // In effectOrg each list starts with the channel and goes on with one designed time per key.
    // New times come from these and not from the stored ones: in the first row 0 and 500 are
    // stretched by 2000 / 500 = 4 and moved by 1000, giving 1000 and 3000, whatever the stored
    // 3000 and 3500 were. Keys designed for one moment are spread by 1 ms, so 500 is followed by
    // 501 and 502. A duration of 0 is raised to one millisecond per segment, here 2, which gives
    // 40, 41 and 42.
    const Row rows[] = {
        {"a fade of 500 ms stretched to 2000 ms",
         R"({"effectOrg":[[14,0,500],[15,0,500]],"keyframes":[
             {"type":14,"keyValues":[{"time":3000},{"time":3500}]},
             {"type":15,"keyValues":[{"time":3000},{"time":3500}]}]})",
         1000,
         2000,
         {{1000, 3000}, {1000, 3000}}},
        {"one key at designed time 0",
         R"({"effectOrg":[[15,0]],"keyframes":[{"type":15,"keyValues":[{"time":70}]}]})",
         500,
         900,
         {{500}}},
        {"keys at one designed time keep 1 ms apart",
         R"({"effectOrg":[[15,0,0,0]],"keyframes":[
             {"type":15,"keyValues":[{"time":0},{"time":0},{"time":0}]}]})",
         500,
         900,
         {{500, 501, 502}}},
        {"no duration: as many milliseconds as segments",
         R"({"effectOrg":[[7,0,500,1000]],"keyframes":[
             {"type":7,"keyValues":[{"time":0},{"time":500},{"time":1000}]}]})",
         40,
         0,
         {{40, 41, 42}}},
        {"halves round away from zero",
         R"({"effectOrg":[[7,0,1,3]],"keyframes":[
             {"type":7,"keyValues":[{"time":0},{"time":1},{"time":3}]}]})",
         0,
         3,
         {{0, 1, 3}}},
        {"no keys", R"({"effectOrg":[],"keyframes":[]})", 5, 5, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value preset = parse(row.preset);
        auto result = retime_preset_keys(preset, row.start, row.duration);
        ASSERT_TRUE(result) << result.error().message;
        std::vector<std::vector<std::int64_t>> times;
        for (const json::Value& track : json::array_at_key(&preset, "keyframes"))
            times.push_back(key_times(track));
        EXPECT_EQ(times, row.expected);
    }
}

TEST(RetimePresetKeys, AnchorsFollowTheirKeys) {
    // The designed span of 2000 shrinks to 1000, so the keys at 100 and 2100 move to 0 and 1000.
    // An anchor is tied to a key by having the same old time. The one at 777 matches no key and
    // keeps its time, and the one without a time gets none.
    json::Value preset = parse(R"({"effectOrg":[[6,0,2000]],"keyframes":[{"type":6,
        "keyValues":[{"time":100},{"time":2100}],
        "motionPath":{"points":[{"x":0,"time":100},{"x":5},{"x":9,"time":2100},
                                {"x":9,"time":777}]}}]})");
    ASSERT_TRUE(retime_preset_keys(preset, 0, 1000));
    EXPECT_EQ(text_of(*preset.at_pointer("/keyframes/0/motionPath/points")),
              compact(R"([{"time":0,"x":0},{"x":5},{"time":1000,"x":9},{"time":777,"x":9}])"));
}

TEST(RetimePresetKeys, RefusesTimingThatDoesNotFit) {
    struct Row {
        const char* preset;
        const char* message;
    };
    // A preset without effectOrg is refused just like one whose effectOrg lacks the track's
    // channel. The designed times must match the keys in number, so two times for one key are an
    // error. In the last row the stored time is text: it would be replaced anyway, but it still
    // has to be an integer.
    const Row rows[] = {
        {R"({"effectOrg":[[14,0]],"keyframes":{}})", "Invalid preset keys"},
        {R"({"effectOrg":[[14,0]]})", "Invalid preset keys"},
        {R"({"effectOrg":[[15,0]],"keyframes":[{"type":14,"keyValues":[{"time":0}]}]})",
         "Missing original preset timing"},
        {R"({"keyframes":[{"type":14,"keyValues":[{"time":0}]}]})",
         "Missing original preset timing"},
        {R"({"effectOrg":[[14,0]],"keyframes":[{"type":14}]})", "Missing key values"},
        {R"({"effectOrg":[[14,0,500]],"keyframes":[{"type":14,"keyValues":[{"time":0}]}]})",
         "Original preset timing differs from keyframe count"},
        {R"({"effectOrg":[[14,"a",500]],"keyframes":[{"type":14,
             "keyValues":[{"time":0},{"time":1}]}]})",
         "Invalid timing"},
        {R"({"effectOrg":[[14,0,500]],"keyframes":[{"type":14,
             "keyValues":[{"time":0},{"time":"1"}]}]})",
         "Expected integer time"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.preset);
        json::Value preset = parse(row.preset);
        auto result = retime_preset_keys(preset, 0, 100);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, row.message);
    }
}

// An element whose base layout stands at (l, t) with a transform.
json::Value element_at(const char* transform) {
    // The transform is pasted in as JSON, so "{}" stands for an element without translation. Only
    // layout (0, 0) exists, which the test of a missing layout relies on.
    return parse(std::string(R"({"id":7,"type":5,"respProps":[{"hLayoutId":0,"vLayoutId":0,
        "values":{"path":{"l":10,"t":20},"transform":)") +
                 transform + "}}]}");
}

// A route relative to its own start, from (0, 0) to (50, -10) within 500 ms. The two keys need one
// segment, so the second one in the list is surplus and should disappear when the preset is
// applied.
const char* motion_preset = R"({"auto_orient":true,"keyframes":[{"type":6,"unit":"",
    "keyValues":[{"time":1000,"type":26,"valueMinus":{"x":0,"y":0},"value":{"x":0,"y":0}},
                 {"time":1500,"type":26,"valueMinus":{"x":50,"y":-10},"value":{"x":50,"y":-10}}],
    "keyframeSegments":[{"easingCurve":0,"hasTransition":true},{"easingCurve":3}],
    "motionPath":{"pathW":0,"pathH":0,"points":[
      {"x":0,"y":0,"x1":0,"y1":0,"x2":10,"y2":5,"startpoint":true,"closepath":false,"time":1000},
      {"x":50,"y":-10,"x1":40,"y1":-10,"x2":50,"y2":-10,"startpoint":false,"closepath":false,
       "time":1500}]}}]})";

TEST(ApplyPresetKeys, MotionStartsWhereTheElementStands) {
    const json::Value element = element_at(R"({"translateX":120,"translateY":40})");
    json::Value destination = parse(R"({"keyframes":[],"inherit":[],"auto_orient":false})");
    // The empty braces leave the layout at its default, and element_at provides values for (0, 0).
    ASSERT_TRUE(
        apply_preset_keys(destination, parse(motion_preset), element, {}, MarkInherited::No));
    // The whole route moves by the translation (120, 40): the end (50, -10) becomes (170, 30).
    // Control points move along, such as x2 from 10 to 130 and y2 from 5 to 45, or the curve would
    // change its shape. pathW and pathH are sizes and stay. The destination also takes over
    // auto_orient from the preset.
    EXPECT_EQ(text_of(destination), compact(R"({"auto_orient":true,"inherit":[],"keyframes":[
        {"keyValues":[
          {"time":1000,"type":26,"value":{"x":120.0,"y":40.0},"valueMinus":{"x":120.0,"y":40.0}},
          {"time":1500,"type":26,"value":{"x":170.0,"y":30.0},"valueMinus":{"x":170.0,"y":30.0}}],
         "keyframeSegments":[{"easingCurve":0,"hasTransition":true}],
         "motionPath":{"pathH":0,"pathW":0,"points":[
           {"closepath":false,"startpoint":true,"time":1000,"x":120.0,"x1":120.0,"x2":130.0,
            "y":40.0,"y1":40.0,"y2":45.0},
           {"closepath":false,"startpoint":false,"time":1500,"x":170.0,"x1":160.0,"x2":170.0,
            "y":30.0,"y1":30.0,"y2":30.0}]},
         "type":6,"unit":""}]})"));
}

TEST(ApplyPresetKeys, MotionStartsWhereTheElementsOwnRouteIsAtTheStart) {
    const json::Value element = element_at(R"({"translateX":120,"translateY":40})");
    // The element's own route ends at (300, 200) at 1000 ms, exactly when the effect starts. That
    // point, and not the translation (120, 40), has to be the shift.
    json::Value destination = parse(R"({"keyframes":[{"type":6,"keyValues":[
        {"time":0,"valueMinus":{"x":0,"y":0},"value":{"x":0,"y":0}},
        {"time":1000,"valueMinus":{"x":300,"y":200},"value":{"x":300,"y":200}}],
        "keyframeSegments":[{"easingCurve":0,"hasTransition":true}],
        "motionPath":{"points":[
          {"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0,"startpoint":true,"closepath":false,"time":0},
          {"x":300,"y":200,"x1":300,"y1":200,"x2":300,"y2":200,"startpoint":false,
           "closepath":false,"time":1000}]}}],"inherit":[]})");
    ASSERT_TRUE(
        apply_preset_keys(destination, parse(motion_preset), element, {}, MarkInherited::No));
    const json::Value& track = *destination.at_pointer("/keyframes/0");
    // Both routes have a key at 1000 ms, and the result keeps one.
    EXPECT_EQ(key_times(track), (std::vector<std::int64_t>{0, 1000, 1500}));
    EXPECT_EQ(text_of(*track.at_pointer("/keyValues/1/value")),
              compact(R"({"x":300.0,"y":200.0})"));
    // 300 + 50 = 350 and 200 - 10 = 190.
    EXPECT_EQ(text_of(*track.at_pointer("/keyValues/2/value")),
              compact(R"({"x":350.0,"y":190.0})"));
    // The old route leads into the effect's, which starts at the old end.
    std::vector<std::string> anchors;
    // Collects each anchor as text with its start mark. An untouched anchor prints as 0 and a
    // shifted one as 300.0, so the text also shows which were moved. Only the first may keep the
    // start mark; a second one would break the route in two.
    for (const json::Value& anchor : json::array_at_key(track.find("motionPath"), "points"))
        anchors.push_back(text_of(*anchor.find("x")) + "," + text_of(*anchor.find("y")) +
                          (anchor.find("startpoint")->is_true() ? " start" : ""));
    EXPECT_EQ(anchors, (std::vector<std::string>{"0,0 start", "300.0,200.0", "350.0,190.0"}));
}

// The same when the route passes (300, 200) between its keys: the shift comes
// from where the route is, and the old route goes on after the effect.
TEST(ApplyPresetKeys, MotionStartsWhereTheRoutePassesBetweenKeys) {
    const json::Value element = element_at(R"({"translateX":120,"translateY":40})");
    // The route runs evenly along y = 200 from x = 100 to x = 500 in 2000 ms, so it stands at 300
    // at 1000 ms, without a key there, and at 400 at 1500 ms.
    json::Value destination = parse(R"({"keyframes":[{"type":6,"keyValues":[
        {"time":0,"valueMinus":{"x":100,"y":200},"value":{"x":100,"y":200}},
        {"time":2000,"valueMinus":{"x":500,"y":200},"value":{"x":500,"y":200}}],
        "keyframeSegments":[{"easingCurve":0,"hasTransition":true}],
        "motionPath":{"points":[
          {"x":100,"y":200,"x1":100,"y1":200,"x2":100,"y2":200,"startpoint":true,
           "closepath":false,"time":0},
          {"x":500,"y":200,"x1":500,"y1":200,"x2":500,"y2":200,"startpoint":false,
           "closepath":false,"time":2000}]}}],"inherit":[]})");
    ASSERT_TRUE(
        apply_preset_keys(destination, parse(motion_preset), element, {}, MarkInherited::No));
    const json::Value& track = *destination.at_pointer("/keyframes/0");
    EXPECT_EQ(key_times(track), (std::vector<std::int64_t>{0, 1000, 1500, 2000}));
    auto number = [&](const char* pointer) { return *track.at_pointer(pointer)->as_double(); };
    // These points are found by interpolation, so they are compared with a tolerance. The effect
    // starts at the route's (300, 200) and arrives at (350, 190).
    EXPECT_NEAR(number("/keyValues/1/value/x"), 300, 1e-6);
    EXPECT_NEAR(number("/keyValues/1/value/y"), 200, 1e-6);
    EXPECT_NEAR(number("/keyValues/2/valueMinus/x"), 350, 1e-6);
    EXPECT_NEAR(number("/keyValues/2/valueMinus/y"), 190, 1e-6);
    // Leaving the effect, the element rejoins the old route at 1500 ms.
    EXPECT_NEAR(number("/keyValues/2/value/x"), 400, 1e-6);
    EXPECT_NEAR(number("/keyValues/2/value/y"), 200, 1e-6);
    const json::Array& anchors = json::array_at_key(track.find("motionPath"), "points");
    // Asserted because front() and back() need anchors to read. The old first and last anchors
    // must still close the route at 0 and 2000 ms.
    ASSERT_EQ(anchors.size(), 5u);
    EXPECT_EQ(json::integer_at(anchors.front(), "time"), 0);
    EXPECT_EQ(json::integer_at(anchors.back(), "time"), 2000);
    EXPECT_TRUE(anchors.front().find("startpoint")->is_true());
}

TEST(ApplyPresetKeys, SplicesIntoTheChannelsOwnKeys) {
    const json::Value element = element_at("{}");
    // The key at 250 ms lies inside the effect's span and must go, the one at 0 ms meets the
    // effect's first key, and the one at 2000 ms lies beyond its end and stays.
    json::Value destination = parse(R"({"keyframes":[{"type":14,"unit":"%","keyValues":[
        {"time":0,"value":{"val":0}},{"time":250,"value":{"val":0.25}},
        {"time":2000,"value":{"val":1}}],
        "keyframeSegments":[{"easingCurve":0,"hasTransition":true},
                            {"easingCurve":0,"hasTransition":true}]}],"inherit":[]})");
    const json::Value fade = parse(R"({"keyframes":[{"type":14,"unit":"%","keyValues":[
        {"time":0,"valueMinus":{"val":1},"value":{"val":0}},
        {"time":500,"valueMinus":{"val":1},"value":{"val":1}}],
        "keyframeSegments":[{"easingCurve":2,"hasTransition":true}]}]})");
    ASSERT_TRUE(apply_preset_keys(destination, fade, element, {}, MarkInherited::No));
    const json::Value& track = *destination.at_pointer("/keyframes/0");
    EXPECT_EQ(key_times(track), (std::vector<std::int64_t>{0, 500, 2000}));
    // The shared key at 0 ms has the preset's `valueMinus`; the channel's own key had none.
    EXPECT_EQ(text_of(*track.at_pointer("/keyValues/0")),
              compact(R"({"time":0,"value":{"val":0},"valueMinus":{"val":1}})"));
    // After the effect the old animation goes on from its value at 500 ms.
    const double resumed = *track.at_pointer("/keyValues/1/value/val")->as_double();
    // The removed key at 250 ms still shapes the old curve: 500 ms is 250 ms into the 1750 ms from
    // there to the key at 2000, which gives about 0.357.
    EXPECT_NEAR(resumed, 0.25 + 0.75 * 250.0 / 1750.0, 1e-12);
    // Three keys leave two segments: the effect's own with curve 2, then the rest of the old one
    // with curve 0.
    EXPECT_EQ(text_of(*track.find("keyframeSegments")),
              compact(R"([{"easingCurve":2,"hasTransition":true},
                          {"easingCurve":0,"hasTransition":true}])"));
}

TEST(ApplyPresetKeys, KeysOutOfOrderNeverRepeatTheChannelsOwnKeys) {
    json::Value destination = parse(R"({"keyframes":[{"type":14,"keyValues":[
        {"time":0,"value":{"val":0}},{"time":250,"value":{"val":0.25}},
        {"time":2000,"value":{"val":1}}]}],"inherit":[]})");
    // The stored keys run backwards, 500 before 0, so the first and last key do not give the span
    // in the usual order. Deciding separately what lies before and what lies after such a span
    // could take the channel's keys twice.
    const json::Value stored = parse(R"({"keyframes":[{"type":14,"keyValues":[
        {"time":500,"value":{"val":1}},{"time":0,"value":{"val":0}}]}]})");
    ASSERT_TRUE(apply_preset_keys(destination, stored, element_at("{}"), {}, MarkInherited::No));
    std::vector<std::int64_t> times = key_times(*destination.at_pointer("/keyframes/0"));
    // Three own keys and two stored ones make five. How they are ordered is not checked, only that
    // 250 and 2000 occur once each.
    ASSERT_EQ(times.size(), 5u) << ::testing::PrintToString(times);
    EXPECT_EQ(std::count(times.begin(), times.end(), 250), 1);
    EXPECT_EQ(std::count(times.begin(), times.end(), 2000), 1);
}

TEST(ApplyPresetKeys, EqualValuesAtAJunctionHoldTheSegment) {
    const json::Value element = element_at("{}");
    // TRANSITION is a placeholder, so this text is no valid JSON until the loop puts true or false
    // in its place. It has no quotes because the value must become a boolean, and the 10 in the
    // replace call is its length.
    const char* held = R"({"keyframes":[{"type":14,"keyValues":[
        {"time":0,"value":{"val":0.5}},{"time":3000,"value":{"val":0.5}}],
        "keyframeSegments":[{"easingCurve":4,"hasTransition":TRANSITION}]}],"inherit":[]})";
    // The pulse jumps to 0.2 and leaves from 0.8, both unlike the held 0.5, so each side of a
    // junction shows whose value it took.
    const json::Value pulse = parse(R"({"keyframes":[{"type":14,"keyValues":[
        {"time":1000,"valueMinus":{"val":0.2},"value":{"val":0.2}},
        {"time":1500,"valueMinus":{"val":0.8},"value":{"val":0.8}}],
        "keyframeSegments":[{"easingCurve":0,"hasTransition":true}]}]})");
    for (bool transition : {true, false}) {
        SCOPED_TRACE(transition);
        std::string text = held;
        text.replace(text.find("TRANSITION"), 10, transition ? "true" : "false");
        json::Value destination = parse(text);
        ASSERT_TRUE(apply_preset_keys(destination, pulse, element, {}, MarkInherited::No));
        const json::Value& track = *destination.at_pointer("/keyframes/0");
        EXPECT_EQ(key_times(track), (std::vector<std::int64_t>{0, 1000, 1500, 3000}));
        // With a transition, the long segment from 0 to 3000 is cut into 0 to 1000 and 1500 to
        // 3000. Both pieces have 0.5 at either end, so they keep curve 4 but lose their
        // transition; the pulse's own segment in between keeps its own.
        if (transition) {
            // The old track's 0.5 runs into and out of the effect: nothing moves there.
            EXPECT_EQ(text_of(*track.at_pointer("/keyValues/1/valueMinus")), R"({"val":0.5})");
            EXPECT_EQ(text_of(*track.at_pointer("/keyValues/2/value")), R"({"val":0.5})");
            EXPECT_EQ(text_of(*track.find("keyframeSegments")),
                      compact(R"([{"easingCurve":4,"hasTransition":false},
                                  {"easingCurve":0,"hasTransition":true},
                                  {"easingCurve":4,"hasTransition":false}])"));
        } else {
            // Without a transition across the effect there is no value to join.
            EXPECT_EQ(text_of(*track.at_pointer("/keyValues/1/valueMinus")), R"({"val":0.2})");
            EXPECT_EQ(text_of(*track.at_pointer("/keyValues/2/value")), R"({"val":0.8})");
        }
    }
}

TEST(ApplyPresetKeys, SingleKeysAndOtherChannelsKeepTheirValues) {
    const json::Value element = element_at(R"({"translateX":120,"translateY":40})");
    json::Value destination = parse(R"({"keyframes":[],"inherit":[14]})");
    // Channel 14 is already in the inherit list, channel 2 has no keys, and channel 15 has one key
    // with a segment that leads nowhere. Channel 0 has a single key, and channel 1 has two.
    const json::Value source = parse(R"({"keyframes":[
        {"type":0,"keyValues":[{"time":5,"value":{"val":3}}]},
        {"type":14,"keyValues":[{"time":5,"value":{"val":0.5}},{"time":9,"value":{"val":1}}]},
        {"type":2,"keyValues":[]},
        {"type":15,"keyValues":[{"time":5,"value":{"val":1}}],
         "keyframeSegments":[{"easingCurve":0,"hasTransition":false}]},
        {"type":1,"keyValues":[{"time":5,"value":{"val":100}},{"time":9,"value":{"val":150}}]}]})");
    // With MarkInherited::Yes, 0, 15 and 1 are added to the inherit list in source order and 14 is
    // not repeated. Channel 2, without keys, gets neither a track nor a flag.
    ASSERT_TRUE(apply_preset_keys(destination, source, element, {}, MarkInherited::Yes));
    // A single key keeps no segment.
    EXPECT_EQ(text_of(destination), compact(R"({"inherit":[14,0,15,1],"keyframes":[
        {"keyValues":[{"time":5,"value":{"val":3}}],"type":0},
        {"keyValues":[{"time":5,"value":{"val":0.5}},{"time":9,"value":{"val":1}}],"type":14},
        {"keyValues":[{"time":5,"value":{"val":1}}],"keyframeSegments":[],"type":15},
        {"keyValues":[{"time":5,"value":{"val":10.0}},{"time":9,"value":{"val":60.0}}],
         "type":1}]})"));
}

TEST(ApplyPresetKeys, RefusesWhatCannotBeWritten) {
    struct Row {
        const char* name;
        const char* destination;
        const char* source;
        const char* message;
    };
    const char* fade = R"({"keyframes":[{"type":14,"keyValues":[{"time":0},{"time":5}]}]})";
    // The first two rows break the destination, the next four the source. Shifting a motion or
    // position needs real numbers, so "0" as text and null are both refused. In the last row the
    // effect starts at 4, between the channel's keys at 0 and 10, which would need a value halfway
    // between two path strings.
    const Row rows[] = {
        {"no track list", R"({"inherit":[]})", fade, "Invalid destination channels"},
        {"inherit no list", R"({"keyframes":[],"inherit":{}})", fade, "Invalid inheritance flags"},
        {"a track without a channel", R"({"keyframes":[],"inherit":[]})",
         R"({"keyframes":[{"keyValues":[{"time":0}]}]})", "Expected integer type"},
        {"a motion key without a point", R"({"keyframes":[],"inherit":[]})",
         R"({"keyframes":[{"type":6,"keyValues":[{"time":0,"value":{"x":"0","y":0}},
             {"time":5,"value":{"x":1,"y":1}}],"motionPath":{"points":[]}}]})",
         "Invalid motion key"},
        {"a motion path without anchors list", R"({"keyframes":[],"inherit":[]})",
         R"({"keyframes":[{"type":6,"keyValues":[{"time":0,"value":{"x":0,"y":0}},
             {"time":5,"value":{"x":1,"y":1}}]}]})",
         "Missing preset path"},
        {"a position without a number", R"({"keyframes":[],"inherit":[]})",
         R"({"keyframes":[{"type":2,"keyValues":[{"time":0,"value":{"val":null}},
             {"time":5,"value":{"val":1}}]}]})",
         "Invalid copied position"},
        {"an existing path channel between keys",
         R"({"keyframes":[{"type":60,"keyValues":[{"time":0,"value":{"d":"M0 0"}},
             {"time":10,"value":{"d":"M1 1"}}],"keyframeSegments":[{"hasTransition":true}]}],
             "inherit":[]})",
         R"({"keyframes":[{"type":60,"keyValues":[{"time":4},{"time":6}]}]})",
         "Cannot interpolate the existing channel at the effect boundary"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value destination = parse(row.destination);
        auto result = apply_preset_keys(destination, parse(row.source), element_at("{}"), {},
                                        MarkInherited::Yes);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, row.message);
    }
    // The element has no values for layout (1, 0). The destination has no inherit list either, but
    // with MarkInherited::No the message is about the layout.
    json::Value destination = parse(R"({"keyframes":[]})");
    auto missing =
        apply_preset_keys(destination, parse(fade), element_at("{}"), {1, 0}, MarkInherited::No);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Missing element layout");
}

} // namespace
} // namespace kesmo::project
