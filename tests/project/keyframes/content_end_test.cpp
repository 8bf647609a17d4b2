/*
 * Checks at what time the content of a timeline ends. Each row gives a timeline as JSON, the
 * layout asked for and whether it is the first timeline, and expects the latest time among keys,
 * text effects, playbacks, labels and triggers, with an explicit duration as the lower bound.
 */
#include <gtest/gtest.h>

#include <kesmo/project/timelines/content_end.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

TEST(TimelineContentEnd, Cases) {
    struct Row {
        const char* name;
        const char* timeline;
        // A layout the timeline lacks falls back to the base one: {3, 0} is answered from the keys
        // of 0, 0. There 1500.5 and the string "9000" are skipped because only whole numbers
        // count, which leaves 1200.
        LayoutPair layout;
        // Matters for across-scene elements, whose element_id is a list. The same playback ends at
        // 2000 + 3000 = 5000 in a later timeline, but counts only its start, 2000, in the first.
        bool first;
        std::int64_t expected;
    } rows[] = {
        {"explicit duration alone", R"({"explicit_duration":700})", {}, true, 700},
        {"explicit duration is a floor",
         R"({"explicit_duration":700,"respAnims":[
            {"hLayoutId":0,"vLayoutId":0,"animations":[{"keyframes":[{"keyValues":[{"time":300}]}]}]}]})",
         {},
         true,
         700},
        {"keys of the base layout when the asked one is missing",
         R"({"respAnims":[
            {"hLayoutId":0,"vLayoutId":0,"animations":[{"keyframes":[{"keyValues":[
              {"time":1500.5},{"time":"9000"},{"time":1200}]}]}]}]})",
         {3, 0},
         true,
         1200},
        {"a text effect by letters",
         R"({"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
            {"preset_anims":[{"letterCount":5,"effectOptions":{"textAnim":1,"textAnimDelay":10},
              "keyframes":[{"keyValues":[{"time":1000},{"time":1500}]}]}]}]}]})",
         {},
         false,
         1700},
        {"a text effect with its object",
         R"({"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
            {"preset_anims":[{"letterCount":5,"effectOptions":{"textAnim":1,"textAnimDelay":10,
              "animObject":true},"keyframes":[{"keyValues":[{"time":1000},{"time":1500}]}]}]}]}]})",
         {},
         false,
         2200},
        {"a text effect without a span",
         R"({"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
            {"preset_anims":[{"wordCount":5,"effectOptions":{"textAnim":2,"textAnimDelay":10},
              "keyframes":[{"keyValues":[{"time":800}]}]}]}]}]})",
         {},
         false,
         840},
        {"a playback",
         R"({"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
            {"element_id":[4],"playback":[{"event_value":{"action_time":2000},
              "action_data":{"duration":3000}}]}]}]})",
         {},
         false,
         5000},
        {"an across-scene playback in the first timeline",
         R"({"respAnims":[{"hLayoutId":0,
            "vLayoutId":0,"animations":[{"element_id":[4],"playback":[
              {"event_value":{"action_time":2000},"action_data":{"duration":3000}}]}]}]})",
         {},
         true,
         2000},
        {"labels and triggers in every layout",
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
    };
    // Text effects add a delay for each unit after the first. Five letters at 10 percent of the
    // 500 span give 1500 + 4 * 50 = 1700, and animating the object as well adds another span,
    // 2200. With a single key there is no span, and each step adds 10: 800 + 4 * 10 = 840.
    for (const auto& row : rows)
        EXPECT_EQ(timeline_content_end(parse(row.timeline), row.layout, row.first), row.expected)
            << row.name;
}

} // namespace
} // namespace kesmo::project
