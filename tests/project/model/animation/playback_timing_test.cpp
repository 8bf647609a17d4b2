/*
 * Checks the sizes, lengths and segments that playback timing is built from. Element sizes come
 * first, as a symbol with layout breakpoints needs its element's size before its scenes can be
 * added up. Media and symbols each yield a playback source with a length, labels and a base, and a
 * source together with a list of playback actions gives timed segments or the durations written
 * back into the list. Lengths and times are held to the range up to 2147483647, and the error rows
 * probe its edges.
 */
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/model/animation/playback_timing.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

TEST(ElementPixelSize, ResolvesUnitsPinsAndBreakpoints) {
    auto rect = [](const char* values, double w, double h) {
        json::Value parsed_values = parse(values);
        return element_pixel_size(&parsed_values, PixelSize{w, h});
    };
    // Unit 1 is a share of the container, so the width is 0.5 x 800 = 400. Unit 2 derives a side
    // from the other one, so the height is 400 / 2 = 200 and the container's 600 plays no part.
    auto half = rect(R"({"path":{"w":0.5,"unitW":1,"h":2,"unitH":2}})", 800, 600).value();
    EXPECT_DOUBLE_EQ(half.width, 400);
    EXPECT_DOUBLE_EQ(half.height, 200);
    auto pinned =
        rect(R"({"path":{"l":10,"w":100,"coordinateType":2},"border":{"style":1,"width":2}})", 500,
             500)
            .value();
    // With this coordinateType, l counts from the right edge, and the border adds its width on
    // both sides: 500 - 10 - 100 - 2 x 2 = 386.
    EXPECT_DOUBLE_EQ(pinned.left, 386);
    // Each side would have to be derived from the other, so there is nothing to start from.
    EXPECT_EQ(rect(R"({"path":{"unitW":2,"unitH":2}})", 1, 1).error().message,
              "Both dimensions are automatic");
    json::Value no_style = parse(R"({"border":{"style":0,"width":5}})");
    json::Value no_width = parse(R"({"border":{"style":3}})");
    // Style 0 means no border whatever the width says, while a styled border without a width
    // counts as 1.
    EXPECT_EQ(border_width(&no_style), 0);
    EXPECT_EQ(border_width(&no_width), 1);

    json::Value breakpoints = parse(R"({"h":[[1,0],[2,600],[3,1000]],"v":[]})");
    // Each pair is a breakpoint's id and the smallest size it applies to. The limit is inclusive,
    // so 1000 already selects 3 while 999.9 stays with 2, and an empty list gives 0.
    EXPECT_EQ(breakpoint_for_size(breakpoints, "h", 999.9), 2);
    EXPECT_EQ(breakpoint_for_size(breakpoints, "h", 1000), 3);
    EXPECT_EQ(breakpoint_for_size(breakpoints, "v", 1000), 0);

    // A scene whose own id is wanted is searched into; a layout without an
    // entry of its own measures with the base layout.
    json::Value scene = parse(R"({"id":5,"type":8,"children":[{"id":6,"children":[{"id":5,
        "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"w":0.5,"unitW":1,"h":30}}}]}],
        "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"w":400,"h":300}}}]}]})");
    auto size = find_element_pixel_size(scene, 5, {1000, 1000}, {7, 7}).value();
    ASSERT_TRUE(size);
    // The share is taken of the enclosing element's 400, not of the 1000 passed in: 0.5 x 400 =
    // 200.
    EXPECT_DOUBLE_EQ(size->width, 200);
    EXPECT_DOUBLE_EQ(size->height, 30);
    // An id that is not found is a success holding no size, not an error.
    EXPECT_FALSE(find_element_pixel_size(scene, 9, {1000, 1000}, {}).value());
}

PlaybackSource media(std::int64_t length, bool looping = false) {
    return PlaybackSource{length, {}, media_playback_base, looping};
}

// Gives either the segments as JSON or the error message, so one expected column in the table
// serves both outcomes.
std::string segments_of(const PlaybackSource& source, const char* list) {
    auto segments = playback_timestamp(source, parse(list));
    return segments ? json::write_compact(json::Value(*segments)) : segments.error().message;
}

TEST(PlaybackTimestamp, TurnsPlaybacksIntoSegments) {
    struct Row {
        const char* name;
        PlaybackSource source;
        const char* list;
        const char* segments;
    };
    // In a segment, t is the time and d how long it plays. The first entry of a is 1 for a start,
    // 2 for a resume, 4 for a pause and 5 for a seek; a position follows, and a speed where it
    // plays. Speeds in the list are percentages, so -100 becomes -1.0. A segment ends at the next
    // action or at the media's end: paused at 400 of 1000, the resumed one lasts 600.
    const Row rows[] = {
        {"start, pause, play", media(1000),
         R"([{"action":40,"event_value":{"action_time":0}},{"action":43,"event_value":{"action_time":400}},
             {"action":41,"event_value":{"action_time":600}}])",
         R"([{"a":[1,0,1.0],"d":400,"t":0},{"a":[4,400],"d":0,"t":400},{"a":[2,400,1.0],"d":600,"t":600}])"},
        {"play at the end restarts", media(1000),
         R"([{"action":40,"event_value":{"action_time":0}},{"action":41,"event_value":{"action_time":2000}}])",
         R"([{"a":[1,0,1.0],"d":1000,"t":0},{"a":[1,0,1.0],"d":1000,"t":2000}])"},
        {"backward play at the start restarts from the end", media(1000),
         R"([{"action":41,"event_value":{"action_time":0},"action_data":{"speed":-100}}])",
         R"([{"a":[1,1000,-1.0],"d":1000,"t":0}])"},
        {"looping pause", media(1000, true),
         R"([{"action":40,"event_value":{"action_time":0}},{"action":43,"event_value":{"action_time":2500}}])",
         R"([{"a":[1,0,1.0],"d":1000,"t":0},{"a":[4,500],"d":0,"t":2500}])"},
        {"decreasing times", media(1000),
         R"([{"action":43,"event_value":{"action_time":700}},{"action":43,"event_value":{"action_time":300}}])",
         R"([{"a":[4,0],"d":0,"t":700},{"a":[4,0],"d":0,"t":700}])"},
        {"other kinds are skipped", media(1000),
         R"([{"action":20,"event_value":{"action_time":"x"}},{"action":44,"event_value":{"action_time":5},"action_data":{"time":1500}}])",
         R"([{"a":[5,1000],"d":0,"t":5}])"},
        // The position advanced at such a speed leaves the 64-bit range and
        // saturates: the largest integer, 9223372036854775807, modulo 1000.
        {"a huge speed saturates", media(1000, true),
         R"([{"action":40,"event_value":{"action_time":0},"action_data":{"speed":9223372036854775807}},
             {"action":43,"event_value":{"action_time":2147483647}}])",
         R"([{"a":[1,0,9.223372036854776e+16],"d":0,"t":0},{"a":[4,807],"d":0,"t":2147483647}])"},
        {"bad time", media(1000), R"([{"action":40,"event_value":{"action_time":-1}}])",
         "Invalid playback timestamp"},
        {"too long", media(2147483647),
         R"([{"action":40,"event_value":{"action_time":0},"action_data":{"speed":1}}])",
         "Playback exceeds the timeline range"},
    };
    for (const Row& row : rows) {
        // Looping positions wrap, so a pause at 2500 lands on 500. A time below the one before is
        // raised to it, 300 becoming 700. Skipped kinds never have their time checked, which is
        // why "x" does no harm there, and a seek to 1500 stops at the length of 1000. In the last
        // row a speed of 1 percent makes the longest media last a hundred times the range.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(segments_of(row.source, row.list), row.segments);
    }
}

TEST(DescribePlayback, WritesDurationsAndTellsWhetherAnyChanged) {
    json::Value list = parse(R"([{"action":40,"event_value":{"action_time":0}},
        {"action":43,"event_value":{"action_time":400},"action_data":{"duration":0}}])");
    // The start lasts until the pause at 400, so it gains an action_data with that duration. The
    // pause already holds its 0, so the start alone makes the result true.
    EXPECT_TRUE(describe_playback(media(1000), list).value());
    EXPECT_EQ(json::write_compact(list),
              R"([{"action":40,"action_data":{"duration":400},"event_value":{"action_time":0}},)"
              R"({"action":43,"action_data":{"duration":0},"event_value":{"action_time":400}}])");
    // A second run finds the durations it would write already there and reports no change.
    EXPECT_FALSE(describe_playback(media(1000), list).value());
}

TEST(MediaDuration, TakesTheElementsOrTheResourcesLength) {
    EXPECT_EQ(media_duration(parse(R"({"duration":300,"loop":true})"), nullptr).value().looping,
              true);
    json::Value resource = parse(R"({"duration":800})");
    // A length of 2.5 is not a whole number, so the resource's 800 is used instead.
    EXPECT_EQ(media_duration(parse(R"({"duration":2.5})"), &resource).value().length, 800);
    // With no resource to fall back on, a missing, negative or too large length is an error;
    // 2147483648 is one above the limit.
    for (const char* element : {R"({})", R"({"duration":-1})", R"({"duration":2147483648})"}) {
        SCOPED_TRACE(element);
        EXPECT_EQ(media_duration(parse(element), nullptr).error().message,
                  "Missing media duration");
    }
}

TEST(SymbolPlaybackLength, AddsScenesTransitionsAndLabels) {
    json::Value symbol = parse(R"({"scenes":[
        {"timelines":{"timelines":[{"duration":2000}]}},
        {"tsType":1,"tsDuration":500,"timelines":{"timelines":[{"duration":3000,
          "map_label_to_ts":[{"label_name":"go","label_value":100}]}]}}]})");
    auto source = symbol_playback_length(symbol, json::Value(), 1, {800, 600}, {});
    ASSERT_TRUE(source) << source.error().message;
    // The second scene's transition counts towards the total: 2000 + 500 + 3000 = 5500. The label
    // is moved by everything before its scene's own timeline, 2000 + 500 + 100 = 2600.
    EXPECT_EQ(source->length, 5500);
    EXPECT_EQ(source->labels, (std::map<std::string, std::int64_t>{{"go", 2600}}));
    EXPECT_EQ(source->base, symbol_playback_base);

    struct Row {
        const char* symbol;
        const char* message;
    };
    // The row with breakpoints needs the size of element 1, and the null scene passed below
    // contains no such element. The range rows cover a single bad length as well as sums:
    // 2147483647 + 1 is one too many whether the 1 comes from a scene or from a transition.
    const Row rows[] = {
        {R"({"scenes":[{"timelines":{"timelines":[]}}]})", "Missing symbol main timeline"},
        {R"({"scenes":[{"timelines":{"timelines":[{"duration":"1"}]}}]})",
         "Missing symbol duration"},
        {R"({"scenes":[{"timelines":{"timelines":[{"duration":2147483647}]}},{"timelines":{"timelines":[{"duration":1}]}}]})",
         "Symbol playback exceeds the timeline range"},
        {R"({"layoutBreakpoints":{"h":[[1,0]]},"scenes":[]})", "Unknown symbol element"},
        // Lengths from the file that would overflow or run backwards.
        {R"({"scenes":[{"tsType":1,"tsDuration":-5,"timelines":{"timelines":[{"duration":10}]}}]})",
         "Symbol playback exceeds the timeline range"},
        {R"({"scenes":[{"tsType":1,"tsDuration":9223372036854775807,"timelines":{"timelines":[{"duration":1}]}}]})",
         "Symbol playback exceeds the timeline range"},
        {R"({"scenes":[{"timelines":{"timelines":[{"duration":-9223372036854775808}]}}]})",
         "Symbol playback exceeds the timeline range"},
        {R"({"scenes":[{"timelines":{"timelines":[{"duration":2147483647}]}},{"tsType":1,"tsDuration":1,"timelines":{"timelines":[{"duration":0}]}}]})",
         "Symbol playback exceeds the timeline range"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.symbol);
        EXPECT_EQ(symbol_playback_length(parse(row.symbol), json::Value(), 1, {800, 600}, {})
                      .error()
                      .message,
                  row.message);
    }
}

TEST(SymbolPlaybackLength, LeavesOutLabelsOutsideTheTimelineRange) {
    json::Value symbol = parse(R"({"scenes":[{"timelines":{"timelines":[{"duration":2000,
        "map_label_to_ts":[{"label_name":"low","label_value":-1},
          {"label_name":"high","label_value":9223372036854775807},
          {"label_name":"edge","label_value":2147483647}]}]}},
        {"timelines":{"timelines":[{"duration":0,
          "map_label_to_ts":[{"label_name":"late","label_value":2147483647}]}]}}]})");
    auto source = symbol_playback_length(symbol, json::Value(), 1, {800, 600}, {});
    ASSERT_TRUE(source) << source.error().message;
    // Labels are held to the timeline range, not to their scene's length, so edge stays although
    // its scene lasts 2000. The label late fits by itself but falls out once the 2000 before it is
    // added.
    EXPECT_EQ(source->labels, (std::map<std::string, std::int64_t>{{"edge", 2147483647}}));
    // A negative length can't reach the timing model from here; a source
    // built with one still seeks without reversed bounds.
    const PlaybackSource broken{-5, {}, media_playback_base, false};
    // The seek to 7 ends at 0, as the negative length leaves no later position to reach.
    EXPECT_EQ(
        segments_of(broken,
                    R"([{"action":44,"event_value":{"action_time":0},"action_data":{"time":7}}])"),
        R"([{"a":[5,0],"d":0,"t":0}])");
}

TEST(RefreshTimelineDuration, FollowsTheContentEnd) {
    json::Value followed = parse(R"({"duration":1000,"explicit_duration":400})");
    // A duration equal to the 1000 passed in counts as following the content, so it gives way to
    // the explicit 400. The new value is both returned and stored in the timeline.
    EXPECT_EQ(refresh_timeline_duration(followed, 1000, {}, true), 400);
    EXPECT_EQ(followed.find("duration")->number_text(), "400");
    json::Value longer = parse(R"({"duration":5000,"explicit_duration":400})");
    refresh_timeline_duration(longer, 1000, {}, true);
    // Here 5000 differs from the 1000 passed in, so it was set apart from the content and is kept.
    EXPECT_EQ(longer.find("duration")->number_text(), "5000");
    json::Value grows = parse(R"({"explicit_duration":400})");
    refresh_timeline_duration(grows, 100, {}, true);
    // With no duration stored yet, the explicit 400 is written, not the smaller 100 passed in.
    EXPECT_EQ(grows.find("duration")->number_text(), "400");
}

} // namespace
} // namespace kesmo::project
