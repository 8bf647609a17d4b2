/*
 * Feeds small JSON timelines to timeline_content_end and checks the single end time that comes
 * back, in milliseconds or saturated at the int64 limit. A table pairs each timeline with a layout
 * and a flag for the first timeline, so the same JSON can be asked twice with different answers.
 * Two helpers wrap bare animations in an entry for layout 0/0 and fill in their owner. A second
 * test covers key_time_range, which finds the earliest and latest key times over a list of tracks.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <kesmo/project/model/animation/timeline_content_end.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

// One base-layout animation entry around the given members.
std::string base_entry(const char* animation) {
    // The caller's text goes in unchecked between the brackets, so it must be valid JSON by
    // itself: one animation object, or several separated by commas.
    return std::string(R"({"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[)") + animation +
           "]}]}";
}

// Animations whose `element_id` is filled in by with_owner.
constexpr std::string_view letters_over_500 =
    R"({"element_id":OWNER,"preset_anims":[{"letterCount":5,"effectOptions":{"textAnim":1,
        "textAnimDelay":10},"keyframes":[{"keyValues":[{"time":1000},{"time":1500}]}]}]})";
// Start and duration add up, 2000 + 3000 = 5000. Where the duration is left out, the start of 2000
// still counts.
constexpr std::string_view playback_at_2000 =
    R"({"element_id":OWNER,"playback":[{"event_value":{"action_time":2000},
        "action_data":{"duration":3000}}]})";

// The owner is raw JSON: "4" makes element_id a number, for a scene element, while "[4]" makes it
// an array, which the rows treat as across-scene.
std::string with_owner(std::string_view animation, std::string_view owner) {
    std::string text(animation);
    // The 5 is the length of OWNER, and the first match is replaced. A text without that word
    // makes find return npos, and replace then throws std::out_of_range.
    text.replace(text.find("OWNER"), 5, owner);
    return base_entry(text.c_str());
}

// Spread, worked through: keys at 1000 and 1500 span 500, a delay of 10 percent gives 50 per
// letter, and the 4 letters after the first add 200, so 1500 becomes 1700. With animObject the end
// moves by one more span, to 2200. A single key has no span, and there each further word adds 10
// itself: 800 + 4 * 10 = 840.
TEST(TimelineContentEnd, CountsKeysEffectsPlaybacksLabelsAndTriggers) {
    // first says whether the timeline is the first one, which drops the spread and the playback
    // duration of across-scene animations. The name appears in the failure message.
    struct Row {
        const char* name;
        std::string timeline;
        LayoutPair layout;
        bool first;
        std::int64_t expected;
    };
    // The result is the largest of the candidates, so an explicit duration of 700 wins over a key
    // at 300. Times that are texts or fractions are passed over instead of being rounded or
    // reported. Layout entries do not mix: when the asked pair has its own entry ending at 300,
    // the base entry's 9000 is ignored. Labels and triggers count whichever layout is asked.
    const Row rows[] = {
        {"explicit duration alone", R"({"explicit_duration":700})", {}, true, 700},
        {"nothing at all", R"({"explicit_duration":"700"})", {}, false, 0},
        {"explicit duration is a floor",
         R"({"explicit_duration":700,"respAnims":[{"hLayoutId":0,"vLayoutId":0,
            "animations":[{"keyframes":[{"keyValues":[{"time":300}]}]}]}]})",
         {},
         false,
         700},
        {"base layout when the pair has none; fractions and texts are no times",
         R"({"respAnims":[
            {"hLayoutId":2,"vLayoutId":0,"animations":[{"keyframes":[{"keyValues":[{"time":9000}]}]}]},
            {"vLayoutId":0,"animations":[{"keyframes":[{"keyValues":[{"time":8000}]}]}]},
            {"hLayoutId":0,"vLayoutId":0,"animations":[{"keyframes":[{"keyValues":[
              {"time":1200},{"time":1500.5},{"time":"1600"}]}]}]}]})",
         {1, 0},
         false,
         1200},
        {"the asked layout's own entry",
         R"({"respAnims":[
            {"hLayoutId":0,"vLayoutId":0,"animations":[{"keyframes":[{"keyValues":[{"time":9000}]}]}]},
            {"hLayoutId":2,"vLayoutId":1,"animations":[{"keyframes":[{"keyValues":[{"time":300}]}]}]}]})",
         {2, 1},
         false,
         300},
        {"no layout entry at all counts labels only",
         R"({"map_label_to_ts":[{"label_value":250}],"respAnims":[
            {"hLayoutId":2,"vLayoutId":0,"animations":[{"keyframes":[{"keyValues":[{"time":9000}]}]}]}]})",
         {1, 0},
         false,
         250},
        {"a text effect by letters", with_owner(letters_over_500, "4"), {}, false, 1700},
        {"a text effect with its object",
         base_entry(R"({"preset_anims":[{"letterCount":5,"effectOptions":{"textAnim":1,
            "textAnimDelay":10,"animObject":true},"keyframes":[{"keyValues":[{"time":1000},
            {"time":1500}]}]}]})"),
         {},
         false,
         2200},
        {"a text effect by words without a span",
         base_entry(R"({"preset_anims":[{"wordCount":5,"effectOptions":{"textAnim":2,
            "textAnimDelay":10},"keyframes":[{"keyValues":[{"time":800}]}]}]})"),
         {},
         false,
         840},
        {"one word has no spread",
         base_entry(R"({"preset_anims":[{"wordCount":1,"effectOptions":{"textAnim":2,
            "textAnimDelay":10},"keyframes":[{"keyValues":[{"time":800},{"time":900}]}]}]})"),
         {},
         false,
         900},
        {"no words or a missing count have no spread either",
         base_entry(R"({"preset_anims":[{"wordCount":0,"effectOptions":{"textAnim":2,
            "textAnimDelay":10},"keyframes":[{"keyValues":[{"time":800},{"time":900}]}]},
            {"effectOptions":{"textAnim":2,"textAnimDelay":10},"keyframes":[{"keyValues":[
            {"time":700},{"time":850}]}]}]})"),
         {},
         false,
         900},
        {"counts are read from the effect, not its options",
         base_entry(R"({"preset_anims":[{"effectOptions":{"textAnim":1,"letterCount":5,
            "textAnimDelay":10},"keyframes":[{"keyValues":[{"time":1000},{"time":1500}]}]}]})"),
         {},
         false,
         1500},
        {"an across-scene text effect in the first timeline has no spread",
         with_owner(letters_over_500, "[4]"),
         {},
         true,
         1500},
        {"an across-scene text effect in another timeline spreads",
         with_owner(letters_over_500, "[4]"),
         {},
         false,
         1700},
        {"a scene element's text effect in the first timeline spreads",
         with_owner(letters_over_500, "4"),
         {},
         true,
         1700},
        {"a playback", with_owner(playback_at_2000, "4"), {}, true, 5000},
        {"an across-scene playback in the first timeline",
         with_owner(playback_at_2000, "[4]"),
         {},
         true,
         2000},
        {"an across-scene playback in another timeline",
         with_owner(playback_at_2000, "[4]"),
         {},
         false,
         5000},
        {"a playback without a time counts its duration",
         R"({"respAnims":[{"hLayoutId":0,"vLayoutId":0,
            "scene_animation":{"playback":[{"action_data":{"duration":800}}]}}]})",
         {},
         false,
         800},
        {"labels and triggers in every layout; a trigger that is no group is skipped",
         R"({"map_label_to_ts":[{"label_value":900}],
            "triggers":[{"event_value":{"action_time":99999}},[{"event_value":{"action_time":1300}},{}]]})",
         {1, 1},
         false,
         1300},
        {"the scene animation",
         R"({"respAnims":[{"hLayoutId":0,"vLayoutId":0,
            "scene_animation":{"keyframes":[{"keyValues":[{"time":4000}]}]}}]})",
         {},
         true,
         4000},
        {"sums saturate",
         R"({"map_label_to_ts":[{"label_value":9223372036854775807}],"respAnims":[{"hLayoutId":0,
            "vLayoutId":0,"animations":[{"playback":[{"event_value":{"action_time":9223372036854775000},
            "action_data":{"duration":9000}}]}]}]})",
         {},
         false,
         9223372036854775807},
        {"a text effect over keys at the ends of the time range saturates",
         base_entry(R"({"preset_anims":[{"letterCount":3,"effectOptions":{"textAnim":1,
            "textAnimDelay":10,"animObject":true},"keyframes":[{"keyValues":[
            {"time":-9223372036854775808},{"time":9223372036854775807}]}]}]})"),
         {},
         false,
         9223372036854775807},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after one fails.
    for (const Row& row : rows)
        EXPECT_EQ(timeline_content_end(parse(row.timeline), row.layout, row.first), row.expected)
            << row.name;
}

// Negative times count, so the range can start below zero.
TEST(KeyTimeRange, SpansTheIntegerTimesOfEveryTrack) {
    // 500 and -20 set the range. The fraction 2.5, the text "9", the keyValues that is an object
    // and the track without keys add nothing, and none of them spoils the result.
    auto range = key_time_range(parse(R"([{"keyValues":[{"time":500},{"time":2.5}]},
        {"keyValues":[{"time":-20},{"time":"9"}]},{"keyValues":{"time":7}},{}])"));
    // Stops the test on an empty result, since the next lines dereference it.
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, -20);
    EXPECT_EQ(range->second, 500);
    // 1.0 is a whole number but is written as a fraction, so it is no integer time and leaves no
    // range.
    EXPECT_FALSE(key_time_range(parse(R"([{"keyValues":[{"time":1.0}]}])")));
    // The argument has to be an array of tracks; a lone track object gives no range.
    EXPECT_FALSE(key_time_range(parse(R"({"keyValues":[{"time":1}]})")));
}

} // namespace
} // namespace kesmo::project
