/*
 * Drives edit_motion_anchor, which inserts, removes or moves one anchor of a motion path inside a
 * timeline and brings the keys and segments of that track along. Small builders compose the JSON
 * for points, keys, segments and tracks, and base_timeline or layered_timeline wraps them into
 * layouts. The first test covers the edits in one layout, the second covers preset paths, and the
 * third covers which layouts an edit reaches. Numbers written by the edit print with ".0" and
 * stored ones without, so the text also shows which values were touched.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/animation/motion_anchors.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// Anchors and key values as stored (integers) or as written by the edit.
std::string point(std::string_view time, int x, bool start = false, bool written = false) {
    // The suffix goes on the coordinates alone, as the time stays an integer even on an anchor the
    // edit wrote. Both handles lie on the anchor itself, matching what anchor() asks for. A time
    // of "-1" marks an anchor without a time, which has no key.
    const std::string n = written ? ".0" : "";
    const std::string px = std::to_string(x) + n;
    return R"({"time":)" + std::string(time) + R"(,"startpoint":)" + (start ? "true" : "false") +
           R"(,"closepath":false,"x":)" + px + R"(,"y":0)" + n + R"(,"x1":)" + px + R"(,"y1":0)" +
           n + R"(,"x2":)" + px + R"(,"y2":0)" + n + "}";
}

std::string xy(int x, bool written = false) {
    return R"({"x":)" + std::to_string(x) + (written ? ".0" : "") + R"(,"y":0)" +
           (written ? ".0" : "") + "}";
}

// Takes both sides as ready JSON, so a key can mix a stored value with a written arriving one, as
// moving the first anchor of a jump requires.
std::string key(int time, const std::string& value, const std::string& minus) {
    return R"({"time":)" + std::to_string(time) + R"(,"type":26,"value":)" + value +
           R"(,"valueMinus":)" + minus + "}";
}

std::string key(int time, int x, int minus_x) {
    return key(time, xy(x), xy(minus_x));
}

// A key the edit wrote at an anchor.
std::string written_key(int time, int x) {
    return key(time, xy(x, true), xy(x, true));
}

// The flag is fixed at true, so segments are told apart by their easing number.
std::string segment(int easing) {
    return R"({"easingCurve":)" + std::to_string(easing) + R"(,"hasTransition":true})";
}

// Nothing here checks that the lists fit together: n keys need n - 1 segments, and each timed
// point needs a key, unless a case leaves one out on purpose.
std::string track(std::vector<std::string> points, std::vector<std::string> keys,
                  std::vector<std::string> segments) {
    const auto join = [](const std::vector<std::string>& parts) {
        std::string out;
        for (const auto& part : parts)
            out += (out.empty() ? "" : ",") + part;
        return "[" + out + "]";
    };
    return R"({"type":6,"keyValues":)" + join(keys) + R"(,"keyframeSegments":)" + join(segments) +
           R"(,"motionPath":{"points":)" + join(points) + "}}";
}

// A to B, keyed at 0 and 1000.
std::string two_anchors() {
    return track({point("0", 0, true), point("1000", 100)}, {key(0, 0, 0), key(1000, 100, 100)},
                 {segment(0)});
}

// One layout with one element, whose id is the plain integer 5. The texts of both lists go in as
// they are and must bring their own brackets.
json::Value base_timeline(const std::string& tracks, const std::string& presets = "[]") {
    return parse(R"({"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":5,"inherit":[],"keyframes":)" +
                 tracks + R"(,"preset_anims":)" + presets + "}]}]}");
}

// The entry is a position in respAnims, not a layout id. The result refers into the timeline, so
// it must not be used after that timeline is assigned anew.
const json::Value& tracks_of(const json::Value& timeline, std::size_t entry = 0) {
    return *timeline.at_pointer("/respAnims/" + std::to_string(entry) + "/animations/0/keyframes");
}

// The time counts for inserts only: moves are built with the default 0, and yet the moved anchor
// is expected to stay at 1000. With x1 and x2 equal to x, the handles sit on the anchor.
MotionAnchorEdit anchor(AnchorEditKind kind, std::size_t index, int x = 0, std::int64_t time = 0) {
    MotionAnchorEdit edit;
    edit.element_id = 5;
    edit.kind = kind;
    edit.index = index;
    edit.x = x;
    edit.x1 = x;
    edit.x2 = x;
    edit.time = time;
    return edit;
}

struct Case {
    const char* name;
    std::string before; // the keyframes list
    MotionAnchorEdit edit;
    std::string after; // the keyframes list, or the message
    bool refused = false;
};

// A timed anchor and its key change together, and a segment comes or goes with a key. Two anchors
// may share a time, forming a jump: the first stands for the key's arriving value and the second
// for its leaving value. Moving the first from 90 to 70 therefore changes valueMinus alone, and
// removing it leaves 100 on both sides.
TEST(MotionAnchors, EditsKeepKeysAndSegmentsWithTheAnchors) {
    using K = AnchorEditKind;
    // Keeps anchor 1 at its stored x of 100 and bends one handle, so the keys must keep their
    // integer spelling.
    MotionAnchorEdit handles = anchor(K::move, 1, 100);
    handles.y1 = 40;
    // Inserting at index 2 of two anchors appends, and index 3 is refused, whereas removing at
    // index 2 succeeds and does nothing. An inserted time must come after the timed anchor before
    // it and not after the next one: between 0 and 1000, both 0 and 1500 are refused. If a key
    // already stands at the new time it is rewritten and no segment is added. Removing the first
    // of three drops segment 1 and keeps 2, and the next anchor becomes the startpoint without a
    // change of its time.
    const std::vector<Case> cases = {
        {"insert between keys takes the chosen easing", "[" + two_anchors() + "]",
         anchor(K::insert, 1, 50, 500),
         "[" +
             track({point("0", 0, true), point("500", 50, false, true), point("1000", 100)},
                   {key(0, 0, 0), written_key(500, 50), key(1000, 100, 100)},
                   {segment(0), segment(7)}) +
             "]"},
        {"insert at the end appends", "[" + two_anchors() + "]", anchor(K::insert, 2, 200, 2000),
         "[" +
             track({point("0", 0, true), point("1000", 100), point("2000", 200, false, true)},
                   {key(0, 0, 0), key(1000, 100, 100), written_key(2000, 200)},
                   {segment(0), segment(7)}) +
             "]"},
        {"insert past the end", "[" + two_anchors() + "]", anchor(K::insert, 3, 1, 2000),
         "Invalid motion path anchor", true},
        {"insert later than the next timed anchor", "[" + two_anchors() + "]",
         anchor(K::insert, 1, 1, 1500), "Invalid motion path anchor", true},
        {"insert on the time of the anchor before", "[" + two_anchors() + "]",
         anchor(K::insert, 1, 1, 0), "Invalid motion path anchor", true},
        {"insert above the timeline range", "[" + two_anchors() + "]",
         anchor(K::insert, 2, 1, 1000000000), "Time outside the timeline range", true},
        {"insert at the time of a key without its anchor",
         "[" +
             track({point("0", 0, true), point("-1", 100)}, {key(0, 0, 0), key(1000, 9, 9)},
                   {segment(0)}) +
             "]",
         anchor(K::insert, 2, 70, 1000),
         "[" +
             track({point("0", 0, true), point("-1", 100), point("1000", 70, false, true)},
                   {key(0, 0, 0), written_key(1000, 70)}, {segment(0)}) +
             "]"},
        {"removing the only anchor drops the track",
         "[" + track({point("0", 0, true)}, {key(0, 0, 0)}, {}) + "]", anchor(K::remove, 0), "[]"},
        {"removing the first of three timed anchors",
         "[" +
             track({point("0", 0, true), point("500", 50), point("1000", 100)},
                   {key(0, 0, 0), key(500, 50, 50), key(1000, 100, 100)},
                   {segment(1), segment(2)}) +
             "]",
         anchor(K::remove, 0),
         "[" +
             track({point("500", 50, true), point("1000", 100)},
                   {key(500, 50, 50), key(1000, 100, 100)}, {segment(2)}) +
             "]"},
        {"a removed end passes its time to an untimed neighbour",
         "[" +
             track({point("0", 0, true), point("-1", 60), point("1000", 100)},
                   {key(0, 0, 0), key(1000, 100, 100)}, {segment(0)}) +
             "]",
         anchor(K::remove, 2),
         "[" +
             track({point("0", 0, true), point("1000", 60)}, {key(0, 0, 0), key(1000, 60, 60)},
                   {segment(0)}) +
             "]"},
        {"removing the first of a jump keeps the later side",
         "[" +
             track({point("0", 0, true), point("1000", 90), point("1000", 100)},
                   {key(0, 0, 0), key(1000, 100, 90)}, {segment(0)}) +
             "]",
         anchor(K::remove, 1),
         "[" +
             track({point("0", 0, true), point("1000", 100)}, {key(0, 0, 0), key(1000, 100, 100)},
                   {segment(0)}) +
             "]"},
        {"removing past the end", "[" + two_anchors() + "]", anchor(K::remove, 2),
         "[" + two_anchors() + "]"},
        {"moving handles leaves the keys", "[" + two_anchors() + "]", handles,
         "[" +
             track({point("0", 0, true),
                    R"({"time":1000,"startpoint":false,"closepath":false,"x":100.0,"y":0.0,)"
                    R"("x1":100.0,"y1":40.0,"x2":100.0,"y2":0.0})"},
                   {key(0, 0, 0), key(1000, 100, 100)}, {segment(0)}) +
             "]"},
        {"moving an anchor moves its key", "[" + two_anchors() + "]", anchor(K::move, 1, 80),
         "[" +
             track({point("0", 0, true), point("1000", 80, false, true)},
                   {key(0, 0, 0), written_key(1000, 80)}, {segment(0)}) +
             "]"},
        {"moving the first of a jump sets only the value before it",
         "[" +
             track({point("0", 0, true), point("1000", 90), point("1000", 100)},
                   {key(0, 0, 0), key(1000, 100, 90)}, {segment(0)}) +
             "]",
         anchor(K::move, 1, 70),
         "[" +
             track({point("0", 0, true), point("1000", 70, false, true), point("1000", 100)},
                   {key(0, 0, 0), key(1000, xy(100), xy(70, true))}, {segment(0)}) +
             "]"},
        {"points that are no list", R"([{"type":6,"motionPath":{"points":{}}}])",
         anchor(K::move, 0), "Missing motion path", true},
        {"no path track", R"([{"type":0,"keyValues":[]}])", anchor(K::insert, 0, 1, 5),
         R"([{"type":0,"keyValues":[]}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json::Value timeline = base_timeline(c.before);
        const std::string original = text_of(timeline);
        // The 7 is the easing for a segment made by an insert. The other segments in the cases use
        // 0, 1 or 2, so a 7 in the result can only be the new one.
        auto result = edit_motion_anchor(timeline, json::Value::integer(5), {}, false, c.edit, 7);
        if (c.refused) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, c.after);
            // Compares the whole timeline and not just the tracks, so a change elsewhere in the
            // layout would show as well.
            EXPECT_EQ(text_of(timeline), original);
            continue;
        }
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(text_of(tracks_of(timeline)), compact(c.after));
    }
}

// The inserted anchor asks for time 500 but is stored with -1, and the preset's keys and segments
// stay as they were.
TEST(MotionAnchors, PresetPathsTakeUntimedAnchors) {
    json::Value timeline =
        base_timeline("[]", R"([{"effectId":3,"keyframes":[)" + two_anchors() + "]}]");
    MotionAnchorEdit edit = anchor(AnchorEditKind::insert, 1, 50, 500);
    // Selects the preset by its effectId; the element's own keyframes list is empty here and plays
    // no part.
    edit.effect_id = 3;
    ASSERT_TRUE(edit_motion_anchor(timeline, json::Value::integer(5), {}, false, edit, 7));
    EXPECT_EQ(text_of(*timeline.at_pointer("/respAnims/0/animations/0/preset_anims/0/keyframes")),
              compact("[" +
                      track({point("0", 0, true), point("-1", 50, false, true), point("1000", 100)},
                            {key(0, 0, 0), key(1000, 100, 100)}, {segment(0)}) +
                      "]"));
    edit.effect_id = 4; // no such preset: nothing to edit
    const std::string before = text_of(timeline);
    ASSERT_TRUE(edit_motion_anchor(timeline, json::Value::integer(5), {}, false, edit, 7));
    EXPECT_EQ(text_of(timeline), before);
}

// The base layout, a breakpoint layout following it and one with its own path.
json::Value layered_timeline(std::string_view own_inherit = "[6]") {
    // The three layouts begin with equal paths, so a difference afterwards shows which ones the
    // edit reached. The element id is the list [5] here, unlike the plain 5 in base_timeline.
    std::string entries;
    // A 6 in "inherit" is the type of the path track and marks the layout as having its own path.
    // The last list is raw JSON, so a caller can also pass a malformed one.
    const std::vector<std::pair<int, std::string>> layouts = {
        {0, "[]"}, {1, "[]"}, {2, std::string(own_inherit)}};
    for (const auto& [h, inherit] : layouts)
        entries += std::string(entries.empty() ? "" : ",") + R"({"hLayoutId":)" +
                   std::to_string(h) + R"(,"vLayoutId":0,"animations":[{"element_id":[5],)" +
                   R"("inherit":)" + inherit + R"(,"keyframes":[)" + two_anchors() + "]}]}";
    return parse(R"({"respAnims":[)" + entries + "]}");
}

// The edit's element_id is 5 in each call; what finds the animation is the key passed beside it,
// which has to match the stored [5].
TEST(MotionAnchors, ModeDecidesWhichLayoutsAreReached) {
    const json::Value across_key = parse("[5]");
    const json::Value moved = parse("[" +
                                    track({point("0", 0, true), point("1000", 80, false, true)},
                                          {key(0, 0, 0), written_key(1000, 80)}, {segment(0)}) +
                                    "]");
    const json::Value untouched = parse("[" + two_anchors() + "]");
    const MotionAnchorEdit edit = anchor(AnchorEditKind::move, 1, 80);

    json::Value timeline = layered_timeline();
    // With the flag false, the edit goes to the base layout and spreads to layout 1, which follows
    // it, but not to layout 2, which lists type 6 as its own.
    ASSERT_TRUE(edit_motion_anchor(timeline, across_key, {}, false, edit, 0));
    EXPECT_EQ(tracks_of(timeline, 0), moved);
    EXPECT_EQ(tracks_of(timeline, 1), moved);
    EXPECT_EQ(tracks_of(timeline, 2), untouched);
    // Following the base is no change of ownership, so the list stays empty and later base edits
    // will still reach this layout.
    EXPECT_EQ(text_of(*timeline.at_pointer("/respAnims/1/animations/0/inherit")), "[]");

    timeline = layered_timeline();
    // With the flag true, the edit is confined to the layout whose ids are 1 and 0.
    ASSERT_TRUE(edit_motion_anchor(timeline, across_key, {1, 0}, true, edit, 0));
    EXPECT_EQ(tracks_of(timeline, 0), untouched);
    EXPECT_EQ(tracks_of(timeline, 1), moved);
    EXPECT_EQ(tracks_of(timeline, 2), untouched);
    // Editing the layout by itself gives it a path of its own, recorded by adding 6; without that
    // entry the next base edit would reach it again.
    EXPECT_EQ(text_of(*timeline.at_pointer("/respAnims/1/animations/0/inherit")), "[6]");

    // The main layer's element 5 is another element.
    timeline = layered_timeline();
    const std::string before = text_of(timeline);
    // An element that isn't found counts as success with nothing changed, not as an error.
    ASSERT_TRUE(edit_motion_anchor(timeline, json::Value::integer(5), {}, false, edit, 0));
    EXPECT_EQ(text_of(timeline), before);

    // The inherit field is a text instead of a list, so whether layout 2 has its own path can't be
    // read and the edit is refused.
    timeline = layered_timeline(R"("6")");
    auto refused = edit_motion_anchor(timeline, across_key, {2, 0}, true, edit, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Invalid animation inheritance");
}

} // namespace
} // namespace kesmo::project
