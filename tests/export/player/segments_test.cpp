/*
 * Feeds small JSON animation tracks to export_track_segments and compares the result, whole, with
 * the text expected. A track holds keys, with a time, a value and perhaps a value just before, and
 * the segments between them; the export turns these into entries with a start "t", a duration "d",
 * a start value "s" and an end value "e". Both tests are tables of rows run through check_rows,
 * which sends each track through segments_of. A refused track is expected as its error message, in
 * the same column as the JSON of an accepted one.
 */
#include <gtest/gtest.h>

#include <kesmo/export/player/segments.hpp>

#include "player_support.hpp"

namespace kesmo::html_export {
namespace {

using testing::json_of;
using testing::outcome;

// Parses the track, exports it and flattens the result to one string, either the compact JSON or
// the error message. That is why a row needs no separate flag for failure. The track has to be
// valid JSON, even in rows meant to be refused, since the refusal under test comes from the export
// and not from parsing.
std::string segments_of(std::string_view track) {
    return outcome(export_track_segments(json_of(track)));
}

// The expected text is matched character by character, so member order and number form count: an
// opacity-like percent comes out as 100.0, a pixel value as the string "8px".
struct Row {
    const char* name;
    const char* track;
    const char* expected;
};

// Runs the rows in order and goes on after a mismatch, because EXPECT_EQ does not end the test.
// One run therefore reports every row that a change has broken.
void check_rows(std::span<const Row> rows) {
    for (const Row& row : rows) {
        // Adds the row's name to a failure message, which would otherwise point at the same shared
        // line for all rows. The trace ends with each pass of the loop.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(segments_of(row.track), row.expected);
    }
}

// A moving segment runs from the value of its first key to the valueMinus of the next, and a key
// whose valueMinus differs from its value adds an entry of duration 0. With values 0 and 0.5 and a
// valueMinus of 1 on the second key, the move goes from 0.0 to 100.0 over 1000, then a jump at
// 1000 goes from 100.0 to 50.0. A holding key beside a moving segment adds nothing, but when no
// segment moves each key gets its own zero-length entry.
TEST(TrackSegments, TransitionsAndJumps) {
    // Stored segments must number one fewer than the keys, so one key with one segment fails, as
    // do three keys with one. A missing or null list is accepted. Absent and null differ for
    // valueMinus: absent means the key holds, null is an error. The channel is checked even for a
    // track without keys, which is how type 22 fails alone. In the last row the two times lie 2^64
    // - 1 apart, more than a signed 64-bit duration can hold, so the export must refuse instead of
    // overflowing.
    const Row rows[] = {
        {"no keys", R"({"type": 14})", "[]"},
        {"one key and one segment", R"({"type": 14, "keyValues": [{"time": 0}],
                                        "keyframeSegments": [{}]})",
         "Keyframe segment count mismatch"},
        {"segments without keys", R"({"type": 14, "keyframeSegments": [{}]})",
         "Keyframe segment count mismatch"},
        // Stored without segments, each key holds, as the editor plays it.
        {"keys without their segments hold", R"({"type": 14, "unit": "%",
            "keyValues": [{"time": 0, "value": {"val": 0}, "valueMinus": {"val": 0}},
                          {"time": 1000, "value": {"val": 1}, "valueMinus": {"val": 1}}]})",
         R"([{"d":0,"e":0.0,"s":0.0,"t":0},{"d":0,"e":100.0,"s":100.0,"t":1000}])"},
        {"and so do keys whose segments are null", R"({"type": 14, "unit": "%",
            "keyValues": [{"time": 0, "value": {"val": 0}}, {"time": 1000, "value": {"val": 1}}],
            "keyframeSegments": null})",
         R"([{"d":0,"e":0.0,"s":0.0,"t":0},{"d":0,"e":100.0,"s":100.0,"t":1000}])"},
        {"but too few stored segments are refused", R"({"type": 14,
            "keyValues": [{"time": 0}, {"time": 1000}, {"time": 2000}],
            "keyframeSegments": [{}]})",
         "Keyframe segment count mismatch"},
        {"a moving segment between holding keys", R"({"type": 14, "unit": "%",
            "keyValues": [{"time": 0, "value": {"val": 0}, "valueMinus": {"val": 0}},
                          {"time": 1000, "value": {"val": 1}, "valueMinus": {"val": 1}}],
            "keyframeSegments": [{"hasTransition": true, "easingCurve": 7}]})",
         R"([{"d":1000,"e":100.0,"es":7,"s":0.0,"t":0}])"},
        {"a key that changes at its time adds a jump", R"({"type": 14, "unit": "%",
            "keyValues": [{"time": 0, "value": {"val": 0}, "valueMinus": {"val": 0}},
                          {"time": 1000, "value": {"val": 0.5}, "valueMinus": {"val": 1}}],
            "keyframeSegments": [{"hasTransition": true, "easingCurve": 0}]})",
         R"([{"d":1000,"e":100.0,"es":0,"s":0.0,"t":0},{"d":0,"e":50.0,"s":100.0,"t":1000}])"},
        {"segments that do not move", R"({"type": 14, "unit": "%",
            "keyValues": [{"time": 0, "value": {"val": 0}, "valueMinus": {"val": 0}},
                          {"time": 1000, "value": {"val": 1}, "valueMinus": {"val": 1}}],
            "keyframeSegments": [{"hasTransition": false}]})",
         R"([{"d":0,"e":0.0,"s":0.0,"t":0},{"d":0,"e":100.0,"s":100.0,"t":1000}])"},
        {"the older flag is read only when the newer one is missing", R"({"type": 14,
            "unit": "%",
            "keyValues": [{"time": 0, "value": {"val": 0}, "valueMinus": {"val": 0}},
                          {"time": 1000, "value": {"val": 1}, "valueMinus": {"val": 1}}],
            "keyframeSegments": [{"hasTransition": false, "has_transition": true}]})",
         R"([{"d":0,"e":0.0,"s":0.0,"t":0},{"d":0,"e":100.0,"s":100.0,"t":1000}])"},
        {"the older names", R"({"type": 14, "unit": "%",
            "keyValues": [{"time": 0, "value": {"val": 0}, "value_minus": {"val": 0}},
                          {"time": 1000, "value": {"val": 1}, "value_minus": {"val": 1}}],
            "keyframeSegments": [{"has_transition": true, "easing_curve": 3}]})",
         R"([{"d":1000,"e":100.0,"es":3,"s":0.0,"t":0}])"},
        // A key that never stored the value just before holds its value.
        {"a key without a value before gets no jump", R"({"type": 16, "unit": "px",
            "keyValues": [{"time": 0, "value": {"val": 2}}, {"time": 500, "value": {"val": 8}}],
            "keyframeSegments": [{"hasTransition": true, "easingCurve": 2}]})",
         R"([{"d":500,"e":"8px","es":2,"s":"2px","t":0}])"},
        {"and a lone key holds its value", R"({"type": 16, "unit": "px",
            "keyValues": [{"time": 40, "value": {"val": 2}}]})",
         R"([{"d":0,"e":"2px","s":"2px","t":40}])"},
        {"but a value before present as null fails", R"({"type": 16, "unit": "px",
            "keyValues": [{"time": 0, "value": {"val": 2}, "valueMinus": null}]})",
         "Missing numeric keyframe value"},
        {"a key needs its time", R"({"type": 16, "keyValues": [{"value": {"val": 2},
                                     "valueMinus": {"val": 1}}]})",
         "Missing integer time"},
        {"a track needs its channel", R"({"keyValues": []})", "Missing integer type"},
        {"a channel the player knows", R"({"type": 22})", "Unsupported animated property 22"},
        {"keys that are no list", R"({"type": 14, "keyValues": {}})", "Expected an array"},
        {"spans past the 64-bit range", R"({"type": 16, "unit": "px",
            "keyValues": [{"time": -9223372036854775808, "value": {"val": 1},
                           "valueMinus": {"val": 1}},
                          {"time": 9223372036854775807, "value": {"val": 1},
                           "valueMinus": {"val": 1}}],
            "keyframeSegments": [{"hasTransition": true}]})",
         "Time outside the timeline range"},
    };
    check_rows(rows);
}

// For type 6 the start and end values come from the motion path, not from the keys: in the first
// row the last key says 9,9 but the point at 1000 says 10,10, and "e" is [10,10]. Each "cp" entry
// lists x, y, x1, y1, x2 and y2, with null for a missing one, and takes in the points between the
// two anchors, such as the one at 500.
TEST(TrackSegments, PositionsFollowTheMotionPath) {
    // Anchors are found by exact time. When two points share time 0, the jump there runs from the
    // first, 3,3, to the later, 0,0, and the move then leaves from the later one. A key at 300
    // with a sole point at 0 has no start anchor, and this applies even to a lone key that holds.
    // In the order row both anchors exist, but the one for 800 stands before the one for 0, so no
    // run of points leads from start to end.
    const Row rows[] = {
        {"control points from anchor to anchor", R"({"type": 6,
            "keyValues": [{"time": 0, "value": {"x": 0, "y": 0}, "valueMinus": {"x": 0, "y": 0}},
                          {"time": 1000, "value": {"x": 9, "y": 9},
                           "valueMinus": {"x": 9, "y": 9}}],
            "keyframeSegments": [{"hasTransition": true, "easingCurve": 1}],
            "motionPath": {"points": [
                {"time": 0, "x": 0, "y": 0, "x1": 0, "y1": 0, "x2": 1, "y2": 1},
                {"time": 500, "x": 5, "y": 2, "x1": 4, "y1": 2, "x2": 6, "y2": 2},
                {"time": 1000, "x": 10, "y": 10, "x1": 9, "y1": 9, "x2": 10, "y2": 10}]}})",
         R"([{"cp":[[0,0,0,0,1,1],[5,2,4,2,6,2],[10,10,9,9,10,10]],"d":1000,)"
         R"("e":[10,10],"es":1,"s":[0,0],"t":0}])"},
        {"of two points at the start the later anchors the move", R"({"type": 6,
            "keyValues": [{"time": 0, "value": {"x": 0, "y": 0}, "valueMinus": {"x": 3, "y": 3}},
                          {"time": 1000, "value": {"x": 9, "y": 9},
                           "valueMinus": {"x": 9, "y": 9}}],
            "keyframeSegments": [{"hasTransition": true, "easingCurve": 1}],
            "motionPath": {"points": [{"time": 0, "x": 3, "y": 3}, {"time": 0, "x": 0, "y": 0},
                                      {"time": 1000, "x": 9, "y": 9}]}})",
         R"([{"cp":[[3,3,null,null,null,null],[0,0,null,null,null,null]],"d":0,"e":[0,0],)"
         R"("s":[3,3],"t":0},{"cp":[[0,0,null,null,null,null],[9,9,null,null,null,null]],)"
         R"("d":1000,"e":[9,9],"es":1,"s":[0,0],"t":0}])"},
        {"a key time no point has", R"({"type": 6,
            "keyValues": [{"time": 300, "value": {"x": 0, "y": 0}}],
            "motionPath": {"points": [{"time": 0, "x": 0, "y": 0}]}})",
         "Missing start anchor"},
        {"no path at all", R"({"type": 6, "keyValues": [{"time": 0, "value": {"x": 0, "y": 0},
                                                          "valueMinus": {"x": 1, "y": 0}}]})",
         "Missing start anchor"},
        {"an end no point has", R"({"type": 6,
            "keyValues": [{"time": 0, "value": {"x": 0, "y": 0}, "valueMinus": {"x": 0, "y": 0}},
                          {"time": 800, "value": {"x": 1, "y": 1},
                           "valueMinus": {"x": 1, "y": 1}}],
            "keyframeSegments": [{"hasTransition": true}],
            "motionPath": {"points": [{"time": 0, "x": 0, "y": 0}]}})",
         "Missing end anchor"},
        {"points out of order", R"({"type": 6,
            "keyValues": [{"time": 0, "value": {"x": 0, "y": 0}, "valueMinus": {"x": 0, "y": 0}},
                          {"time": 800, "value": {"x": 1, "y": 1},
                           "valueMinus": {"x": 1, "y": 1}}],
            "keyframeSegments": [{"hasTransition": true}],
            "motionPath": {"points": [{"time": 800}, {"time": 5}, {"time": 0}]}})",
         "Invalid motion path order"},
        {"points that are no list", R"({"type": 6,
            "keyValues": [{"time": 0, "value": {"x": 0, "y": 0}}],
            "motionPath": {"points": 1}})",
         "Expected an array"},
    };
    check_rows(rows);
}

} // namespace
} // namespace kesmo::html_export
