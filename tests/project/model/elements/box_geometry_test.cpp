/*
 * Checks how a box's position, size and pin are rewritten in an element's stored values, along
 * with the outer size and offset arithmetic beneath that. The geometry and pin tests describe a
 * write as a small struct, which write_member or write_pin turns into a change object together
 * with a snapshot of the values, a parent size and the requested JSON. The writer then edits one
 * layout's values, and the result comes back as JSON or as an error. Most results are compared as
 * text, because 2 and 2.0 are equal numbers but different stored forms. The last tests call the
 * arithmetic, snapshot and comparison helpers directly.
 */
#include <limits>

#include <gtest/gtest.h>

#include <kesmo/project/model/elements/box_geometry.hpp>
#include <kesmo/project/records/value_checks.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// Unit codes as they are stored in unitX, unitY, unitW and unitH. Units lists the requested codes
// in the order x, y, width, height, so its index is also the member number given to
// set_box_member.
constexpr std::int64_t px = 0, percent = 1, automatic = 2;
using Units = std::array<std::optional<std::int64_t>, 4>;
// Marks a member whose unit the change does not mention; its stored unit stays in force.
constexpr std::nullopt_t keep = std::nullopt;

// One layout written with the geometry writer, as the property writing does.
struct BoxWrite {
    std::string_view values;
    std::string_view change = "{}";
    Units units{};
    // The default gives percentages easy numbers: x = 100 becomes 100 / 400 = 0.25, and half the
    // height is 150.
    PixelSize parent{400, 300};
};

// Writes one member (0 x, 1 y, 2 width, 3 height) of the base layout and returns the edited
// values, or the writer's error. A change that names several members still writes just the
// requested one.
Result<json::Value> write_member(int member, const BoxWrite& write) {
    json::Value values = parse(write.values);
    // Taken before the write, so the writer can read the box as it was while values is being
    // edited.
    const LayoutValues snapshot{{LayoutPair{}, values}};
    const LayoutValues no_playhead;
    const ContainerSizes parents{{LayoutPair{}, write.parent}};
    const json::Value change = parse(write.change);
    // The last two arguments carry a derived member and its value per layout. They stay empty
    // here; StoresADerivedValueOfTheSizeCoupling fills them.
    BoxChange box{snapshot, no_playhead, parents, change, write.units, std::nullopt, {}};
    KESMO_TRY(set_box_member(member, box, values, LayoutPair{}));
    return values;
}

// Width over height is 200 / 100, so an automatic width for this box must come out as the factor
// 2.0.
constexpr std::string_view box_200_by_100 =
    R"({"path":{"l":100,"t":10,"w":200,"h":100,"unitX":0,"unitY":0,"unitW":0,"unitH":0}})";

// A unit change without a new value must leave the box where it was. An automatic side stores a
// factor of the other side: 200 / 100 gives w = 2.0, and back in pixels 1.5 x 40 gives 60.0.
TEST(BoxGeometry, ConvertsUnitsSoTheElementKeepsItsPlaceAndSize) {
    struct Case {
        std::string_view name;
        int member;
        BoxWrite write;
        std::string_view expected_path;
    };
    // Converted results are expected with a decimal point (150.0), while a plain given number
    // keeps its form (-1). An automatic side may come with a size if it matches the one that
    // follows from the other side: 200.0000001 passes for 200, and 60 passes for 1.5 x 40 without
    // touching the stored factor.
    const Case cases[] = {
        {"automatic width takes the aspect ratio",
         2,
         {box_200_by_100, "{}", Units{keep, keep, automatic, keep}},
         R"({"l":100,"t":10,"w":2.0,"h":100,"unitX":0,"unitY":0,"unitW":2,"unitH":0})"},
        {"an automatic width given its present size",
         2,
         {box_200_by_100, R"({"width":200.0000001})", Units{keep, keep, automatic, keep}},
         R"({"l":100,"t":10,"w":2.0,"h":100,"unitX":0,"unitY":0,"unitW":2,"unitH":0})"},
        {"x to percent of a 400 pixel parent",
         0,
         {box_200_by_100, "{}", Units{percent, keep, keep, keep}},
         R"({"l":0.25,"t":10,"w":200,"h":100,"unitX":1,"unitY":0,"unitW":0,"unitH":0})"},
        {"x given in percent",
         0,
         {box_200_by_100, R"({"x":50})", Units{percent, keep, keep, keep}},
         R"({"l":0.5,"t":10,"w":200,"h":100,"unitX":1,"unitY":0,"unitW":0,"unitH":0})"},
        {"negative x",
         0,
         {box_200_by_100, R"({"x":-1})"},
         R"({"l":-1,"t":10,"w":200,"h":100,"unitX":0,"unitY":0,"unitW":0,"unitH":0})"},
        {"percent height back to pixels",
         3,
         {R"({"path":{"h":0.5,"unitH":1}})", "{}", Units{keep, keep, keep, px}, {400, 300}},
         R"({"h":150.0,"unitH":0})"},
        {"an automatic width back to pixels",
         2,
         {R"({"path":{"w":1.5,"h":40,"unitW":2}})", "{}", Units{keep, keep, px, keep}},
         R"({"w":60.0,"h":40,"unitW":0})"},
        {"a member with nothing to change is left alone",
         1,
         {box_200_by_100, R"({"x":5})"},
         R"({"l":100,"t":10,"w":200,"h":100,"unitX":0,"unitY":0,"unitW":0,"unitH":0})"},
        {"an already automatic width keeps its factor",
         2,
         {R"({"path":{"w":1.5,"h":40,"unitW":2}})", R"({"width":60})",
          Units{keep, keep, automatic, keep}},
         R"({"w":1.5,"h":40,"unitW":2})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto values = write_member(c.member, c.write);
        // ASSERT leaves the test at once, which keeps the dereference below from running on an
        // error result.
        ASSERT_TRUE(values) << values.error().message;
        EXPECT_EQ(text_of(*values->find("path")), compact(c.expected_path));
    }
}

// Refusals are compared by their full message, so a case cannot pass because a different check
// stopped the write first.
TEST(BoxGeometry, RefusesValuesThatDoNotFit) {
    const std::string largest = bound_text(std::numeric_limits<double>::max());
    struct Case {
        std::string_view name;
        int member;
        BoxWrite write;
        std::string message;
    };
    // Positions may be negative and sizes may not, hence the two number ranges. 1e308 x 10 exceeds
    // the largest double, about 1.8e308, so that conversion fails the range check. The rule
    // against two automatic sides also looks at the stored unit: in the last case the change names
    // the height alone and unitW is already 2.
    const Case cases[] = {
        {"an automatic width given another size",
         2,
         {box_200_by_100, R"({"width":150})", Units{keep, keep, automatic, keep}},
         "An automatic size follows the other side"},
        {"percent in a parent without width",
         0,
         {box_200_by_100, "{}", Units{percent, keep, keep, keep}, {0, 300}},
         "The parent has no dimension for this percentage"},
        {"negative width",
         2,
         {box_200_by_100, R"({"width":-1})"},
         "Expected a number between 0 and " + largest},
        {"x that is no number",
         0,
         {box_200_by_100, R"({"x":"5"})"},
         "Expected a number between -" + largest + " and " + largest},
        {"both sides automatic",
         2,
         {box_200_by_100, R"({"width":200,"height":100})", Units{keep, keep, automatic, automatic}},
         "Width and height cannot both be automatic"},
        {"a pixel size too large for a number",
         2,
         {R"({"path":{"w":1e308,"h":10,"unitW":2}})", "{}", Units{keep, keep, px, keep}},
         "Expected a number between 0 and " + largest},
        {"the other side automatic already",
         3,
         {R"({"path":{"w":2,"h":100,"unitW":2}})", "{}", Units{keep, keep, keep, automatic}},
         "Width and height cannot both be automatic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto values = write_member(c.member, c.write);
        ASSERT_FALSE(values);
        EXPECT_EQ(values.error().message, c.message);
    }
    // The expected messages above are built with bound_text too, so a wrong text would match
    // itself. Length and leading digits are therefore pinned separately.
    EXPECT_EQ(largest.size(), 309u);
    EXPECT_EQ(largest.substr(0, 17), "17976931348623157");
}

// A difference of 1e-11 counts as equal and leaves the stored digits alone; 1e-9 is a real change
// and stores the given 200. This is stricter than the comparison for a given automatic width,
// which accepts a difference of 1e-7.
TEST(BoxGeometry, KeepsTheStoredTextOfAnEqualNumber) {
    auto values = write_member(2, {R"({"path":{"w":200.00000000001}})", R"({"width":200})"});
    ASSERT_TRUE(values);
    EXPECT_EQ(text_of(*values), R"({"path":{"w":200.00000000001}})");
    auto changed = write_member(2, {R"({"path":{"w":200.000000001}})", R"({"width":200})"});
    ASSERT_TRUE(changed);
    EXPECT_EQ(text_of(*changed), R"({"path":{"w":200}})");
}

// A height that really changes removes text.minHeight. Repeating the stored height of 100, or
// changing the width, must leave it in place.
TEST(BoxGeometry, ANewHeightDropsTheMinimumTextHeight) {
    constexpr std::string_view values = R"({"path":{"w":200,"h":100},"text":{"minHeight":40}})";
    auto height = write_member(3, {values, R"({"height":120})"});
    ASSERT_TRUE(height);
    EXPECT_EQ(height->find("text")->find("minHeight"), nullptr);
    auto same_height = write_member(3, {values, R"({"height":100})"});
    ASSERT_TRUE(same_height);
    EXPECT_NE(same_height->find("text")->find("minHeight"), nullptr);
    auto width = write_member(2, {values, R"({"width":120})"});
    ASSERT_TRUE(width);
    EXPECT_NE(width->find("text")->find("minHeight"), nullptr);
}

// The change names a width alone; the height comes from the derived values. Keeping the 2 to 1
// ratio at width 300 gives 300 / 2 = 150, stored as a double.
TEST(BoxGeometry, StoresADerivedValueOfTheSizeCoupling) {
    json::Value values = parse(box_200_by_100);
    const LayoutValues snapshot{{LayoutPair{}, values}};
    const LayoutValues no_playhead;
    // Empty is enough because a pixel value needs no parent size.
    const ContainerSizes parents;
    const json::Value change = parse(R"({"width":300})");
    // Member 3 is the derived one, with 150 as its value for the base layout.
    BoxChange box{snapshot, no_playhead, parents, change, {}, 3, {{LayoutPair{}, 150}}};
    ASSERT_TRUE(set_box_member(3, box, values, LayoutPair{}));
    EXPECT_EQ(text_of(*values.at_pointer("/path/h")), "150.0");
}

// The pin writer on one element with a base layout and layout (1, 0).
struct PinWrite {
    std::string_view element;
    std::int64_t pin;
    std::string_view change = "{}";
    // The layout being edited and the layout whose values are written. They differ when a base
    // edit is carried into a layout that follows the base.
    LayoutPair current{};
    LayoutPair layout{};
};

Result<json::Value> write_pin(const PinWrite& write) {
    json::Value element = parse(write.element);
    const LayoutValues snapshot = layout_values_snapshot(element);
    const LayoutValues no_playhead;
    // Holds the base layout alone. The percent cases for layout (1, 0) still resolve against 400 x
    // 300, so a layout without its own entry uses the base size.
    const ContainerSizes parents{{LayoutPair{}, {400, 300}}};
    const json::Value change = parse(write.change);
    PinChange pin{write.pin, snapshot, no_playhead, parents, change, write.current};
    // Throws if the element has no such layout, so a case may name just the layouts present in its
    // element.
    json::Value values = snapshot.at(write.layout);
    KESMO_TRY(set_pin(pin, values, write.layout));
    return values;
}

// The base layout has a visible 3 pixel border, so its outer box is 106 x 56. Layout (1, 0) has no
// border and sits at 0.25 x 400 = 100 pixels; its empty inherit list means it still follows the
// base.
constexpr std::string_view bordered_box = R"({"respProps":[
    {"hLayoutId":0,"vLayoutId":0,"values":{"border":{"style":1,"width":3},
     "path":{"l":50,"t":20,"w":100,"h":50,"coordinateType":0}}},
    {"hLayoutId":1,"vLayoutId":0,"values":{"border":{"style":0},"inherit":[],
     "path":{"l":0.25,"t":20,"w":100,"h":50,"unitX":1,"coordinateType":0}}}]})";

// Pins count clockwise from 0 at the top left. Pins 1 and 2 measure l from the right edge, pins 2
// and 3 measure t from the bottom, and coordinateType takes the pin itself.
TEST(PinWriter, MeasuresTheMovedEdgesFromTheNewCorner) {
    struct Case {
        std::string_view name;
        PinWrite write;
        std::string_view expected;
    };
    // In layout (1, 0) there is no border to add, so its bottom distance is 300 - 20 - 50 = 230.
    // An edge moved there is also entered in inherit, 0 for l and 2 for t, which makes it the
    // layout's own value.
    const Case cases[] = {
        // 400 - 50 - (100 + 2 x 3)
        {"top_right with a border",
         {bordered_box, 1},
         R"({"border":{"style":1,"width":3},
             "path":{"l":244.0,"t":20,"w":100,"h":50,"coordinateType":1}})"},
        // 300 - 20 - (50 + 6) and 400 - 50 - 106
        {"bottom_right moves both edges",
         {bordered_box, 2},
         R"({"border":{"style":1,"width":3},
             "path":{"l":244.0,"t":224.0,"w":100,"h":50,"coordinateType":2}})"},
        {"bottom_left keeps the left edge",
         {bordered_box, 3},
         R"({"border":{"style":1,"width":3},
             "path":{"l":50,"t":224.0,"w":100,"h":50,"coordinateType":3}})"},
        {"a position the change gives is left to the geometry writer",
         {bordered_box, 1, R"({"x":10})"},
         R"({"border":{"style":1,"width":3},
             "path":{"l":50,"t":20,"w":100,"h":50,"coordinateType":1}})"},
        // (400 - 100 - 100) / 400, listed in the current layout's inherit
        {"a percent position in the current layout",
         {bordered_box, 1, "{}", {1, 0}, {1, 0}},
         R"({"border":{"style":0},"inherit":[0],
             "path":{"l":0.5,"t":20,"w":100,"h":50,"unitX":1,"coordinateType":1}})"},
        {"both edges in the current layout are listed",
         {bordered_box, 2, "{}", {1, 0}, {1, 0}},
         R"({"border":{"style":0},"inherit":[0,2],
             "path":{"l":0.5,"t":230.0,"w":100,"h":50,"unitX":1,"coordinateType":2}})"},
        // The base write of x reaches (1, 0), which follows the base for x.
        {"a layout that follows the base for a given x keeps it",
         {bordered_box, 1, R"({"x":10})", {0, 0}, {1, 0}},
         R"({"border":{"style":0},"inherit":[],
             "path":{"l":0.25,"t":20,"w":100,"h":50,"unitX":1,"coordinateType":1}})"},
        {"the present pin writes nothing",
         {bordered_box, 0},
         R"({"border":{"style":1,"width":3},
             "path":{"l":50,"t":20,"w":100,"h":50,"coordinateType":0}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto values = write_pin(c.write);
        ASSERT_TRUE(values) << values.error().message;
        EXPECT_EQ(text_of(*values), compact(c.expected));
    }
}

// Storing the new distance as a fraction would divide by the parent's width, which is 0 here, so
// the writer must refuse.
TEST(PinWriter, NeedsAParentWidthForAPercentPosition) {
    json::Value element = parse(R"({"path":{"l":0.5,"w":10,"unitX":1}})");
    const LayoutValues snapshot = layout_values_snapshot(element);
    const LayoutValues no_playhead;
    const ContainerSizes parents{{LayoutPair{}, {0, 300}}};
    const json::Value change = parse("{}");
    // The record has no respProps, so it serves as its own values and is passed in directly.
    auto pinned = set_pin({1, snapshot, no_playhead, parents, change, {}}, element, {});
    ASSERT_FALSE(pinned);
    EXPECT_EQ(pinned.error().message, "The parent has no dimension for this percentage");
}

// Each side adds the border width, so 100 grows to 100 + 2 x 3 = 106. Style 0 and a style stored
// as a string add nothing. The width stored as the string "3" counts as 1 pixel, giving 102.
TEST(BoxArithmetic, OuterSizeAndOffsetCountTheBorderOfVisibleStylesOnly) {
    struct Case {
        std::string_view values;
        PixelSize outer;
    };
    const Case cases[] = {
        {R"({"border":{"style":1,"width":3}})", {106, 56}},
        {R"({"border":{"style":0,"width":3}})", {100, 50}},
        {R"({"border":{"style":2,"width":"3"}})", {102, 52}},
        {R"({"border":{"style":"1","width":3}})", {100, 50}},
        {"{}", {100, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outer_box_size(parse(c.values), {100, 50}), c.outer) << c.values;
    // Percentages resolve against the 200 x 100 parent first: left 0.1 x 200 = 20, width 0.5 x 200
    // = 100, plus 2 for the border. What remains is 78 to the right and, along axis 1, 68 below.
    const json::Value box = parse(R"({"border":{"style":1,"width":1},
        "path":{"l":0.1,"t":10,"w":0.5,"h":20,"unitX":1,"unitW":1}})");
    EXPECT_DOUBLE_EQ(path_box_offset(box, {200, 100}, 0), 200 - 20 - 102);
    EXPECT_DOUBLE_EQ(path_box_offset(box, {200, 100}, 1), 100 - 10 - 22);
}

TEST(BoxArithmetic, SnapshotsHoldEveryLayoutOrTheRecordItself) {
    const json::Value element = parse(bordered_box);
    const LayoutValues snapshot = layout_values_snapshot(element);
    ASSERT_EQ(snapshot.size(), 2u);
    EXPECT_EQ(snapshot.at({1, 0}), *element.at_pointer("/respProps/1/values"));
    // With respProps missing, empty or not an array, there is no layout entry to read, and the
    // whole record stands in as the base layout.
    for (std::string_view record : {R"({"path":{"l":1}})", R"({"respProps":[],"path":{}})",
                                    R"({"respProps":{},"path":{}})"}) {
        const LayoutValues own = layout_values_snapshot(parse(record));
        ASSERT_EQ(own.size(), 1u) << record;
        EXPECT_EQ(own.at({0, 0}), parse(record));
    }
}

// Equal numbers keep their stored text even across 1 and 1.0. That tolerance does not reach into
// objects, where {"a":1.0} replaces {"a":1}, and a string never equals a number.
TEST(SetIfChanged, KeepsEqualValuesAndNearlyEqualNumbers) {
    struct Case {
        std::string_view stored, replacement, expected;
    };
    const Case cases[] = {
        {"0.50000000001", "0.5", "0.50000000001"},
        {"1", "1.0", "1"},
        {"0.5", "0.5000001", "0.5000001"},
        {"\"a\"", "\"b\"", "\"b\""},
        {"1", "\"1\"", "\"1\""},
        {"{\"a\":1}", "{\"a\":1.0}", "{\"a\":1.0}"},
    };
    for (const Case& c : cases) {
        json::Value stored = parse(c.stored);
        set_if_changed(stored, parse(c.replacement));
        EXPECT_EQ(text_of(stored), c.expected) << c.stored << " <- " << c.replacement;
    }
}

} // namespace
} // namespace kesmo::project
