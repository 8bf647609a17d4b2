/*
 * Checks the writers that turn a property's public form, such as a percentage, a colour text or a
 * style name, into the form kept in an element's values. Each writer gets an element, a layout and
 * a JSON value; it either edits the element in place or returns an error whose message is compared
 * in full. The catalogue tests find properties by group and name, while text, shape adjustments
 * and freeform paths have writers of their own. Further tests cover how a write spreads between
 * layouts, which border settings go together, and how missing background members are filled. Some
 * expected values are looked up in the shared element data.
 */
#include <limits>

#include <gtest/gtest.h>

#include <kesmo/project/model/elements/element_fields.hpp>
#include <kesmo/project/records/element_data.hpp>
#include <kesmo/project/records/value_checks.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// Element type codes passed to the writer. They matter because some properties are taken by
// certain types alone: cap works on a shape and is refused on a div.
constexpr std::int64_t image = 0, div = 5, shape = 9, freeform = 11;

// One layout entry holding a few stored members of each container.
json::Value element_with(std::string_view values) {
    // The empty shell is parsed first and its values object replaced afterwards, so a test spells
    // out nothing but the members it cares about.
    json::Value element = parse(R"({"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}}]})");
    *element.at_pointer("/respProps/0/values") = parse(values);
    return element;
}

// Dereferences without a check, so the element must have at least one respProps entry.
const json::Value& stored_values(const json::Value& element) {
    return *element.at_pointer("/respProps/0/values");
}

// Covers each conversion between the public and the stored form, starting from an element without
// any values. It therefore also shows that the writer creates missing containers such as filter or
// border.
TEST(CatalogueWriter, StoresEachKindInItsDocumentForm) {
    struct Case {
        // An empty group stands for a property at the top level, such as opacity. The pointer is
        // relative to the layout's values, not to the element.
        std::string_view group, name, value;
        std::int64_t type;
        std::string_view pointer, stored;
    };
    // Percentages are stored as fractions, 57 as 0.57. Colours become signed 32-bit ARGB numbers
    // with a missing alpha read as FF, so #FF0000 is 0xFFFF0000 = -65536. Border styles are
    // numbered by their place in none, solid, dotted, dashed, custom, which makes custom 4. The
    // arrow size is stored one lower than given, and image resource 0 is stored as -1. A corner
    // value without a unit counts as pixels.
    const Case cases[] = {
        {"filter", "invert_percent", "50", div, "/filter/i", "0.5"},
        {"filter", "sepia_percent", "57", div, "/filter/sp", "0.57"},
        {"text_format", "vertical_align", R"("center")", div, "/text/alignV", "128"},
        {"text_format", "align", R"("justify")", div, "/text/alignH", "8"},
        {"background", "color", R"("#FF0000")", div, "/background/solidColor", "-65536"},
        {"background", "color", R"("#80000000")", div, "/background/solidColor", "-2147483648"},
        {"background", "color", R"("#ffffffff")", div, "/background/solidColor", "-1"},
        {"background", "color", R"("#FFFFFF")", div, "/background/solidColor", "-1"},
        {"", "class_name", R"("my-class 2")", div, "/className", R"("my-class 2")"},
        {"background", "image_resource_id", "0", div, "/background/imageResourceId", "-1"},
        {"background", "image_resource_id", "7", div, "/background/imageResourceId", "7"},
        {"background", "fill", R"("gradient")", div, "/background/fillStyle", "2"},
        {"corner", "top_left", R"({"value":50,"unit":"percent"})", div, "/corner",
         R"({"tl":0.5,"unitTL":1})"},
        {"corner", "top_left", R"({"value":8})", div, "/corner", R"({"tl":8,"unitTL":0})"},
        {"crop", "x", R"({"value":50,"unit":"percent"})", image, "/bgImgX", "0.5"},
        {"border", "style", R"("solid")", div, "/border/style", "1"},
        {"border", "style", R"("custom")", shape, "/border/style", "4"},
        {"border", "cap", R"("round")", shape, "/border/capType", "1"},
        {"border", "end_arrow_size", "5", freeform, "/arrow/end_arrow_size", "4"},
        {"", "display", "0", div, "/display", "0"},
        {"", "tab_index", "-2", div, "/tabIndex", "-2"},
        {"", "cursor", R"("pointer")", div, "/valueCursor", R"("pointer")"},
        {"text_format", "bold", "true", div, "/text/bold", "true"},
        {"", "scale_x", "150", div, "/transform/scaleX", "1.5"},
        {"", "rotation", "45", div, "/transform/rotate", "45"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "." + std::string(c.name) + " = " +
                     std::string(c.value));
        // A new element per case, so no case can find a container left behind by an earlier one.
        json::Value element = element_with("{}");
        auto written =
            write_catalogue_property(element, {}, c.type, c.group, c.name, parse(c.value));
        ASSERT_TRUE(written) << written.error().message;
        // Null when the writer stored the value under another name, which the check below reports
        // before the text is read.
        const json::Value* stored = stored_values(element).at_pointer(c.pointer);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(text_of(*stored), compact(c.stored));
    }
}

// An element that already has transform2d keeps using it. Without one the same property goes to
// transform, as the rotation case above shows; a second container beside the old one would fail
// the text comparison.
TEST(CatalogueWriter, WritesTransformMembersIntoATransform2dOfOldDocuments) {
    json::Value element = element_with(R"({"transform2d":{"rotate":0}})");
    ASSERT_TRUE(write_catalogue_property(element, {}, div, "", "rotation", parse("90")));
    EXPECT_EQ(text_of(stored_values(element)), R"({"transform2d":{"rotate":90}})");
}

TEST(CatalogueWriter, RefusesValuesWithTheirMessages) {
    // A corner value may be any finite number, so its message spells out the largest double in
    // full.
    const std::string largest = bound_text(std::numeric_limits<double>::max());
    struct Case {
        std::string_view group, name, value;
        std::int64_t type;
        std::string message;
    };
    // The type of the value is checked as well as its range: "1" is not the number 1, and 1 is not
    // true. A known name on the wrong element type gets its own message, as with custom on a div,
    // whereas an unknown style name lists all the names. Lookup needs the exact group and case, so
    // transform.rotation and text_format.Bold are unknown although rotation and bold exist.
    const Case cases[] = {
        {"filter", "invert_percent", "150", div, "Expected a number between 0 and 100"},
        {"", "opacity", R"("1")", div, "Expected a number between 0 and 1"},
        {"text_format", "font_size", "12.5", div, "Expected an integer between 1 and 256"},
        {"", "tab_index", "-3", div, "Expected an integer between -2 and 10000"},
        {"border", "style", R"("double")", div,
         "Expected one of none, solid, dotted, dashed, custom"},
        {"text_format", "align", R"("middle")", div, "Invalid horizontal alignment"},
        {"text_format", "vertical_align", R"("left")", div, "Invalid vertical alignment"},
        {"text_format", "align", "4", div, "Expected a string"},
        {"background", "color", R"("FF0000")", div, "Expected #RRGGBB or #AARRGGBB"},
        {"background", "color", R"("#FF00")", div, "Expected #RRGGBB or #AARRGGBB"},
        {"background", "color", "5", div, "Expected a string"},
        {"", "class_name", R"("a.b")", div, "Invalid CSS class name"},
        {"", "title", "3", div, "Expected a string"},
        {"text_format", "italic", "1", div, "Expected a boolean"},
        {"corner", "top_left", "8", div,
         "Expected a number between -" + largest + " and " + largest},
        {"corner", "top_left", R"({"value":8,"unit":"em"})", div, "Expected one of px, percent"},
        {"border", "cap", R"("round")", div, "This element does not take cap"},
        {"border", "style", R"("custom")", div, "This element does not take style"},
        {"border", "end_arrow", R"("open")", shape, "This element does not take end_arrow"},
        {"border", "start_arrow_size", "10", freeform, "Expected an integer between 1 and 9"},
        {"", "display", "2", div, "Expected an integer between 0 and 1"},
        {"transform", "rotation", "1", div, "Unknown property transform.rotation"},
        {"", "volume", "1", div, "Unknown property volume"},
        {"text_format", "Bold", "true", div, "Unknown property text_format.Bold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "." + std::string(c.name) + " = " +
                     std::string(c.value));
        json::Value element = element_with("{}");
        auto written =
            write_catalogue_property(element, {}, c.type, c.group, c.name, parse(c.value));
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message, c.message);
    }
}

// Writing 0.5 over 0.50000000001 must not touch the stored digits, and "solid" is compared after
// conversion, as code 1.
TEST(CatalogueWriter, LeavesTheTextOfAnEqualStoredValue) {
    json::Value element = element_with(R"({"opacity":0.50000000001,"border":{"style":1}})");
    ASSERT_TRUE(write_catalogue_property(element, {}, div, "", "opacity", parse("0.5")));
    ASSERT_TRUE(write_catalogue_property(element, {}, div, "border", "style", parse(R"("solid")")));
    // The members appear in another order than in the element above; text_of does not keep the
    // order of the input.
    EXPECT_EQ(text_of(stored_values(element)), R"({"border":{"style":1},"opacity":0.50000000001})");
}

// A base write reaches every layout that still follows the base, while a write in another layout
// stays there and marks the property as that layout's own.
TEST(CatalogueWriter, FollowsTheLayoutRuleOfThePropertySlot) {
    constexpr std::string_view two_layouts = R"({"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"text":{"html":"a"},"border":{"width":1}}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"text":{"html":"a"},"border":{"width":1},
                                                "inherit":[]}}]})";
    json::Value base = parse(two_layouts);
    // Layout (1, 0) lists nothing in inherit, so both base writes must show up there too, with
    // inherit left empty.
    ASSERT_TRUE(write_text_html(base, {}, "<p>b</p>"));
    ASSERT_TRUE(write_catalogue_property(base, {}, div, "border", "width", parse("3")));
    EXPECT_EQ(text_of(base), compact(R"({"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"text":{"html":"<p>b</p>"},"border":{"width":3}}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"text":{"html":"<p>b</p>"},"border":{"width":3},
                                                "inherit":[]}}]})"));

    json::Value other = parse(two_layouts);
    ASSERT_TRUE(write_text_html(other, {1, 0}, "<p>b</p>"));
    // Writing the same text twice must not enter slot 61 twice in inherit.
    ASSERT_TRUE(write_text_html(other, {1, 0}, "<p>b</p>"));
    // Width 1 is already stored, so nothing changes and no slot is added for the border.
    ASSERT_TRUE(write_catalogue_property(other, {1, 0}, div, "border", "width", parse("1")));
    EXPECT_EQ(text_of(other), compact(R"({"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"text":{"html":"a"},"border":{"width":1}}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"text":{"html":"<p>b</p>"},"border":{"width":1},
                                                "inherit":[61]}}]})"));
}

// Stops are split into two arrays that belong together by index: entry i of gradientStopColors
// goes with entry i of gradientStopFactors. Offsets are percentages on input and fractions when
// stored, so 57 becomes 0.57.
TEST(GradientStops, StoreFactorsAndColoursInStopOrder) {
    json::Value element = element_with(R"({"background":{"fillStyle":2}})");
    ASSERT_TRUE(write_catalogue_property(element, {}, div, "background", "gradient_stops",
                                         parse(R"([{"offset":0,"color":"#ff0000"},
                                                   {"offset":57,"color":"#80000000"},
                                                   {"offset":100,"color":"#FFFFFF"}])")));
    EXPECT_EQ(text_of(stored_values(element)), compact(R"({"background":{"fillStyle":2,
                 "gradientStopColors":[-65536,-2147483648,-1],
                 "gradientStopFactors":[0.0,0.57,1.0]}})"));

    struct Case {
        std::string_view stops, message;
    };
    // At least two stops are needed, and a value that is no array gets the same message. A stop
    // without an offset fails the range check instead of defaulting to 0.
    const Case cases[] = {
        {R"([{"offset":0,"color":"#ff0000"}])", "Expected gradient stops"},
        {R"({"offset":0})", "Expected gradient stops"},
        {R"([{"offset":0,"color":"#ff0000"},{"offset":120,"color":"#ff0000"}])",
         "Expected a number between 0 and 100"},
        {R"([{"color":"#ff0000"},{"offset":1,"color":"#ff0000"}])",
         "Expected a number between 0 and 100"},
        {R"([{"offset":0,"color":"red"},{"offset":1,"color":"#ff0000"}])",
         "Expected #RRGGBB or #AARRGGBB"},
    };
    for (const Case& c : cases) {
        auto written = write_catalogue_property(element, {}, div, "background", "gradient_stops",
                                                parse(c.stops));
        ASSERT_FALSE(written) << c.stops;
        EXPECT_EQ(written.error().message, c.message) << c.stops;
    }
}

// The check reads two things: values is the border as it stands with the change applied, and
// change tells which properties were given and so which rules apply.
TEST(BorderLine, ChecksDrawModeStyleDashesAndLineEnds) {
    struct Case {
        std::string_view name, values, change;
        std::int64_t type;
        std::string_view message; // empty when the border passes
    };
    // line_length needs drawingMode 1 and dash_offset needs drawingMode 2, so giving both fails in
    // either mode, and a missing mode satisfies neither. Mode 1 needs a visible style; mode 2
    // accepts dotted but not solid. A dash array needs style 4 and numbers separated by spaces.
    // Line ends need a visible style and a width above 0, and this is checked for freeforms but
    // not for shapes.
    const Case cases[] = {
        {"dash offset in partial mode", R"({"border":{"style":1,"drawingMode":1}})",
         R"({"dash_offset":3})", shape, "The property requires the corresponding line draw mode"},
        {"dash offset in dash mode", R"({"border":{"style":2,"drawingMode":2}})",
         R"({"dash_offset":3})", shape, ""},
        {"dash offset with a line length", R"({"border":{"style":2,"drawingMode":2}})",
         R"({"dash_offset":3,"line_length":4})", shape,
         "The property requires the corresponding line draw mode"},
        {"line length in partial mode", R"({"border":{"style":1,"drawingMode":1}})",
         R"({"line_length":40})", shape, ""},
        {"line length without a stored mode", R"({"border":{"style":1}})", R"({"line_length":40})",
         shape, "The property requires the corresponding line draw mode"},
        {"dash array of lengths", R"({"border":{"style":4,"dashArray":"4 2"}})",
         R"({"dash_array":"4 2"})", shape, ""},
        {"dash array that is no lengths", R"({"border":{"style":4,"dashArray":"dash"}})",
         R"({"dash_array":"dash"})", shape, "A custom line needs a dash array of lengths"},
        {"dash array with a comma", R"({"border":{"style":4,"dashArray":"4, 2"}})",
         R"({"dash_array":"4, 2"})", shape, "A custom line needs a dash array of lengths"},
        {"dash array of another style", R"({"border":{"style":1,"dashArray":"4 2"}})",
         R"({"dash_array":"4 2"})", shape, "A dash array requires a custom line style"},
        {"partial line without a style", R"({"border":{"style":0,"drawingMode":1}})",
         R"({"style":"none"})", shape, "The draw mode needs a compatible visible line style"},
        {"dash mode of a solid line", R"({"border":{"style":1,"drawingMode":2}})",
         R"({"style":"solid"})", shape, "The draw mode needs a compatible visible line style"},
        {"line end without a line", R"({"border":{"style":0},"arrow":{"end_arrow_type":2}})",
         R"({"end_arrow":"arrow"})", freeform, "Arrows require a visible line"},
        {"line end of a zero-width line",
         R"({"border":{"style":1,"width":0},"arrow":{"start_arrow_type":1}})",
         R"({"start_arrow_size":3})", freeform, "Arrows require a visible line"},
        {"line end of a visible line",
         R"({"border":{"style":1,"width":2},"arrow":{"end_arrow_type":2}})",
         R"({"end_arrow":"arrow"})", freeform, ""},
        {"line ends are not checked on shapes",
         R"({"border":{"style":0},"arrow":{"end_arrow_type":2}})", R"({"end_arrow":"arrow"})",
         shape, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto checked = check_border_line(parse(c.values), parse(c.change), c.type);
        if (c.message.empty()) {
            // The streamed message is evaluated only when the expectation fails, so error() is not
            // called on a success.
            EXPECT_TRUE(checked) << checked.error().message;
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().message, c.message);
        }
    }
}

// Dash mode (2) falls back to the full line (0). Partial mode (1) must survive, since the reset is
// meant for dashes alone.
TEST(BorderLine, ADashModeBecomesAFullLine) {
    json::Value element = element_with(R"({"border":{"drawingMode":2}})");
    ASSERT_TRUE(reset_dash_line_mode(element, {}));
    EXPECT_EQ(text_of(stored_values(element)), R"({"border":{"drawingMode":0}})");
    json::Value partial = element_with(R"({"border":{"drawingMode":1}})");
    ASSERT_TRUE(reset_dash_line_mode(partial, {}));
    EXPECT_EQ(text_of(stored_values(partial)), R"({"border":{"drawingMode":1}})");
}

// Defaults are merged in below what is stored: solidColor stays 5 and the other members are added.
// A layout without a background object does not gain one.
TEST(BackgroundDefaults, FillOnlyTheMissingMembersOfObjectBackgrounds) {
    json::Value element = parse(R"({"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"background":{"solidColor":5}}},
        {"hLayoutId":1,"vLayoutId":0,"values":{}}]})");
    fill_background_defaults(element);
    // The expected object starts from the default background in the element data, so the test
    // follows that data when a default is added or changed.
    json::Value expected = *element_data().at_pointer("/0/respProps/0/values/background");
    expected.as_object().set("solidColor", json::Value::integer(5));
    EXPECT_EQ(*element.at_pointer("/respProps/0/values/background"), expected);
    EXPECT_EQ(text_of(*element.at_pointer("/respProps/1/values")), "{}");
}

// Adjustment bounds per library shape: each bound passes at both ends and
// fails just outside.
TEST(ShapeAdjustments, AreCheckedAgainstTheBoundsOfTheirLibraryShape) {
    // Used as the upper bound of adjustments that have no practical limit, and recognised below
    // when an outside value is chosen.
    const double most = std::numeric_limits<double>::max();
    struct Row {
        std::string_view shape;
        // One low and high pair per adjustment, in the order in which the adjustments are stored.
        std::vector<std::pair<double, double>> bounds;
    };
    const std::vector<Row> rows = {
        {"moon", {{0, 0.875}}},
        {"wave", {{0, 0.4}, {-0.16, 0.16}}},
        {"pentagon", {{0, most}}},
        {"up_arrow", {{0, most}, {0, 1}}},
        {"down_arrow", {{0, most}, {0, 1}}},
        {"left_arrow", {{0, most}, {0, 1}}},
        {"right_arrow", {{0, most}, {0, 1}}},
        {"left_right_arrow", {{0, 1}, {0, 1}}},
        {"up_down_arrow", {{0, 1}, {0, 1}}},
        {"notched_right_arrow", {{0, 1}, {0, 1}}},
        {"up_arrow_callout", {{0, 0.5}, {0, 0.5}, {0, 1}, {0, 1}}},
        {"down_arrow_callout", {{0, 0.5}, {0, 0.5}, {0, 1}, {0, 1}}},
        {"left_arrow_callout", {{0, 1}, {0, 0.5}, {0, 1}, {0, 0.5}}},
        {"right_arrow_callout", {{0, 1}, {0, 0.5}, {0, 1}, {0, 0.5}}},
        {"cross", {{0, 1}}},
        {"plaque", {{0, 1}}},
        {"chevron", {{0, 1}}},
        {"trapezoid", {{0, 1}}},
        {"rounded_rect", {{0, 1}}},
        {"triangle", {{0, 1}}},
        {"4_point_star", {{0, 1}}},
        {"5_point_star", {{0, 1}}},
        {"6_point_star", {{0, 1}}},
        {"8_point_star", {{0, 1}}},
        {"12_point_star", {{0, 1}}},
        {"24_point_star", {{0, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shape);
        // The numeric type is looked up by shape name, so a name missing from the library fails
        // the check below instead of silently testing a shape without bounds.
        const json::Value* type =
            element_data().at_pointer("/shapes/" + std::string(row.shape) + "/autoshapeType");
        ASSERT_NE(type, nullptr);
        const std::size_t count = row.bounds.size();
        json::Value element = element_with("{}");
        json::Value& values = *element.at_pointer("/respProps/0/values");
        values.as_object().set("autoshapeType", *type);
        // The writer compares the new count with the stored one, so the element needs as many
        // adjustments as the row has bounds. Zero lies within each pair of the table, which means
        // the other entries can never cause a refusal while one is being tested.
        values.as_object().set("adjustments", json::Array(count, json::Value::integer(0)));
        for (std::size_t i = 0; i < count; ++i) {
            const auto [low, high] = row.bounds[i];
            // Both limits are inclusive, so the bounds themselves have to be accepted.
            for (double inside : {low, high}) {
                json::Array adjustments(count, json::Value::integer(0));
                adjustments[i] = json::Value::from_double(inside);
                auto written = write_shape_adjustments(element, {}, adjustments);
                EXPECT_TRUE(written) << i << " at " << inside;
            }
            // Nothing finite lies above the largest double, and adding 0.01 to it would not change
            // it, so those rows step below 0 instead. The others go just past the top: 0.875
            // becomes 0.885.
            const double outside = high == most ? -0.5 : high + 0.01;
            json::Array adjustments(count, json::Value::integer(0));
            adjustments[i] = json::Value::from_double(outside);
            auto refused = write_shape_adjustments(element, {}, adjustments);
            ASSERT_FALSE(refused) << i << " at " << outside;
            // The message must carry the bounds of adjustment i; reading another entry's pair
            // would show up here for shapes with differing bounds.
            EXPECT_EQ(refused.error().message,
                      "Expected a number between " + bound_text(low) + " and " + bound_text(high));
        }
    }
}

TEST(ShapeAdjustments, MatchTheStoredCountAndAreStored) {
    // Type 57 is the moon with its single bound of 0 to 0.875, so 0.9 is refused and 0.5 is
    // stored.
    json::Value element = element_with(R"({"autoshapeType":57,"adjustments":[0.3]})");
    auto moon = write_shape_adjustments(element, {}, parse("[0.9]"));
    ASSERT_FALSE(moon);
    EXPECT_EQ(moon.error().message, "Expected a number between 0 and 0.875");
    ASSERT_TRUE(write_shape_adjustments(element, {}, parse("[0.5]")));
    EXPECT_EQ(text_of(*stored_values(element).find("adjustments")), "[0.5]");

    // Three adjustments are stored. Two numbers, a string among the numbers and a bare number all
    // fail the form check with the same message, which is not the one used for a value out of
    // bounds.
    json::Value three = element_with(R"({"autoshapeType":28,"adjustments":[0.4,0.3,0.75]})");
    for (std::string_view value : {"[0.1,0.2]", R"([0.1,0.2,"0.3"])", "0.1"}) {
        auto refused = write_shape_adjustments(three, {}, parse(value));
        ASSERT_FALSE(refused) << value;
        EXPECT_EQ(refused.error().message, "Invalid shape adjustments");
    }
    // A shape outside the library, or without bounds, takes any numbers.
    json::Value unbounded = element_with(R"({"autoshapeType":11,"adjustments":[1]})");
    EXPECT_TRUE(write_shape_adjustments(unbounded, {}, parse("[-7]")));
    json::Value unknown = element_with(R"({"autoshapeType":999,"adjustments":[1]})");
    EXPECT_TRUE(write_shape_adjustments(unknown, {}, parse("[9]")));
}

// Covers what the writer fills in for a path given in short form, and which values it takes as
// they are.
TEST(FreeformPath, DefaultsHandlesFlagsAndSize) {
    json::Value element = element_with(R"({"path":{"w":256,"h":128}})");
    // The first point starts the path unless told otherwise, and later points do not. Missing
    // handles fall on the point itself: the second point gives x1 = 5, so x2 becomes 10 and both y
    // handles become 20. The size comes from the element's own box, 256 x 128.
    ASSERT_TRUE(write_freeform_path(element, {}, parse(R"({"points":[
        {"x":0,"y":1},{"x":10,"y":20,"x1":5,"closepath":true}]})")));
    EXPECT_EQ(text_of(*stored_values(element).find("bzpath")), compact(R"({
        "pathH":128,"pathW":256,"points":[
        {"closepath":false,"startpoint":true,"x":0,"x1":0,"x2":0,"y":1,"y1":1,"y2":1},
        {"closepath":true,"startpoint":false,"x":10,"x1":5,"x2":10,"y":20,"y1":20,"y2":20}]})"));

    // A size given with the path wins over the box, and an explicit startpoint on a later point is
    // kept, which allows a path of several parts.
    ASSERT_TRUE(write_freeform_path(element, {}, parse(R"({"points":[{"x":0,"y":0},
        {"x":1,"y":1,"startpoint":true}],"path_width":3,"path_height":4})")));
    EXPECT_EQ(text_of(*stored_values(element).at_pointer("/bzpath/pathW")), "3");
    EXPECT_EQ(text_of(*stored_values(element).at_pointer("/bzpath/points/1/startpoint")), "true");

    const std::string largest = bound_text(std::numeric_limits<double>::max());
    struct Case {
        std::string_view path;
        std::string message;
    };
    // The points must sit in an object under points, so a bare array counts as having none. Both
    // coordinates are required and get no default, unlike the handles, and the flags must be real
    // booleans.
    const Case cases[] = {
        {R"({"points":[{"x":0,"y":0}]})", "A path needs at least two points"},
        {R"([{"x":0,"y":0},{"x":0,"y":0}])", "A path needs at least two points"},
        {R"({"points":[{"x":0},{"x":0,"y":0}]})",
         "Expected a number between -" + largest + " and " + largest},
        {R"({"points":[{"x":0,"y":0,"startpoint":1},{"x":0,"y":0}]})", "Expected a boolean"},
        {R"({"points":[{"x":0,"y":0},{"x":0,"y":0}],"path_width":-1})",
         "Expected a number between 0 and " + largest},
    };
    for (const Case& c : cases) {
        auto refused = write_freeform_path(element, {}, parse(c.path));
        ASSERT_FALSE(refused) << c.path;
        EXPECT_EQ(refused.error().message, c.message) << c.path;
    }
}

// Bounds end up in messages, so they are written without an exponent or needless zeros: 1e-7
// becomes 0.0000001 and 100 stays 100.
TEST(ValueChecks, WriteBoundsInPlainDecimals) {
    EXPECT_EQ(bound_text(0), "0");
    EXPECT_EQ(bound_text(100), "100");
    EXPECT_EQ(bound_text(0.875), "0.875");
    EXPECT_EQ(bound_text(-0.16), "-0.16");
    EXPECT_EQ(bound_text(-36000), "-36000");
    EXPECT_EQ(bound_text(1e-7), "0.0000001");
    const std::string largest = bound_text(std::numeric_limits<double>::max());
    EXPECT_EQ(largest.size(), 309u);
    EXPECT_EQ(largest.substr(0, 17), "17976931348623157");
    // The last six of the 309 digits. Together with the leading ones they show that the number is
    // written out exactly, not rounded to 17 digits and padded with zeros.
    EXPECT_EQ(largest.substr(303), "858368");
}

} // namespace
} // namespace kesmo::project
