// The channel table, channel units, the failing argument readers and the
// easing names.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/easing.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

// Catalogue names are looked up in the joined form group.name, or as the bare name where the group
// is empty. A catalogue name without a channel is skipped, not failed.
TEST(ChannelTable, AgreesWithThePropertyCatalogueOnEveryNameBothKnow) {
    ASSERT_EQ(channel_table().size(), 70u);
    int shared = 0;
    for (const PropertySpec& spec : property_catalogue()) {
        std::string name(spec.group);
        if (!name.empty())
            name += '.';
        name += spec.name;
        const Channel* channel = channel_by_name(name);
        if (channel == nullptr)
            continue;
        ++shared;
        SCOPED_TRACE(name);
        EXPECT_TRUE(spec.animated());
        EXPECT_EQ(spec.keyframe_channel, channel->code);
        // Compares addresses, not content: the code has to lead back to the very entry that the
        // name found, so a shared name whose code belongs to an earlier entry would show up here.
        EXPECT_EQ(channel_by_code(channel->code), channel);
    }
    // Most animated properties are named alike in both tables.
    EXPECT_GT(shared, 40);
    // Names match by exact case, and 22 is a gap in the table's codes.
    EXPECT_EQ(channel_by_name("Left"), nullptr);
    EXPECT_EQ(channel_by_code(22), nullptr);
}

// One call answers both whether a channel applies to the element and in which unit. Several rows
// differ in one member only: `coordinateType` 2 refuses channel 0 but allows channel 1, and for
// the width `unitW` 1 gives %, 2 refuses, and a null record gives px.
TEST(ChannelUnit, FollowsTheElementsTypePinAndStyles) {
    struct Row {
        const char* name;
        std::int64_t code;
        const char* element;
        const char* values;
        const char* unit; // nullptr: the channel is not available
    };
    const Row rows[] = {
        {"left, pinned top left", 0, R"({"type":5})", R"({"path":{"unitX":0}})", "px"},
        {"left, pinned bottom right", 0, R"({"type":5})", R"({"path":{"coordinateType":2}})",
         nullptr},
        {"right, pinned bottom right", 1, R"({"type":5})",
         R"({"path":{"coordinateType":2,"unitX":1}})", "%"},
        {"width in percent", 4, R"({"type":5})", R"({"path":{"unitW":1}})", "%"},
        {"width automatic", 4, R"({"type":5})", R"({"path":{"unitW":2}})", nullptr},
        {"width without unit", 4, R"({"type":5})", "null", "px"},
        {"no integer type", 14, R"({"type":"5"})", "{}", nullptr},
        {"opacity of the scene", 14, R"({"type":8})", "{}", nullptr},
        {"perspective of the scene", 96, R"({"type":8})", "{}", "px"},
        {"border colour with a border", 17, R"({"type":5})", R"({"border":{"style":1}})", "color"},
        {"border width of audio", 16, R"({"type":1})", R"({"border":{"style":1}})", nullptr},
        {"linear angle", 19, R"({"type":5})", R"({"background":{"fillStyle":2}})", "deg"},
        {"radial origin", 20, R"({"type":5})", R"({"background":{"fillStyle":2,"gradientType":1}})",
         "%"},
        {"font size of a text", 25, R"({"type":4})", R"({"text":{}})", "px"},
        {"font size of an image", 25, R"({"type":0})", R"({"text":{}})", nullptr},
        {"crop of an image", 32, R"({"type":0})", R"({"bgImgWUnit":1})", "%"},
        {"crop of a vector image", 32, R"({"type":0,"imageType":1})", "{}", nullptr},
        {"volume of video", 34, R"({"type":2})", "{}", "%"},
        {"corner of a box", 36, R"({"type":5})", R"({"corner":{"unitTR":1}})", "%"},
        {"path of a freeform", 60, R"({"type":11})", "{}", "path"},
        {"circle clip", 69, R"({"type":5})", R"({"clip":{"s":2}})", "px"},
        {"shadow angle", 72, R"({"type":5})", R"({"shadow":{"st":1}})", "deg"},
        {"filter of a symbol", 76, R"({"type":7})", "{}", nullptr},
        {"dash array", 100, R"({"type":9})", R"({"border":{"style":4}})", ""},
        {"line length", 102, R"({"type":11})", R"({"border":{"drawingMode":1}})", ""},
        {"no channel", 22, R"({"type":5})", "{}", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value values = parse(row.values);
        auto unit = channel_unit(row.code, parse(row.element), &values);
        // An empty unit, as for the dash array, still means that the channel is available, so
        // refusal needs the null pointer. `*unit` is evaluated only when the check fails, which is
        // when there is a unit to print.
        if (row.unit == nullptr)
            EXPECT_FALSE(unit) << *unit;
        else
            EXPECT_EQ(unit.value_or("none"), row.unit);
    }
}

TEST(Tracks, FindTheirChannelAndKeyedPositions) {
    json::Value animation = parse(R"({"keyframes":[{"type":0,"keyValues":[]},
        {"type":"14"},{"type":14,"unit":"%","keyValues":[{"time":1}]},{"type":3,"keyValues":[{}]}]})");
    // The track typed with the string "14" is no match, so the result must point at the third
    // track, inside `animation` itself and not at a copy.
    EXPECT_EQ(find_track(&animation, 14), &animation.find("keyframes")->as_array()[2]);
    EXPECT_EQ(track_index(*animation.find("keyframes"), 3), 3u);
    EXPECT_EQ(track_unit(find_track(&animation, 14)), "%");
    // Track 0 exists but stores no unit, so the answer is empty rather than a default.
    EXPECT_FALSE(track_unit(find_track(&animation, 0)));
    EXPECT_EQ(find_track(static_cast<const json::Value*>(nullptr), 14), nullptr);
    // Channel 3 counts because it has a key. In the next check channel 0 has an empty key list and
    // channel 2 has no list, so neither counts.
    EXPECT_TRUE(has_keyed_position_channel(*animation.find("keyframes")));
    EXPECT_FALSE(has_keyed_position_channel(parse(R"([{"type":0,"keyValues":[]},{"type":2}])")));
    EXPECT_EQ(value_field(6).field, "value_point");
    EXPECT_EQ(value_field(100).kind, value_kind::text);
    EXPECT_EQ(value_field(74).kind, value_kind::colour);
}

TEST(ArgumentReaders, RefuseWhatIsNotThere) {
    const json::Value arguments =
        parse(R"({"top":999999999,"over":1000000000,"under":-1,"half":1.5,"text":"10",
                  "name":"x","number":3})");
    // 999999999 is the last time accepted; one more is out of range, and so is -1.
    EXPECT_EQ(json::time_ms_at_key(arguments, "top").value(), 999999999);
    for (const char* key : {"over", "under"})
        EXPECT_EQ(json::time_ms_at_key(arguments, key).error().message,
                  "Time outside the timeline range");
    // These fail for their type rather than their range. `time_ms` is not in the arguments at all,
    // and a missing key gets the same message as a wrong type.
    for (const char* key : {"half", "text", "time_ms"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(json::time_ms_at_key(arguments, key).error().message,
                  std::string("Expected integer ") + key);
    }
    EXPECT_EQ(json::string_at_key(arguments, "name").value(), "x");
    // The message ends in the key, which here happens to be called number.
    EXPECT_EQ(json::string_at_key(arguments, "number").error().message, "Expected string number");
    // An array has no keys, so "0" is not taken as an index into it.
    EXPECT_EQ(json::integer_at_key(parse("[1]"), "0").error().message, "Expected integer 0");
}

TEST(EasingNames, NameEveryCodeAndNothingElse) {
    EXPECT_EQ(easing_name(0), "linear");
    EXPECT_EQ(easing_name(19), "in_out_sine");
    EXPECT_EQ(easing_name(40), "out_in_bounce");
    EXPECT_EQ(easing_name(2), "out_quad");
    EXPECT_FALSE(easing_name(41));
    EXPECT_FALSE(easing_name(-1));
    // The round trip from 0 to 40 shows that each code has a name and that no two codes share one.
    // Dereferencing `easing_name` relies on the first.
    for (std::int64_t code = 0; code <= 40; ++code)
        EXPECT_EQ(easing_code(*easing_name(code)).value(), code);
    for (const char* name : {"Linear", "in-quad", ""})
        EXPECT_EQ(easing_code(name).error().message, "Unknown easing") << name;
    // An absent easing, or one that is not a string, is a success holding nothing, not an error.
    EXPECT_EQ(easing_argument(nullptr).value(), std::nullopt);
    json::Value number = parse("3");
    EXPECT_EQ(easing_argument(&number).value(), std::nullopt);
}

} // namespace
} // namespace kesmo::project
