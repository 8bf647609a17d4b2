/*
 * Checks the property catalogue and its value conversions against a hand-written table and small
 * lists of cases. The table is the shared reference: one test looks up its rows by name, by
 * document key and by channel, a second walks the catalogue to find entries the table lacks, and
 * the last test resolves the same rows as override paths. The tests between them feed short JSON
 * texts through the container, label, interface and storage functions and compare the results,
 * mostly as compact JSON text. No state passes from one test to another, so they can run in any
 * order.
 */
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/properties/catalogue.hpp>
#include <kesmo/project/properties/element_record.hpp>
#include <kesmo/project/properties/overrides.hpp>

namespace kesmo::project {
namespace {

// A parse failure is recorded without stopping the test: the caller gets a default json::Value and
// carries on. A mistyped literal therefore shows up first as a failure naming the text, possibly
// followed by a second failure from the comparison that used the default value.
json::Value parse(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : json::Value();
}

// Comparing text rather than values keeps the written form of a number significant, so 50.0 and 50
// count as different results. It also fixes the member order of objects, as in
// {"unit":"px","value":8}.
std::string compact(const json::Value& value) {
    return json::write_compact(value);
}

// The catalogue as documented, row by row: interface group and name, the
// container and key it is stored at, channel type, kind, bounds and factor,
// labels joined by commas, unit member, alignment axis and the keyframe
// channel that animates it (-1 for none).
struct ExpectedRow {
    // Rows are filled by position and several neighbouring members share the type
    // std::string_view, so swapping two of them here would still compile while changing what the
    // table means. The views refer to string literals and stay valid for the whole run.
    std::string_view group;
    std::string_view name;
    std::string_view container;
    std::string_view key;
    // Not unique across the table: the background rows all carry 50. Other rows have a number of
    // their own, which is what allows them to be looked up by it.
    int channel_type;
    ValueKind kind;
    // Both bounds are compared only for Number and Integer rows. The zeros in rows of other kinds
    // are fillers and do not describe a permitted range.
    double minimum;
    double maximum;
    // Multiplier from the stored number to the interface number, compared only for Number rows.
    // With 100, a stored 0.5 is shown as 50.0.
    double factor;
    std::string_view labels;
    std::string_view unit_key;
    std::string_view axis;
    // Usually equal to channel_type, but not always: translate_x and translate_y have types 84 and
    // 85 and share keyframe channel 6, while background.color has type 50 and channel 18.
    int keyframe_channel;
};

// clang-format off
constexpr ExpectedRow documented_rows[] = {
    {"", "opacity", "", "opacity", 14, ValueKind::Number, 0, 1, 1, "", "", "", 14},
    {"", "display", "", "display", 15, ValueKind::Display, 0, 0, 1, "", "", "", 15},
    {"", "overflow", "", "overflow", 41, ValueKind::Enumeration, 0, 0, 1, "visible,hidden,scroll,auto", "", "", -1},
    {"", "cursor", "", "valueCursor", 42, ValueKind::FreeText, 0, 0, 1, "", "", "", -1},
    {"", "title", "", "title", 43, ValueKind::FreeText, 0, 0, 1, "", "", "", -1},
    {"", "tab_index", "", "tabIndex", 44, ValueKind::Integer, -2, 10000, 1, "", "", "", -1},
    {"", "class_name", "", "className", 59, ValueKind::ClassName, 0, 0, 1, "", "", "", -1},
    {"", "rotation", "transform", "rotate", 11, ValueKind::Number, -36000, 36000, 1, "", "", "", 11},
    {"", "rotation_x", "transform", "rotateX", 87, ValueKind::Number, -36000, 36000, 1, "", "", "", 87},
    {"", "rotation_y", "transform", "rotateY", 88, ValueKind::Number, -36000, 36000, 1, "", "", "", 88},
    {"", "scale_x", "transform", "scaleX", 7, ValueKind::Number, -10000, 10000, 100, "", "", "", 7},
    {"", "scale_y", "transform", "scaleY", 8, ValueKind::Number, -10000, 10000, 100, "", "", "", 8},
    {"", "scale_z", "transform", "scaleZ", 89, ValueKind::Number, -10000, 10000, 100, "", "", "", 89},
    {"", "skew_x", "transform", "skewX", 9, ValueKind::Number, -60, 60, 1, "", "", "", 9},
    {"", "skew_y", "transform", "skewY", 10, ValueKind::Number, -60, 60, 1, "", "", "", 10},
    {"", "origin_x", "transform", "originX", 12, ValueKind::Number, -10000, 10000, 100, "", "", "", 12},
    {"", "origin_y", "transform", "originY", 13, ValueKind::Number, -10000, 10000, 100, "", "", "", 13},
    {"", "origin_z", "transform", "originZ", 83, ValueKind::Number, -10000, 10000, 1, "", "", "", 83},
    {"", "translate_x", "transform", "translateX", 84, ValueKind::Number, -10000, 10000, 1, "", "", "", 6},
    {"", "translate_y", "transform", "translateY", 85, ValueKind::Number, -10000, 10000, 1, "", "", "", 6},
    {"", "translate_z", "transform", "translateZ", 86, ValueKind::Number, -10000, 10000, 1, "", "", "", 86},
    {"background", "fill", "background", "fillStyle", 50, ValueKind::Enumeration, 0, 0, 1, "none,solid,gradient,image", "", "", -1},
    {"background", "color", "background", "solidColor", 50, ValueKind::Colour, 0, 0, 1, "", "", "", 18},
    {"background", "gradient_type", "background", "gradientType", 50, ValueKind::Enumeration, 0, 0, 1, "linear,radial", "", "", -1},
    {"background", "linear_angle", "background", "linearGradientAngle", 50, ValueKind::Integer, -36000, 36000, 1, "", "", "", 19},
    {"background", "radial_origin_x", "background", "radialOriginX", 50, ValueKind::Number, -10000, 10000, 100, "", "", "", 20},
    {"background", "radial_origin_y", "background", "radialOriginY", 50, ValueKind::Number, -10000, 10000, 100, "", "", "", 21},
    {"background", "radial_size", "background", "radialSizeParam", 50, ValueKind::Enumeration, 0, 0, 1, "closest_side,farthest_side,closest_corner,farthest_corner", "", "", -1},
    {"background", "radial_shape", "background", "radialShape", 50, ValueKind::Enumeration, 0, 0, 1, "circle,ellipse", "", "", -1},
    {"background", "image_resource_id", "background", "imageResourceId", 50, ValueKind::Integer, 0, 2147483647, 1, "", "", "", -1},
    {"background", "image_fill", "background", "imageFillType", 50, ValueKind::Enumeration, 0, 0, 1, "stretch,center,fit,tile,fill", "", "", -1},
    {"border", "style", "border", "style", 45, ValueKind::Enumeration, 0, 0, 1, "none,solid,dotted,dashed,custom", "", "", -1},
    {"border", "width", "border", "width", 16, ValueKind::Integer, 0, 10000, 1, "", "", "", 16},
    {"border", "color", "border", "color", 17, ValueKind::Colour, 0, 0, 1, "", "", "", 17},
    {"border", "line_mode", "border", "drawingMode", 99, ValueKind::Enumeration, 0, 0, 1, "full,partial,dash", "", "", -1},
    {"border", "join", "border", "joinType", 97, ValueKind::Enumeration, 0, 0, 1, "miter,round,bevel", "", "", -1},
    {"border", "cap", "border", "capType", 98, ValueKind::Enumeration, 0, 0, 1, "butt,round,square", "", "", -1},
    {"border", "dash_array", "border", "dashArray", 100, ValueKind::FreeText, 0, 0, 1, "", "", "", 100},
    {"border", "dash_offset", "border", "dashOffset", 101, ValueKind::Integer, -100000, 100000, 1, "", "", "", 101},
    {"border", "line_length", "border", "lineLength", 102, ValueKind::Number, -1000, 1000, 1, "", "", "", 102},
    {"border", "start_arrow", "arrow", "start_arrow_type", 46, ValueKind::Enumeration, 0, 0, 1, "none,arrow,open,stealth,diamond,oval", "", "", -1},
    {"border", "start_arrow_size", "arrow", "start_arrow_size", 47, ValueKind::ArrowSize, 0, 0, 1, "", "", "", -1},
    {"border", "end_arrow", "arrow", "end_arrow_type", 48, ValueKind::Enumeration, 0, 0, 1, "none,arrow,open,stealth,diamond,oval", "", "", -1},
    {"border", "end_arrow_size", "arrow", "end_arrow_size", 49, ValueKind::ArrowSize, 0, 0, 1, "", "", "", -1},
    {"shadow", "style", "shadow", "st", 70, ValueKind::Enumeration, 0, 0, 1, "none,drop_shadow", "", "", -1},
    {"shadow", "angle", "shadow", "ag", 72, ValueKind::Integer, -36000, 36000, 1, "", "", "", 72},
    {"shadow", "distance", "shadow", "dt", 73, ValueKind::Integer, 0, 1000, 1, "", "", "", 73},
    {"shadow", "blur", "shadow", "br", 71, ValueKind::Integer, 0, 50, 1, "", "", "", 71},
    {"shadow", "color", "shadow", "cl", 74, ValueKind::Colour, 0, 0, 1, "", "", "", 74},
    {"filter", "invert_percent", "filter", "i", 75, ValueKind::Number, 0, 100, 100, "", "", "", 75},
    {"filter", "hue_degrees", "filter", "h", 76, ValueKind::Integer, 0, 360, 1, "", "", "", 76},
    {"filter", "contrast_percent", "filter", "c", 77, ValueKind::Number, 0, 200, 100, "", "", "", 77},
    {"filter", "brightness_percent", "filter", "r", 78, ValueKind::Number, 0, 400, 100, "", "", "", 78},
    {"filter", "saturate_percent", "filter", "s", 79, ValueKind::Number, 0, 1000, 100, "", "", "", 79},
    {"filter", "sepia_percent", "filter", "sp", 80, ValueKind::Number, 0, 100, 100, "", "", "", 80},
    {"filter", "grayscale_percent", "filter", "g", 81, ValueKind::Number, 0, 100, 100, "", "", "", 81},
    {"filter", "blur_px", "filter", "b", 82, ValueKind::Integer, 0, 300, 1, "", "", "", 82},
    {"corner", "top_left", "corner", "tl", 35, ValueKind::UnitLength, 0, 0, 1, "", "unitTL", "", 35},
    {"corner", "top_right", "corner", "tr", 36, ValueKind::UnitLength, 0, 0, 1, "", "unitTR", "", 36},
    {"corner", "bottom_left", "corner", "bl", 37, ValueKind::UnitLength, 0, 0, 1, "", "unitBL", "", 37},
    {"corner", "bottom_right", "corner", "br", 38, ValueKind::UnitLength, 0, 0, 1, "", "unitBR", "", 38},
    {"clip", "style", "clip", "s", 62, ValueKind::Enumeration, 0, 0, 1, "none,rectangle,circle,oval", "", "", -1},
    {"clip", "rect_top", "clip", "rt", 63, ValueKind::UnitLength, 0, 0, 1, "", "urt", "", 63},
    {"clip", "rect_right", "clip", "rr", 64, ValueKind::UnitLength, 0, 0, 1, "", "urr", "", 64},
    {"clip", "rect_bottom", "clip", "rb", 65, ValueKind::UnitLength, 0, 0, 1, "", "urb", "", 65},
    {"clip", "rect_left", "clip", "rl", 66, ValueKind::UnitLength, 0, 0, 1, "", "url", "", 66},
    {"clip", "oval_vertex", "clip", "ov", 67, ValueKind::UnitLength, 0, 0, 1, "", "uov", "", 67},
    {"clip", "oval_co_vertex", "clip", "oc", 68, ValueKind::UnitLength, 0, 0, 1, "", "uoc", "", 68},
    {"clip", "circle_radius", "clip", "cc", 69, ValueKind::UnitLength, 0, 0, 1, "", "ucc", "", 69},
    {"crop", "x", "", "bgImgX", 30, ValueKind::UnitLength, 0, 0, 1, "", "bgImgXUnit", "", 30},
    {"crop", "y", "", "bgImgY", 31, ValueKind::UnitLength, 0, 0, 1, "", "bgImgYUnit", "", 31},
    {"crop", "width", "", "bgImgWidth", 32, ValueKind::UnitLength, 0, 0, 1, "", "bgImgWUnit", "", 32},
    {"crop", "height", "", "bgImgHeight", 33, ValueKind::UnitLength, 0, 0, 1, "", "bgImgHUnit", "", 33},
    {"text_format", "font_family", "text", "fontFamily", 51, ValueKind::FreeText, 0, 0, 1, "", "", "", -1},
    {"text_format", "font_size", "text", "fontSize", 25, ValueKind::Integer, 1, 256, 1, "", "", "", 25},
    {"text_format", "bold", "text", "bold", 52, ValueKind::Boolean, 0, 0, 1, "", "", "", -1},
    {"text_format", "italic", "text", "italic", 53, ValueKind::Boolean, 0, 0, 1, "", "", "", -1},
    {"text_format", "underline", "text", "underline", 54, ValueKind::Boolean, 0, 0, 1, "", "", "", -1},
    {"text_format", "strikeout", "text", "strikeout", 55, ValueKind::Boolean, 0, 0, 1, "", "", "", -1},
    {"text_format", "color", "text", "color", 23, ValueKind::Colour, 0, 0, 1, "", "", "", 23},
    {"text_format", "highlight_color", "text", "highlightColor", 24, ValueKind::Colour, 0, 0, 1, "", "", "", 24},
    {"text_format", "word_space", "text", "wordSpace", 27, ValueKind::Integer, -10000, 10000, 1, "", "", "", 27},
    {"text_format", "letter_space", "text", "letterSpace", 26, ValueKind::Integer, -10000, 10000, 1, "", "", "", 26},
    {"text_format", "line_height", "text", "lineHeight", 28, ValueKind::Number, 0, 10000, 100, "", "", "", 28},
    {"text_format", "text_indent", "text", "indent", 29, ValueKind::Integer, -10000, 10000, 1, "", "", "", 29},
    {"text_format", "align", "text", "alignH", 56, ValueKind::Alignment, 0, 0, 1, "", "", "horizontal", -1},
    {"text_format", "vertical_align", "text", "alignV", 57, ValueKind::Alignment, 0, 0, 1, "", "", "vertical", -1},
};
// clang-format on

std::string joined(LabelList labels) {
    // The order of the labels is kept because a label's position is the number stored in the
    // document: in "none,solid,gradient,image", index 2 means gradient. An empty list gives an
    // empty string, matching the blank column of rows that have no labels.
    std::string text;
    for (auto label : labels) {
        if (!text.empty())
            text += ',';
        text += label;
    }
    return text;
}

// The axis is looked at only for Alignment entries. For other kinds the result is empty whatever
// the member holds, so the table can leave that column blank.
std::string_view axis_name(const PropertySpec& spec) {
    if (spec.kind != ValueKind::Alignment)
        return "";
    return spec.axis == Axis::Horizontal ? "horizontal" : "vertical";
}

// Covers one direction, from the table to the catalogue. An entry that exists only in the
// catalogue passes unnoticed here and is caught by the next test.
TEST(PropertyCatalogue, EveryDocumentedRowIsAnsweredAsDocumented) {
    for (const auto& row : documented_rows) {
        SCOPED_TRACE(std::string(row.group) + "." + std::string(row.name));
        const PropertySpec* spec = property_document_key(row.group, row.name);
        // This must be a fatal check because the pointer is dereferenced below. It ends the whole
        // test, so rows after a missing one are not examined in that run; the EXPECT checks that
        // follow let the loop go on.
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->group, row.group);
        EXPECT_EQ(spec->name, row.name);
        EXPECT_EQ(spec->container, row.container);
        EXPECT_EQ(spec->key, row.key);
        EXPECT_EQ(spec->channel_type, row.channel_type);
        EXPECT_EQ(spec->kind, row.kind);
        if (row.kind == ValueKind::Number || row.kind == ValueKind::Integer) {
            EXPECT_EQ(spec->minimum, row.minimum);
            EXPECT_EQ(spec->maximum, row.maximum);
        }
        // Integer rows are left out, so the factor written in their column has no effect on the
        // result.
        if (row.kind == ValueKind::Number) {
            EXPECT_EQ(spec->factor, row.factor);
        }
        EXPECT_EQ(joined(spec->labels), row.labels);
        EXPECT_EQ(spec->unit_key, row.unit_key);
        EXPECT_EQ(axis_name(*spec), row.axis);
        EXPECT_EQ(spec->keyframe_channel, row.keyframe_channel);

        // The same row is found from its document key and its channel.
        EXPECT_EQ(property_at_document_key(row.container, row.key), spec);
        // Type 50 cannot identify a single background row, so those rows are looked up by keyframe
        // channel: 18 finds background.color and 19 finds background.linear_angle. Elsewhere the
        // type is used, which is why translate_x is found by 84 and not by the 6 it shares with
        // translate_y.
        int channel = row.group == "background" ? row.keyframe_channel : row.channel_type;
        // Background rows that are not animated, such as background.fill, have -1 here and no
        // channel to look up.
        if (channel >= 0) {
            EXPECT_EQ(property_of_channel(channel), spec);
        }
    }
}

// The reverse of the previous test. Adding a property to the catalogue fails here until a row for
// it is added to the table. Only the group and name are compared, since the other columns are
// checked above.
TEST(PropertyCatalogue, HoldsNoUndocumentedRow) {
    std::set<std::pair<std::string_view, std::string_view>> documented;
    for (const auto& row : documented_rows)
        documented.emplace(row.group, row.name);
    for (const auto& spec : property_catalogue())
        EXPECT_TRUE(documented.contains({spec.group, spec.name})) << spec.group << "." << spec.name;
}

TEST(PropertyCatalogue, AnswersNothingOutsideTheTable) {
    const std::pair<std::string_view, std::string_view> unknown[] = {
        {"transform", "rotation"},        // ungrouped properties have the empty group
        {"background", "gradient_stops"}, // handled outside the catalogue
        {"text_format", "Bold"},          // names are case-sensitive
        {"", "x"},                        // box members are not catalogue properties
        {"", "volume"},
        {"border", ""},
        {"", ""},
    };
    for (auto [group, name] : unknown)
        EXPECT_EQ(property_document_key(group, name), nullptr) << group << "." << name;

    // Records may keep their transform under "transform2d", as the next test shows, but the lookup
    // by document key knows the container only as "transform". An empty container does not act as
    // a wildcard either.
    EXPECT_EQ(property_at_document_key("transform2d", "rotate"), nullptr);
    EXPECT_EQ(property_at_document_key("", "rotate"), nullptr);
    // Two of these numbers do occur in the table and still find nothing because they are
    // ambiguous: 6 is the keyframe channel of both translate rows and 50 is the type shared by the
    // background rows. The value -1, which marks a missing channel in the table, must not match an
    // entry either.
    for (int type : {-1, 0, 1, 2, 3, 4, 5, 6, 22, 34, 39, 40, 50, 58, 60, 61, 90, 94, 103, 1000})
        EXPECT_EQ(property_of_channel(type), nullptr) << type;
}

// The container is searched under "transform" first and under "transform2d" second. A null
// "transform" counts as absent and lets the second be used, but when both are objects the first
// wins. A "transform2d" that is not an object, or values that are not an object at all, give no
// container.
TEST(PropertyCatalogue, FindsTheTransformContainerItsRecordUses) {
    const PropertySpec& rotation = *property_document_key("", "rotation");
    struct Case {
        std::string_view values;
        std::string_view container; // compact text of the container found, "" for none
    };
    const Case cases[] = {
        {R"({"transform":{"rotate":1}})", R"({"rotate":1})"},
        {R"({"transform2d":{"rotate":2}})", R"({"rotate":2})"},
        {R"({"transform":null,"transform2d":{"rotate":2}})", R"({"rotate":2})"},
        {R"({"transform":{"rotate":1},"transform2d":{"rotate":2}})", R"({"rotate":1})"},
        {R"({"transform2d":5})", ""},
        {R"({})", ""},
        {R"([])", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        // Kept in a named variable because the container found is used through a pointer after the
        // call; a temporary would be gone by then.
        json::Value values = parse(c.values);
        const json::Value* container = find_property_container(values, rotation);
        EXPECT_EQ(container != nullptr ? compact(*container) : "", c.container);
    }

    // Top-level properties live in the record itself.
    json::Value values = parse(R"({"bgImgX":3})");
    // The expected result is the address of the record itself, so for a property with an empty
    // container the caller receives the object it passed in and not a copy.
    EXPECT_EQ(find_property_container(values, *property_document_key("crop", "x")), &values);
}

// Two failures are kept apart. A value that is not written as a plain unsigned integer (missing,
// null, a string, -1, -0, 2.0, 2e0) selects the default index, while a well-formed index with no
// label gives no result. The very long number belongs to the second group: overflow must neither
// wrap round to a valid index nor fall back to "solid".
TEST(EnumerationLabel, ReadsUnsignedIndexesAndFallsBackToTheDefault) {
    struct Case {
        std::string_view object;
        std::optional<std::string_view> label;
    };
    const Case cases[] = {
        {R"({"fillStyle":2})", "gradient"},
        {R"({})", "solid"}, // default index 1
        {R"({"fillStyle":null})", "solid"},
        {R"({"fillStyle":-1})", "solid"},
        {R"({"fillStyle":-0})", "solid"},
        {R"({"fillStyle":2.0})", "solid"},
        {R"({"fillStyle":2e0})", "solid"},
        {R"({"fillStyle":"2"})", "solid"},
        {R"({"fillStyle":7})", std::nullopt},
        {R"({"fillStyle":99999999999999999999999})", std::nullopt},
        {R"(null)", "solid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        EXPECT_EQ(enumeration_label(parse(c.object), "fillStyle", fill_labels, 1), c.label);
    }
    // The default index is range-checked as well: 4 lies past the last fill label, so the result
    // is empty instead of a read beyond the list.
    EXPECT_EQ(enumeration_label(parse("{}"), "fillStyle", fill_labels, 4), std::nullopt);
}

// Numbers with a factor other than 1 are multiplied and come out with a decimal point, so a stored
// scale of 1 becomes 100.0, while rotation keeps 45 as it was. Colours are signed 32-bit integers:
// -16777216 is 0xFF000000, whose full alpha is dropped to give #000000, and -2147483648 is
// 0x80000000, whose partial alpha stays in front as #80000000.
TEST(InterfaceForm, ConvertsStoredValuesByKind) {
    struct Case {
        std::string_view group;
        std::string_view name;
        std::string_view stored;
        std::string_view unit_code; // "" when no unit member is given
        std::string_view interface_value;
    };
    // Unusable input yields a fallback that depends on the kind. A string for opacity gives 0, a
    // string for border.style gives its first label, but index 4 for overflow, one past its four
    // labels, gives null. Alignment codes are read per axis: 4 is "center" horizontally but
    // unknown vertically, where it falls back to "middle", just as 32 falls back to "left"
    // horizontally. Arrow sizes are stored one lower than shown, so 4 becomes 5, and 2.5, not
    // being an integer, gives the smallest size, 1.
    const Case cases[] = {
        {"", "title", R"("Hello")", "", R"("Hello")"},
        {"text_format", "bold", "true", "", "true"},
        {"", "display", "1", "", "1"},
        {"", "tab_index", "-2", "", "-2"},
        {"", "origin_x", "0.5", "", "50.0"},
        {"", "scale_x", "1", "", "100.0"},
        {"", "rotation", "45", "", "45"}, // factor 1 keeps the stored number
        {"", "opacity", R"("x")", "", "0"},
        {"border", "color", "-16777216", "", R"("#000000")"},
        {"shadow", "color", "-2147483648", "", R"("#80000000")"},
        {"", "overflow", "3", "", R"("auto")"},
        {"", "overflow", "4", "", "null"},
        {"border", "style", R"("x")", "", R"("none")"},
        {"text_format", "align", "2", "", R"("right")"},
        {"text_format", "align", "4", "", R"("center")"},
        {"text_format", "align", "8", "", R"("justify")"},
        {"text_format", "align", "1", "", R"("left")"},
        {"text_format", "align", "32", "", R"("left")"},
        {"text_format", "vertical_align", "32", "", R"("top")"},
        {"text_format", "vertical_align", "64", "", R"("bottom")"},
        {"text_format", "vertical_align", "128", "", R"("middle")"},
        {"text_format", "vertical_align", "4", "", R"("middle")"},
        {"text_format", "vertical_align", "null", "", R"("middle")"},
        {"border", "start_arrow_size", "4", "", "5"},
        {"border", "end_arrow_size", "0", "", "1"},
        {"border", "end_arrow_size", "2.5", "", "1"},
        {"corner", "top_left", "0.5", "1", R"({"unit":"percent","value":50.0})"},
        {"corner", "top_left", "8", "0", R"({"unit":"px","value":8})"},
        {"corner", "top_left", "8", "", R"({"unit":"px","value":8})"},
        {"clip", "rect_top", "0.25", "1.0", R"({"unit":"px","value":0.25})"},
        {"crop", "x", "null", "1", R"({"unit":"percent","value":0})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "." + std::string(c.name) + " " +
                     std::string(c.stored));
        const PropertySpec* spec = property_document_key(c.group, c.name);
        ASSERT_NE(spec, nullptr);
        // An empty text is not valid JSON and would make parse report a failure, so it is tested
        // first. The default value made in that case is never passed on.
        json::Value unit = c.unit_code.empty() ? json::Value() : parse(c.unit_code);
        // A null pointer stands for an absent unit member and is read as px. Unit code 1 means
        // percent and scales the length, 0.5 becoming 50.0. The code 1.0 is not accepted as 1, so
        // 0.25 stays 0.25 px. A null length becomes 0 but keeps its unit.
        EXPECT_EQ(
            compact(interface_form(*spec, parse(c.stored), c.unit_code.empty() ? nullptr : &unit)),
            c.interface_value);
    }
}

TEST(InterfaceForm, WritesInterfaceNumbersBackInDocumentForm) {
    // A factor divides, so that percentages come back as the fractions read.
    const PropertySpec& origin_x = *property_document_key("", "origin_x");
    EXPECT_EQ(compact(stored_number(origin_x, parse("50"))), "0.5");
    // Chosen because rounding shows here: 57 / 100 prints as 0.57, whereas 57 * 0.01 in double
    // arithmetic gives 0.5700000000000001. Replacing the division by a multiplication with the
    // reciprocal would break this line.
    EXPECT_EQ(compact(stored_number(origin_x, parse("57"))), "0.57");
    // With factor 1 the number keeps its integer form, so 12 is not rewritten as 12.0.
    EXPECT_EQ(compact(stored_number(*property_document_key("", "rotation"), parse("12"))), "12");

    // Only percentages are divided by 100; pixel lengths are stored unchanged. This reverses the
    // unit handling of interface_form.
    EXPECT_EQ(compact(stored_length(parse("50"), LengthUnit::Percent)), "0.5");
    EXPECT_EQ(compact(stored_length(parse("8"), LengthUnit::Px)), "8");
    EXPECT_EQ(stored_arrow_size(5), 4);

    // Vertically, "center" is accepted as a second spelling of "middle" and both give 128. Reading
    // 128 back yields "middle", so "center" does not survive a round trip. Horizontally the two
    // are not interchangeable: "center" is 4 and "middle" has no code.
    EXPECT_EQ(alignment_code(Axis::Vertical, "center"), 128);
    EXPECT_EQ(alignment_code(Axis::Vertical, "middle"), 128);
    EXPECT_EQ(alignment_code(Axis::Horizontal, "center"), 4);
    EXPECT_EQ(alignment_code(Axis::Horizontal, "justify"), 8);
    EXPECT_EQ(alignment_code(Axis::Horizontal, "middle"), std::nullopt);
    // A name that belongs to the other axis gives no code. Writing does not fall back to a default
    // the way reading does.
    EXPECT_EQ(alignment_code(Axis::Vertical, "left"), std::nullopt);

    // The index is the number stored in the document: none is 0, solid 1, dotted 2 and dashed 3.
    // Matching is case-sensitive.
    EXPECT_EQ(label_index(border_style_labels, "dashed"), 3u);
    EXPECT_EQ(label_index(border_style_labels, "Dashed"), std::nullopt);
}

// Unlike enumeration_label, a type code has no default: a code out of range, a string, 4.0, a
// missing member and a record that is not an object all give an empty result.
TEST(ElementRecord, ReadsTypeCodes) {
    EXPECT_EQ(element_type_of(parse(R"({"type":8})")), ElementType::Scene);
    EXPECT_EQ(element_type_of(parse(R"({"type":3})")), ElementType::HtmlWidget);
    // The name is not always the spelling of the enumerator: this one contains an underscore.
    EXPECT_EQ(element_type_name(ElementType::HtmlWidget), "HTML_Widget");
    EXPECT_EQ(element_type_name(ElementType::Custom), "Custom");
    for (std::string_view record : {R"({"type":13})", R"({"type":-1})", R"({"type":"4"})",
                                    R"({"type":4.0})", R"({})", R"(4)"})
        EXPECT_EQ(element_type_of(parse(record)), std::nullopt) << record;
}

// Override names resolve every catalogue property outside the background.
TEST(PropertyCatalogue, EveryRowOutsideTheBackgroundIsAnOverride) {
    for (const auto& row : documented_rows) {
        // Builds the override name: group and name joined by a dot, as in "border.width", or the
        // bare name when the group is empty, as in "opacity".
        std::string path = row.group.empty() ? std::string(row.name)
                                             : std::string(row.group) + "." + std::string(row.name);
        SCOPED_TRACE(path);
        auto target = override_property_keys(path);
        // Within the background only "background.fill" resolves, and just its presence is checked.
        // The rows skip the comparison below because their target is not expected to match the
        // table columns.
        if (row.group == "background") {
            EXPECT_EQ(target.has_value(), row.name == "fill");
            continue;
        }
        // Fatal because the optional is dereferenced next.
        ASSERT_TRUE(target);
        // The target must carry the row's storage location unchanged, so "crop.x" gives type 30,
        // an empty container, key "bgImgX" and unit member "bgImgXUnit".
        EXPECT_EQ(*target, OverrideTarget(OverrideProperty{row.channel_type, row.container, row.key,
                                                           row.unit_key}));
        // The slot follows the channel type and not the keyframe channel: "translate_x" gives 84,
        // not 6, which keeps it distinct from "translate_y" at 85.
        EXPECT_EQ(override_inherit_slot(*target), row.channel_type);
    }
}

} // namespace
} // namespace kesmo::project
