/*
 * Checks how a property of an element is turned into a channel record with its value, unit,
 * channel type and form, and then the helpers that work on keys and animation entries. Two tables
 * drive the record tests: `rule_rows` varies the element and its stored values around single
 * rules, and `catalogue_rows` holds the expected channel of each catalogue property. The later
 * tests cover value bounds, the moving of freeform points, the sides of a key, the scene's
 * animation entry, key times and numeric sampling. The tests share only constant tables and small
 * helpers, so they can run in any order.
 */
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/model/animation/channel_record.hpp>
#include <kesmo/project/records/catalogue.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// The switch has no default, so a compiler can warn when an enumerator is added. A value outside
// the listed ones gives "?", which matches no row.
std::string form_name(ValueForm form) {
    switch (form) {
    case ValueForm::DashOffset:
        return "dash_offset";
    case ValueForm::Number:
        return "number";
    case ValueForm::Text:
        return "text";
    case ValueForm::Location:
        return "location";
    case ValueForm::Colour:
        return "colour";
    case ValueForm::Path:
        return "path";
    }
    return "?";
}

// A record as one readable line: value, unit, channel type, form.
std::string described(const std::optional<PropertyChannel>& record) {
    if (!record)
        return "nothing";
    // An empty unit leaves two spaces in a row, as in {"x":3,"y":4}  6 location, so the expected
    // strings must keep both.
    return text_of(record->value) + " " + record->unit + " " +
           std::to_string(record->channel_type) + " " + form_name(record->form);
}

// `element` and `values` are JSON text, and `expected` is the line that `described` makes of the
// result.
struct RuleRow {
    const char* name;
    const char* element;
    const char* values;
    // Empty for a property outside any group, such as opacity.
    const char* group;
    const char* property;
    const char* expected;
};

// clang-format off
const RuleRow rule_rows[] = {
    {"perspective of a scene", R"({"type":8})", R"({"perspectiveOrgX":0.25})", "", "perspective_x", R"({"val":0.25} % 94 number)"},
    {"perspective y defaults", R"({"type":8})", "{}", "", "perspective_y", R"({"val":0.5} % 95 number)"},
    {"perspective z defaults", R"({"type":8})", R"({"perspectiveOrgZ":"far"})", "", "perspective_z", R"({"val":1200.0} px 96 number)"},
    {"perspective of another element", R"({"type":5})", R"({"perspectiveOrgX":0.25})", "", "perspective_x", "nothing"},
    {"rich text of a text", R"({"type":4})", R"({"text":{"html":"<p>a</p>"}})", "", "_canvas_text", R"({"val":"<p>a</p>"}  61 text)"},
    {"rich text without html", R"({"type":5})", R"({"text":{}})", "", "_canvas_text", R"({"val":""}  61 text)"},
    {"rich text of an image", R"({"type":0})", R"({"text":{}})", "", "_canvas_text", "nothing"},
    {"rich text of a shape outline", R"({"type":11})", R"({"text":{},"autoshapeType":590})", "", "_canvas_text", "nothing"},
    {"rich text without a text object", R"({"type":4})", R"({"text":3})", "", "_canvas_text", "nothing"},
    {"freeform path", R"({"type":11})", R"({"bzpath":{"pathW":4}})", "", "_canvas_path", R"({"val":{"pathW":4}} path 60 path)"},
    {"freeform path missing", R"({"type":11})", "{}", "", "_canvas_path", R"({"val":null} path 60 path)"},
    {"freeform path of an outline", R"({"type":11})", R"({"autoshapeType":592})", "", "_canvas_path", "nothing"},
    {"location", R"({"type":5})", R"({"transform":{"translateX":3,"translateY":4}})", "", "_canvas_location", R"({"x":3,"y":4}  6 location)"},
    {"location of transform2d", R"({"type":5})", R"({"transform2d":{"translateX":3}})", "", "_canvas_location", R"({"x":3,"y":null}  6 location)"},
    {"origin z", R"({"type":5})", R"({"transform":{"originZ":9}})", "", "origin_z", R"({"val":9} px 83 number)"},
    {"origin z defaults", R"({"type":5})", "{}", "", "_canvas_origin_z", R"({"val":0.0} px 83 number)"},
    {"x pinned bottom right", R"({"type":5})", R"({"path":{"l":5,"coordinateType":2}})", "", "x", R"({"val":5} px 1 number)"},
    {"x in percent", R"({"type":5})", R"({"path":{"l":0.5,"unitX":1}})", "", "x", R"({"val":0.5} % 0 number)"},
    {"x automatic", R"({"type":5})", R"({"path":{"l":5,"unitX":2}})", "", "x", "nothing"},
    {"y pinned bottom left", R"({"type":5})", R"({"path":{"t":5,"coordinateType":3}})", "", "y", R"({"val":5} px 3 number)"},
    {"y pinned top right", R"({"type":5})", R"({"path":{"t":5,"coordinateType":1}})", "", "y", R"({"val":5} px 2 number)"},
    {"width", R"({"type":5})", R"({"path":{"w":50}})", "", "width", R"({"val":50} px 4 number)"},
    {"height in percent", R"({"type":5})", R"({"path":{"h":0.5,"unitH":1}})", "", "height", R"({"val":0.5} % 5 number)"},
    {"height automatic", R"({"type":5})", R"({"path":{"h":2,"unitH":2}})", "", "height", "nothing"},
    {"volume", R"({"type":1,"volume":1})", "{}", "", "volume", R"({"val":1} % 34 number)"},
    {"volume missing", R"({"type":1})", "{}", "", "volume", "nothing"},
    {"background fill", R"({"type":5})", R"({"background":{"fillStyle":1}})", "background", "fill", "nothing"},
    {"background colour", R"({"type":5})", R"({"background":{"solidColor":-1}})", "background", "color", R"({"rgba":-1} color 18 colour)"},
    {"background angle", R"({"type":8})", R"({"background":{"linearGradientAngle":90}})", "background", "linear_angle", R"({"val":90} deg 19 number)"},
    {"border width of audio", R"({"type":1})", R"({"border":{"width":2}})", "border", "width", "nothing"},
    {"border width of a div", R"({"type":5})", R"({"border":{"width":2}})", "border", "width", R"({"val":2} px 16 number)"},
    {"background colour of video", R"({"type":2})", R"({"background":{"solidColor":-1}})", "background", "color", "nothing"},
    {"crop of a sprite image", R"({"type":0,"imageType":1})", R"({"bgImgX":3})", "crop", "x", "nothing"},
    {"crop of a plain image", R"({"type":0,"imageType":0})", R"({"bgImgX":3})", "crop", "x", R"({"val":3} px 30 number)"},
    {"crop in percent", R"({"type":0})", R"({"bgImgX":0.5,"bgImgXUnit":1})", "crop", "x", R"({"val":0.5} % 30 number)"},
    {"dash offset", R"({"type":9})", R"({"border":{"dashOffset":4}})", "border", "dash_offset", R"({"val":4} px 101 dash_offset)"},
    {"dash array", R"({"type":9})", R"({"border":{"dashArray":"2 1"}})", "border", "dash_array", R"({"val":"2 1"}  100 text)"},
    {"stored value missing", R"({"type":5})", R"({"border":{}})", "border", "width", "nothing"},
    {"stored value null", R"({"type":5})", R"({"opacity":null})", "", "opacity", "nothing"},
    {"element without an integer type", R"({"type":"5"})", R"({"opacity":1})", "", "opacity", "nothing"},
    {"translate x moves on the location channel", R"({"type":5})", R"({"transform":{"translateX":1}})", "", "translate_x", "nothing"},
    {"a property without a channel", R"({"type":5})", R"({"overflow":1})", "", "overflow", "nothing"},
    {"an unknown name", R"({"type":5})", "{}", "", "left", "nothing"},
};
// clang-format on

TEST(PropertyChannel, Rules) {
    // Some rows show the channel following the element's pin. `path.l` 5 with `coordinateType` 2
    // lands on channel 1 instead of 0, and `path.t` 5 lands on channel 3 for pin 3 but on 2 for
    // pin 1, while the value stays the stored 5. A unit member of 1 gives %, and 2 on x or height
    // leaves no channel.
    for (const auto& row : rule_rows) {
        SCOPED_TRACE(row.name);
        // The rows keep two kinds of missing value apart: perspective y falls back to 0.5 and
        // origin z to 0.0, while a missing border width or a null opacity gives no record. The
        // text also shows the number's type, 9 for a stored integer and 0.0 for a default.
        EXPECT_EQ(described(property_channel(parse(row.element), parse(row.values), row.group,
                                             row.property)),
                  row.expected);
    }
}

// Every catalogue property of a Div whose stored members all hold 1: its
// channel type and unit, "none" where it has no channel record.
struct CatalogueRow {
    const char* path;
    // Channel type, one space and unit, so a channel with an empty unit ends in that space, as "15
    // " does.
    const char* expected;
};

// clang-format off
const CatalogueRow catalogue_rows[] = {
    {"opacity", "14 %"}, {"display", "15 "}, {"overflow", "none"}, {"cursor", "none"},
    {"title", "none"}, {"tab_index", "none"}, {"class_name", "none"}, {"rotation", "11 deg"},
    {"rotation_x", "87 deg"}, {"rotation_y", "88 deg"}, {"scale_x", "7 %"}, {"scale_y", "8 %"},
    {"scale_z", "89 %"}, {"skew_x", "9 deg"}, {"skew_y", "10 deg"}, {"origin_x", "12 %"},
    {"origin_y", "13 %"}, {"origin_z", "83 px"}, {"translate_x", "none"}, {"translate_y", "none"},
    {"translate_z", "86 px"},
    {"background.fill", "none"}, {"background.color", "18 color"},
    {"background.gradient_type", "none"}, {"background.linear_angle", "19 deg"},
    {"background.radial_origin_x", "20 %"}, {"background.radial_origin_y", "21 %"},
    {"background.radial_size", "none"}, {"background.radial_shape", "none"},
    {"background.image_resource_id", "none"}, {"background.image_fill", "none"},
    {"border.style", "none"}, {"border.width", "16 px"}, {"border.color", "17 color"},
    {"border.line_mode", "none"}, {"border.join", "none"}, {"border.cap", "none"},
    {"border.dash_array", "100 "}, {"border.dash_offset", "101 px"}, {"border.line_length", "102 "},
    {"border.start_arrow", "none"}, {"border.start_arrow_size", "none"},
    {"border.end_arrow", "none"}, {"border.end_arrow_size", "none"},
    {"shadow.style", "none"}, {"shadow.angle", "72 deg"}, {"shadow.distance", "73 px"},
    {"shadow.blur", "71 px"}, {"shadow.color", "74 color"},
    {"filter.invert_percent", "75 %"}, {"filter.hue_degrees", "76 deg"},
    {"filter.contrast_percent", "77 %"}, {"filter.brightness_percent", "78 %"},
    {"filter.saturate_percent", "79 %"}, {"filter.sepia_percent", "80 %"},
    {"filter.grayscale_percent", "81 %"}, {"filter.blur_px", "82 px"},
    {"corner.top_left", "35 px"}, {"corner.top_right", "36 px"}, {"corner.bottom_left", "37 px"},
    {"corner.bottom_right", "38 px"},
    {"clip.style", "none"}, {"clip.rect_top", "63 px"}, {"clip.rect_right", "64 px"},
    {"clip.rect_bottom", "65 px"}, {"clip.rect_left", "66 px"}, {"clip.oval_vertex", "67 px"},
    {"clip.oval_co_vertex", "68 px"}, {"clip.circle_radius", "69 px"},
    {"crop.x", "30 px"}, {"crop.y", "31 px"}, {"crop.width", "32 px"}, {"crop.height", "33 px"},
    {"text_format.font_family", "none"}, {"text_format.font_size", "25 px"},
    {"text_format.bold", "none"}, {"text_format.italic", "none"}, {"text_format.underline", "none"},
    {"text_format.strikeout", "none"}, {"text_format.color", "23 color"},
    {"text_format.highlight_color", "24 color"}, {"text_format.word_space", "27 px"},
    {"text_format.letter_space", "26 px"}, {"text_format.line_height", "28 %"},
    {"text_format.text_indent", "29 px"}, {"text_format.align", "none"},
    {"text_format.vertical_align", "none"},
};
// clang-format on

TEST(PropertyChannel, EveryCatalogueProperty) {
    // Every member of every container, and of the record itself, holds 1.
    json::Object values;
    // The values are filled from the catalogue itself, so a "none" below comes from the rule for
    // that property and not from a missing value.
    for (const PropertySpec& spec : property_catalogue()) {
        if (spec.container.empty())
            values.set(spec.key, json::Value::integer(1));
        else {
            // The member is null the first time a container is named and becomes an object only
            // then. Replacing it later would drop the keys of earlier properties in the same
            // container.
            json::Value& container = values[spec.container];
            if (container.is_null())
                container = json::Object{};
            container.as_object().set(spec.key, json::Value::integer(1));
        }
    }
    const json::Value div = parse(R"({"type":5})");
    const json::Value record(values);

    std::size_t checked = 0;
    for (const PropertySpec& spec : property_catalogue()) {
        std::string path = spec.group.empty()
                               ? std::string(spec.name)
                               : std::string(spec.group) + "." + std::string(spec.name);
        SCOPED_TRACE(path);
        const CatalogueRow* row = nullptr;
        for (const auto& candidate : catalogue_rows)
            if (candidate.path == path)
                row = &candidate;
        // Stops the test here, since `row` is dereferenced below. A property added to the
        // catalogue needs a row even if that row says "none".
        ASSERT_NE(row, nullptr) << "every catalogue property has a row";
        ++checked;
        auto channel = resolve_property_channel(div, record, path);
        const std::string got =
            channel ? std::to_string(channel->channel_type) + " " + channel->unit : "none";
        EXPECT_EQ(got, row->expected);
    }
    // Each property has found a row by now, so equal counts leave no row over, provided that no
    // path occurs twice.
    EXPECT_EQ(checked, std::size(catalogue_rows)) << "no row names a property the catalogue lacks";
}

TEST(PropertyChannel, InterfaceChannelNames) {
    const json::Value freeform = parse(R"({"type":11})");
    const json::Value values = parse(R"({"bzpath":{},"text":{"html":"h"},"transform":{}})");
    // An element of type 11 has both a path and a text channel here. `motion_path` reaches channel
    // 6, the one that `_canvas_location` gives in the rules above.
    EXPECT_EQ(resolve_property_channel(freeform, values, "path")->channel_type, 60);
    EXPECT_EQ(resolve_property_channel(freeform, values, "motion_path")->channel_type, 6);
    EXPECT_EQ(resolve_property_channel(freeform, values, "text_html")->channel_type, 61);
    EXPECT_FALSE(resolve_property_channel(freeform, values, "background.fill"));
}

TEST(ChannelValueBounds, EveryChannelType) {
    // Transcribed from the bounds table by ranges of types; "free" is the
    // largest finite number of either sign.
    constexpr double free = std::numeric_limits<double>::max();
    // Restates the expected bounds for a px value, apart from the code being checked. The ranges
    // follow each other from 0 to 102 without gap or overlap, so the first match is the only one.
    auto documented = [&](std::int64_t type) -> std::pair<double, double> {
        // Both ends are included, so a range of one type has `from` equal to `to`.
        struct Range {
            std::int64_t from, to;
            double low, high;
        };
        const Range table[] = {
            {0, 3, -10000, 10000},   {4, 5, 0, 10000},
            {6, 6, -free, free},     {7, 8, -10000, 10000},
            {9, 10, -60, 60},        {11, 11, -36000, 36000},
            {12, 13, -10000, 10000}, {14, 14, 0, 100},
            {15, 15, -free, free},   {16, 16, 0, 10000},
            {17, 18, -free, free},   {19, 19, -36000, 36000},
            {20, 21, 0, 100},        {22, 24, -free, free},
            {25, 25, 0, 256},        {26, 27, -10000, 10000},
            {28, 28, 0, 10000},      {29, 31, -10000, 10000},
            {32, 33, 0, 10000},      {34, 34, 0, 100},
            {35, 38, 0, 10000},      {39, 62, -free, free},
            {63, 69, 0, 10000},      {70, 70, -free, free},
            {71, 71, 0, 50},         {72, 72, -36000, 36000},
            {73, 73, 0, 1000},       {74, 74, -free, free},
            {75, 75, 0, 100},        {76, 76, 0, 360},
            {77, 77, 0, 200},        {78, 78, 0, 400},
            {79, 79, 0, 1000},       {80, 81, 0, 100},
            {82, 82, 0, 300},        {83, 85, -free, free},
            {86, 86, -10000, 10000}, {87, 88, -36000, 36000},
            {89, 89, -10000, 10000}, {90, 93, -free, free},
            {94, 95, -10000, 10000}, {96, 96, 1, 10000},
            {97, 100, -free, free},  {101, 101, -100000, 100000},
            {102, 102, -1000, 1000},
        };
        for (const auto& range : table)
            if (range.from <= type && type <= range.to)
                return {range.low, range.high};
        return {-free, free}; // above 102
    };
    // Runs past 102 so that types beyond the table are checked as unbounded too.
    for (std::int64_t type = 0; type <= 110; ++type) {
        SCOPED_TRACE(type);
        auto [low, high] = documented(type);
        ValueBounds px = channel_value_bounds(type, "px");
        EXPECT_EQ(px.lowest, low);
        EXPECT_EQ(px.highest, high);
        // In % both bounds are divided by 100, so 0 to 100 for opacity becomes 0 to 1. This holds
        // for each type in the loop, even the unbounded ones, whose limit becomes the largest
        // double / 100. The comparison is exact, without a tolerance.
        ValueBounds percent = channel_value_bounds(type, "%");
        EXPECT_EQ(percent.lowest, low / 100);
        EXPECT_EQ(percent.highest, high / 100);
    }
    // Literal checks that do not go through the table: 100 / 100 = 1 for channel 14 in %, and the
    // lower bound of channel 96, the only one in the table above 0.
    EXPECT_EQ(channel_value_bounds(14, "%").highest, 1);
    EXPECT_EQ(channel_value_bounds(96, "px").lowest, 1);
    EXPECT_EQ(channel_value_bounds(200, "").highest, free);
}

TEST(TransformFreeformKey, MovesPointsAndTakesTheRecordsSize) {
    // The record lends the key its size, 80 by 60; it has no points of its own.
    PropertyChannel record{parse(R"({"val":{"pathW":80,"pathH":60}})"), "path", 60,
                           ValueForm::Path};
    json::Value key_value =
        parse(R"({"val":{"points":[{"x":5,"y":7,"x1":3,"y1":4,"x2":"s"}],"pathW":1}})");
    // The change reads as x offset, y offset, x scale, y scale, and the offset is subtracted after
    // scaling. x is 5 * 2 - 10 = 0 and x1 is 3 * 2 - 10 = -4. The y values keep their integer form
    // under offset 0 and scale 1, and the string in x2 is passed over.
    ASSERT_TRUE(transform_freeform_key(parse("[10,0,2,1]"), record, key_value));
    EXPECT_EQ(text_of(key_value),
              compact(R"({"val":{"points":[{"x":0.0,"y":7,"x1":-4.0,"y1":4,"x2":"s"}],
                          "pathW":80,"pathH":60}})"));

    json::Value untouched = parse(R"({"val":{"points":"none"}})");
    // A null change moves nothing, so even a string in `points` passes. The size is still written.
    ASSERT_TRUE(transform_freeform_key(parse("null"), record, untouched));
    EXPECT_EQ(text_of(untouched), compact(R"({"val":{"points":"none","pathW":80,"pathH":60}})"));

    struct Row {
        const char* value;
        const char* change;
        const char* message;
    } failures[] = {
        {R"({"val":3})", "[0,0,1,1]", "Missing freeform key path"},
        {R"({"val":{"points":{}}})", "[0,0,1,1.5]", "Missing freeform key points"},
        {R"({"val":{"points":[{"x":10}]}})", "[0,0,1e308,1]", "Keyframe value out of range"},
    };
    // In the last row 10 * 1e308 is beyond the largest double, and the key is refused instead of
    // storing infinity. The first row shows that the path is required even when offset 0 and scale
    // 1 would change nothing.
    for (const auto& row : failures) {
        json::Value value = parse(row.value);
        auto result = transform_freeform_key(parse(row.change), record, value);
        ASSERT_FALSE(result) << row.value;
        EXPECT_EQ(result.error().message, row.message);
    }
}

TEST(SetKeySide, WritesTheMemberTheKeyAlreadyUses) {
    struct Row {
        const char* key;
        KeySide side;
        const char* expected;
    } rows[] = {
        {R"({"valueMinus":1,"value_minus":2})", KeySide::Before,
         R"({"valueMinus":9,"value_minus":2})"},
        {R"({"value_minus":2})", KeySide::Before, R"({"value_minus":9})"},
        {R"({"value":1})", KeySide::Before, R"({"value":1,"valueMinus":9})"},
        {R"({"value":1,"valueMinus":1})", KeySide::Value, R"({"value":9,"valueMinus":1})"},
    };
    // `valueMinus` wins when both spellings are present, and the other is left as it was.
    // `value_minus` is used when it stands alone, and with neither `valueMinus` is created. Adding
    // the second spelling to a key that has the first would leave it with two values for one side.
    for (const auto& row : rows) {
        json::Value key = parse(row.key);
        set_key_side(key, row.side, json::Value::integer(9));
        EXPECT_EQ(text_of(key), compact(row.expected)) << row.key;
    }
}

TEST(SceneAnimationEntry, CreatesCompletesOrRefuses) {
    json::Value timeline = parse(R"({"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[],
        "scene_animation":{"element_id":1,"keyframes":[{"type":94}],"auto_morph":false,
                           "inherit":null}}]})");
    // An existing entry is completed, not replaced. The id goes from 1 to 3 and the null `inherit`
    // becomes a list, but the stored track and `auto_morph` false survive, and the members it
    // lacked are added.
    auto entry = scene_animation_entry(timeline, 0, 0, json::Value::integer(3));
    ASSERT_TRUE(entry);
    EXPECT_EQ(text_of(**entry), compact(R"({"auto_morph":false,"auto_orient":false,"element_id":3,
        "inherit":[],"keyframes":[{"type":94}],"preset_anims":[]})"));

    json::Value bare = parse("{}");
    // With no layouts at all, the array, the layout (2, 0) and its entry are made, and
    // `auto_morph` starts as true. The check below reads `bare` itself, because the entry has to
    // end up inside the timeline passed in.
    ASSERT_TRUE(scene_animation_entry(bare, 2, 0, json::Value::integer(3)));
    EXPECT_EQ(text_of(bare), compact(R"({"respAnims":[{"animations":[],"hLayoutId":2,"vLayoutId":0,
        "scene_animation":{"auto_morph":true,"auto_orient":false,"element_id":3,"inherit":[],
                           "keyframes":[],"preset_anims":[]}}]})"));

    struct Row {
        const char* timeline;
        const char* message;
    } failures[] = {
        {R"({"respAnims":[{"hLayoutId":0,"vLayoutId":0,"scene_animation":3}]})",
         "Malformed scene animation"},
        {R"({"respAnims":{}})", "Malformed animation layouts"},
    };
    // A wrong type is an error, while a missing member is filled in as above: 3 is not an entry
    // and {} is not a list of layouts.
    for (const auto& row : failures) {
        json::Value broken = parse(row.timeline);
        auto result = scene_animation_entry(broken, 0, 0, json::Value::integer(3));
        ASSERT_FALSE(result) << row.timeline;
        EXPECT_EQ(result.error().message, row.message);
    }
}

TEST(KeyTimes, OnlyUnsigned32BitIntegers) {
    const json::Value keys = parse(R"([{"time":4294967295},{"time":4294967296},{"time":-1},
        {"time":1.5},{"time":"3"},{},{"time":40}])");
    // The running maximum is passed through each key. The first sets it to 4294967295, the largest
    // unsigned 32-bit value; the keys without a valid time and the smaller 40 leave it there.
    std::uint32_t latest = 0;
    for (const json::Value& key : keys.as_array())
        latest = latest_key_time(latest, key);
    EXPECT_EQ(latest, 4294967295u);
    EXPECT_EQ(key_time(keys.as_array()[6]), 40u);
    // Keys 1 to 5 fail in turn for a value one too large, a negative, a fraction, a string and a
    // missing time.
    for (std::size_t i = 1; i < 6; ++i)
        EXPECT_FALSE(key_time(keys.as_array()[i])) << i;
}

TEST(SampleChannelNumber, NumbersOnly) {
    // The single key at 0 ms still holds at 9 ms, so 4 comes back unchanged.
    EXPECT_EQ(*sample_channel_number(parse(R"({"keyValues":[{"time":0,"value":{"val":4}}]})"), 9),
              4);
    // A text value and an empty key list share one message, since neither gives a number.
    for (const char* channel :
         {R"({"keyValues":[{"time":0,"value":{"val":"a"}}]})", R"({"keyValues":[]})"}) {
        auto result = sample_channel_number(parse(channel), 0);
        ASSERT_FALSE(result) << channel;
        EXPECT_EQ(result.error().message, "Expected a numeric keyframe");
    }
}

} // namespace
} // namespace kesmo::project
