// One key of one track: the change checks, keys and segments in step, the
// joined drag, and the conversions of key values.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/model/animation/track_keys.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// Scale x (7) keys at 0 and 1000 ms, stored as fractions of a "%" track.
constexpr const char* scale_track = R"({"type":7,"unit":"%","keyValues":[
    {"time":0,"type":6,"value":{"val":1},"valueMinus":{"val":1}},
    {"time":1000,"type":6,"value":{"val":2},"value_minus":{"val":0.5}}],
  "keyframeSegments":[{"easing_curve":3,"hasTransition":true}]})";

// One call of edit_track_key in table form. The changes are JSON text, parsed anew for each edit.
struct Edit {
    const char* operation;
    std::int64_t time;
    const char* changes;
};

// The track's keys and segments after an edit, or the message.
std::string edited(const char* track_text, std::int64_t code, const char* unit, Edit edit,
                   std::int64_t default_easing = 4) {
    // Each call parses its own track, because the edit changes it in place; rows therefore can't
    // affect each other.
    json::Value track = parse(track_text);
    auto record = edit_track_key(track, code, unit, edit.operation, edit.time, default_easing,
                                 parse(edit.changes), nullptr);
    // A refused edit is shown by its message, so one expected string serves both outcomes. The
    // returned record itself is not compared here.
    if (!record)
        return record.error().message;
    // Both lists are dereferenced without a check, so a track whose edit succeeds must hold
    // keyValues and keyframeSegments.
    return text_of(*track.find("keyValues")) + " " + text_of(*track.find("keyframeSegments"));
}

// A segment joins two neighbouring keys, so n keys go with n - 1 segments, and adding, removing or
// joining a key has to change both lists together. The expected strings show both, which catches
// an edit that updates just one.
TEST(EditTrackKey, KeepsKeysAndSegmentsInStep) {
    struct Row {
        const char* name;
        Edit edit;
        const char* expected;
    };
    // A new segment has a transition when its two ends differ. Value 50 is stored as 0.5 and meets
    // the next key's minus value 0.5, so hasTransition is false, although that key's own value is
    // 2; 70 becomes 0.7 and gives true. Existing members keep their spelling (easing_curve,
    // value_minus), while added ones get easingCurve and valueMinus. In both joins the key at the
    // target time keeps its value and takes its minus value from the dragged key. An update may
    // move the key at 0 to 999 but not onto 1000, which takes a drag.
    const Row rows[] = {
        {"add between: the segment compares with the next key's minus value",
         {"add_keyframe", 500, R"({"value":50})"},
         R"([{"time":0,"type":6,"value":{"val":1},"valueMinus":{"val":1}},{"time":500,"type":6,"value":{"val":0.5},"valueMinus":{"val":0.5}},{"time":1000,"type":6,"value":{"val":2},"value_minus":{"val":0.5}}] [{"easing_curve":3,"hasTransition":true},{"easingCurve":4,"hasTransition":false}])"},
        {"add with an easing",
         {"add_keyframe", 500, R"({"value":70,"easing":"out_in_bounce"})"},
         R"([{"time":0,"type":6,"value":{"val":1},"valueMinus":{"val":1}},{"time":500,"type":6,"value":{"val":0.7},"valueMinus":{"val":0.7}},{"time":1000,"type":6,"value":{"val":2},"value_minus":{"val":0.5}}] [{"easing_curve":3,"hasTransition":true},{"easingCurve":40,"hasTransition":true}])"},
        {"remove the last key: the segment before it goes",
         {"remove_keyframe", 1000, "{}"},
         R"([{"time":0,"type":6,"value":{"val":1},"valueMinus":{"val":1}}] [])"},
        {"an ordinary key's value moves its minus value",
         {"update_keyframe", 0, R"({"value":30})"},
         R"([{"time":0,"type":6,"value":{"val":0.3},"valueMinus":{"val":0.3}},{"time":1000,"type":6,"value":{"val":2},"value_minus":{"val":0.5}}] [{"easing_curve":3,"hasTransition":true}])"},
        {"a split key keeps its minus value",
         {"update_keyframe", 1000, R"({"value":10})"},
         R"([{"time":0,"type":6,"value":{"val":1},"valueMinus":{"val":1}},{"time":1000,"type":6,"value":{"val":0.1},"value_minus":{"val":0.5}}] [{"easing_curve":3,"hasTransition":true}])"},
        {"a minus value splits the key",
         {"update_keyframe", 0, R"({"value_minus":20})"},
         R"([{"time":0,"type":6,"value":{"val":1},"valueMinus":{"val":0.2}},{"time":1000,"type":6,"value":{"val":2},"value_minus":{"val":0.5}}] [{"easing_curve":3,"hasTransition":true}])"},
        {"the segment keeps its spelling",
         {"update_keyframe", 0, R"({"easing":"linear","has_transition":false})"},
         R"([{"time":0,"type":6,"value":{"val":1},"valueMinus":{"val":1}},{"time":1000,"type":6,"value":{"val":2},"value_minus":{"val":0.5}}] [{"easing_curve":0,"hasTransition":false}])"},
        {"a move within its neighbours",
         {"update_keyframe", 0, R"({"time_ms":999})"},
         R"([{"time":999,"type":6,"value":{"val":1},"valueMinus":{"val":1}},{"time":1000,"type":6,"value":{"val":2},"value_minus":{"val":0.5}}] [{"easing_curve":3,"hasTransition":true}])"},
        {"a drag joins into the later key",
         {"drag_keyframe", 0, R"({"time_ms":1000})"},
         R"([{"time":1000,"type":6,"value":{"val":2},"value_minus":{"val":1}}] [])"},
        {"a drag joins into the earlier key",
         {"drag_keyframe", 1000, R"({"time_ms":0,"from_first":true})"},
         R"([{"time":0,"type":6,"value":{"val":1},"valueMinus":{"val":0.5}}] [])"},
        {"an existing key",
         {"add_keyframe", 0, R"({"value":1})"},
         "A keyframe already exists at this time"},
        {"no key", {"remove_keyframe", 10, "{}"}, "Unknown keyframe"},
        {"no value", {"add_keyframe", 10, "{}"}, "Give value for this keyframe"},
        {"an update onto the neighbour",
         {"update_keyframe", 0, R"({"time_ms":1000})"},
         "Time reaches or crosses an adjacent keyframe"},
        {"the last key has no outgoing segment",
         {"update_keyframe", 1000, R"({"easing":"in_quad"})"},
         "No editable outgoing transition at this keyframe"},
        {"a transition that is no bool",
         {"update_keyframe", 0, R"({"has_transition":1})"},
         "Invalid transition state"},
        {"handles need a motion path",
         {"update_keyframe", 0, R"({"control_in":{"x":1,"y":1}})"},
         "Motion path options require a motion path"},
        {"changes that are no object", {"update_keyframe", 0, "[]"}, "Invalid keyframe changes"},
        {"a time outside the range",
         {"update_keyframe", 0, R"({"time_ms":-1})"},
         "Time outside the timeline range"},
    };
    for (const Row& row : rows) {
        // Adds the row's name to any failure below, as the compared strings alone don't tell which
        // edit ran.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(edited(scale_track, 7, "%", row.edit), row.expected);
    }
    // One key should have no segment, but this track has one. The edit is refused instead of
    // guessing which segment belongs to the key.
    EXPECT_EQ(edited(R"({"type":7,"keyValues":[{"time":0}],"keyframeSegments":[{}]})", 7, "%",
                     {"remove_keyframe", 0, "{}"}),
              "Invalid keyframe segments");
}

// The first table goes from the exchanged form to the stored one, the second goes back. They are
// not mirror images: input may be upper case or lack optional members, while output has one fixed
// form.
TEST(KeyValues, ConvertBetweenStoredAndExchangedForms) {
    struct Row {
        const char* name;
        std::int64_t code;
        const char* unit;
        const char* api;
        const char* stored; // or the message
    };
    // Colours are stored as signed 32-bit ARGB: #FF8800 gets alpha FF, and 0xFFFF8800 read as
    // signed is -30720. Percent scale is divided by 100, so 150 is stored as 1.5, but opacity (14)
    // stays as given despite its "%" unit, and 2 is out of range. A path handle that is left out
    // falls back to its anchor: the point at 3, 4 with x1 0 gets x2 3, y1 4 and y2 4. The first
    // point becomes the startpoint.
    const Row rows[] = {
        {"colour", 18, "color", R"("#FF8800")", R"({"rgba":-30720})"},
        {"colour with alpha", 18, "color", R"("#80ff8800")", R"({"rgba":-2130737152})"},
        {"short colour", 18, "color", R"("#fff")", "Expected #RRGGBB or #AARRGGBB"},
        {"percent scale", 7, "%", "150", R"({"val":1.5})"},
        {"opacity as it is", 14, "%", "0.25", R"({"val":0.25})"},
        {"opacity above 1", 14, "%", "2", "Keyframe value is outside this property's range"},
        {"display 0 or 1", 15, "", "0.5",
         "Keyframe value must be a whole number for this property"},
        {"font size whole", 25, "px", "10.5",
         "Keyframe value must be a whole number for this property"},
        {"number from text", 0, "px", R"("10")", "Expected a numeric value"},
        {"text", 61, "", R"("Hi")", R"({"val":"Hi"})"},
        {"text from number", 61, "", "1", "Expected a text value"},
        {"point", 6, "", R"({"x":1,"y":2,"z":3})", R"({"x":1,"y":2})"},
        {"bad point", 6, "", R"({"x":1})", "Expected a point with numeric x and y"},
        {"path", 60, "path", R"({"points":[{"x":1,"y":2},{"x":3,"y":4,"x1":0,"closepath":true}],
          "path_width":10,"path_height":5})",
         R"({"val":{"pathH":5,"pathW":10,"points":[
           {"closepath":false,"startpoint":true,"x":1,"x1":1,"x2":1,"y":2,"y1":2,"y2":2},
           {"closepath":true,"startpoint":false,"x":3,"x1":0,"x2":3,"y":4,"y1":4,"y2":4}]}})"},
        {"path without points", 60, "path", R"({"points":[]})", "Expected path points"},
        {"path handle", 60, "path", R"({"points":[{"x":1,"y":2,"x2":"a"}]})",
         "Invalid path handle"},
        {"path size", 60, "path", R"({"points":[{"x":1,"y":2}],"path_width":-1,"path_height":1})",
         "Invalid path size"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto stored = parse_key_value(row.code, row.unit, parse(row.api), nullptr);
        // A leading brace marks stored JSON, which is brought to compact form since the path row
        // is laid out over several lines; anything else is an error message and is compared as it
        // stands. A message that starts with a brace would break this rule.
        const std::string expected =
            row.stored[0] == '{' ? compact(row.stored) : std::string(row.stored);
        // The error is read just when the conversion failed, and the value just when it succeeded.
        EXPECT_EQ(stored ? text_of(*stored) : stored.error().message, expected);
    }

    struct Back {
        std::int64_t code;
        const char* unit;
        const char* stored;
        const char* api;
    };
    // Full alpha is dropped on the way out, so -30720 becomes #ff8800 in lower case, while alpha
    // 80 stays. 0.1234567 has to print as exactly 12.34567, because texts are compared, not
    // numbers. The path's points lose their time member, and absent handles are not filled in.
    const Back back[] = {
        {18, "color", R"({"rgba":-30720})", R"("#ff8800")"},
        {18, "color", R"({"rgba":-2130737152})", R"("#80ff8800")"},
        {7, "%", R"({"val":0.1234567})", "12.34567"},
        {7, "%", R"({"val":1.5})", "150"},
        {14, "%", R"({"val":0.5})", "0.5"},
        {0, "px", R"({"val":"x"})", "Malformed numeric keyframe"},
        {60, "path", R"({"val":{"points":[{"x":1,"y":2,"time":5}],"pathW":3,"pathH":4}})",
         R"({"path_height":4,"path_width":3,"points":[{"x":1,"y":2}]})"},
    };
    for (const Back& row : back) {
        SCOPED_TRACE(row.stored);
        auto api = api_key_value(row.code, row.unit, parse(row.stored));
        EXPECT_EQ(api ? text_of(*api) : api.error().message, row.api);
    }
}

// A record leaves out what does not apply instead of giving it an empty value, so the exact text
// also proves which members are absent.
TEST(KeyRecord, ReportsNamedEasingsAndTransitionsOnlyWhereTheyExist) {
    json::Value display = parse(R"({"type":15,"unit":"","keyValues":[
        {"time":0,"type":6,"value":{"val":1}},{"time":9,"type":6,"value":{"val":0}}],
      "keyframeSegments":[{"easingCurve":41,"hasTransition":true}]})");
    // The stored segment has an easing and a transition, yet the record of this type 15 track
    // reports neither.
    EXPECT_EQ(text_of(key_record(display, 0).value()), R"({"time_ms":0,"value":1})");
    json::Value scale = parse(scale_track);
    // Curve 3 is reported by name. The minus value equals the value here, so it is left out.
    EXPECT_EQ(text_of(key_record(scale, 0).value()),
              R"({"easing":"in_out_quad","has_transition":true,"time_ms":0,"value":100})");
    // A split key reports both sides, 2 as 200 and 0.5 as 50. As the last key it has no outgoing
    // segment, hence no easing or transition.
    EXPECT_EQ(text_of(key_record(scale, 1).value()),
              R"({"time_ms":1000,"value":200,"value_minus":50})");
    EXPECT_EQ(key_record(parse(R"({"keyValues":[{}]})"), 0).error().message,
              "Expected integer type");
    // The expected row is built from the two records checked above, so this covers the wrapping:
    // key order, property name and unit.
    EXPECT_EQ(text_of(property_row(scale, parse("{}")).value()),
              compact(R"({"keyframes":[)" + text_of(key_record(scale, 0).value()) + "," +
                      text_of(key_record(scale, 1).value()) +
                      R"(],"property":"scale_x","unit":"percent"})"));
    EXPECT_EQ(property_row(parse(R"({"type":22})"), parse("{}")).error().message,
              "Unknown keyframe property");
}

// Keys at 0 (A at (0, 0)) and 1000 ms (B at (100, 0)) on a straight path.
std::string motion_track(std::string_view second_value) {
    // The second key's minus value stays at (100, 0) whatever value is passed in, so a caller can
    // make the key split. Each anchor's handles lie 5 to either side of it, at -5 and 5 or at 95
    // and 105, which lets a test tell from the numbers which anchor a handle came from.
    return R"({"type":6,"unit":"","keyValues":[
        {"time":0,"type":26,"value":{"x":0,"y":0},"valueMinus":{"x":0,"y":0}},
        {"time":1000,"type":26,"value":)" +
           std::string(second_value) + R"(,"valueMinus":{"x":100,"y":0}}],
      "keyframeSegments":[{"easingCurve":0,"hasTransition":true}],
      "motionPath":{"pathW":100,"pathH":0,"points":[
        {"x":0,"y":0,"x1":-5,"y1":0,"x2":5,"y2":0,"time":0,"startpoint":true},
        {"x":100,"y":0,"x1":95,"y1":0,"x2":105,"y2":0,"time":1000}]}})";
}

// Joining keys also has to join the path's anchors, since each anchor carries the time of its key.
TEST(EditTrackKey, ADragOfAMotionKeyJoinsItsAnchors) {
    // Equal values meet: one anchor at 1000 entered like the first one.
    json::Value joined = parse(motion_track(R"({"x":0,"y":0})"));
    // The key at 1000 has value (0, 0), the same as the key it lands on.
    ASSERT_TRUE(edit_track_key(joined, 6, "", "drag_keyframe", 1000, 0, parse(R"({"time_ms":0})"),
                               nullptr));
    // The one anchor left mixes both: incoming handle -5 and the startpoint mark from the first,
    // position 100 and outgoing handle 105 from the dragged one.
    EXPECT_EQ(text_of(*joined.at_pointer("/motionPath/points")),
              R"([{"startpoint":true,"time":0,"x":100,"x1":-5,"x2":105,"y":0,"y1":0,"y2":0}])");
    // Different values: a split pair, straight at the join.
    json::Value split = parse(motion_track(R"({"x":100,"y":0})"));
    // Here the key at 0, with value (0, 0), lands on one with value (100, 0), so the path has to
    // jump at 1000.
    ASSERT_TRUE(
        edit_track_key(split, 6, "", "drag_keyframe", 0, 0, parse(R"({"time_ms":1000})"), nullptr));
    // Two anchors share the time 1000. The handles facing each other collapse onto their own
    // anchors, x2 to 0 and x1 to 100, while the outer handles -5 and 105 stay.
    EXPECT_EQ(text_of(*split.at_pointer("/motionPath/points")),
              R"([{"startpoint":true,"time":1000,"x":0,"x1":-5,"x2":0,"y":0,"y1":0,"y2":0},)"
              R"({"time":1000,"x":100,"x1":100,"x2":105,"y":0,"y1":0,"y2":0}])");
    // The two anchors belong to a single key: its minus value is the point where the path arrives,
    // its value the point where it leaves.
    EXPECT_EQ(text_of(*split.find("keyValues")),
              R"([{"time":1000,"type":26,"value":{"x":100,"y":0},"valueMinus":{"x":0,"y":0}}])");
}

TEST(EditTrackKey, MotionValuesHandlesAndTransitionsAreChangedApart) {
    // Value, minus value and anchor agree at both keys, so the refusal below comes from the
    // combination of changes and not from the track.
    json::Value track = parse(motion_track(R"({"x":100,"y":0})"));
    // Each text mixes two of the three groups: a motion value with a handle, then a transition
    // with a handle.
    for (const char* changes : {R"({"value_point":{"x":1,"y":1},"control_in":{"x":0,"y":0}})",
                                R"({"has_transition":false,"control_out":{"x":0,"y":0}})"}) {
        SCOPED_TRACE(changes);
        // Both rounds use the same track, which works as long as a refused edit leaves it fit for
        // the next one.
        EXPECT_EQ(edit_track_key(track, 6, "", "update_keyframe", 0, 0, parse(changes), nullptr)
                      .error()
                      .message,
                  "Change motion values, handles and transition separately");
    }
}

} // namespace
} // namespace kesmo::project
