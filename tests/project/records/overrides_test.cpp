/*
 * Follows an override from its property name to the answer whether a layout keeps its own value. A
 * name is turned into a target, the target into a slot number, and the slot is looked up in the
 * `inherit` list of a layout entry's values. Layout ids decide which entry is meant, with one
 * lenient reading that falls back to 0 and two strict ones that do not. The final test puts these
 * steps together through property_overridden_in_layout.
 */
#include <optional>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

TEST(OverrideKeys, NamesTheBoxThePinAndTheFixedTargets) {
    struct Case {
        std::string_view name;
        OverrideTarget target;
        // The number expected in an `inherit` list for this target. For box members it differs
        // from the member's index: `y` is index 1 but slot 2, and `height` is index 3 but slot 5.
        int slot;
    };
    const Case cases[] = {
        {"x", BoxMember{0, "l", "unitX"}, 0},
        {"y", BoxMember{1, "t", "unitY"}, 2},
        {"width", BoxMember{2, "w", "unitW"}, 4},
        {"height", BoxMember{3, "h", "unitH"}, 5},
        {"pin", PinMember{}, 40},
        {"text_html", OverrideProperty{61, "text", "html", ""}, 61},
        {"perspective_x", OverrideProperty{94, "", "perspectiveOrgX", ""}, 94},
        {"perspective_y", OverrideProperty{95, "", "perspectiveOrgY", ""}, 95},
        {"perspective_z", OverrideProperty{96, "", "perspectiveOrgZ", ""}, 96},
        {"background.fill", OverrideProperty{50, "", "background", ""}, 50},
        {"shape_adjustments", OverrideProperty{58, "", "adjustments", ""}, 58},
        {"border.width", OverrideProperty{16, "border", "width", ""}, 16},
        {"border.end_arrow", OverrideProperty{48, "arrow", "end_arrow_type", ""}, 48},
        {"crop.x", OverrideProperty{30, "", "bgImgX", "bgImgXUnit"}, 30},
        {"clip.rect_left", OverrideProperty{66, "clip", "rl", "url"}, 66},
        {"overflow", OverrideProperty{41, "", "overflow", ""}, 41},
        {"class_name", OverrideProperty{59, "", "className", ""}, 59},
        {"translate_x", OverrideProperty{84, "transform", "translateX", ""}, 84},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = override_property_keys(c.name);
        // Fatal on purpose, because the lines after it dereference the target.
        ASSERT_TRUE(target);
        EXPECT_EQ(*target, c.target);
        EXPECT_EQ(override_inherit_slot(*target), c.slot);
    }
}

// Names must match exactly, including case, and a group alone is not enough: `border.width` has a
// target, while `border` and `border.` have none. The empty name is answered with nothing as well.
TEST(OverrideKeys, AnswersNothingForOtherNames) {
    for (std::string_view name :
         {"background.color", "background.gradient_stops", "background", "text_format.align.x", "X",
          "Width", "x.", "border", "border.", "transform.rotation", "volume", "", "."})
        EXPECT_FALSE(override_property_keys(name)) << name;
}

// The location slot 6 covers 84 and 85 but not 86, and this works in one direction only: a list
// with 84 flags neither 6 nor 85. Only integer entries in an array count, so 4.0, "5" and null are
// passed over, and an `inherit` that is an object or a bare number flags nothing.
TEST(InheritFlags, ListsIntegerSlotsAndLetTheLocationStandForTranslation) {
    struct Case {
        std::string_view values;
        int slot;
        bool flagged;
    };
    const Case cases[] = {
        {R"({"inherit":[4,16]})", 16, true},
        {R"({"inherit":[4,16]})", 5, false},
        {R"({"inherit":[6]})", 84, true},
        {R"({"inherit":[6]})", 85, true},
        {R"({"inherit":[6]})", 86, false},
        {R"({"inherit":[84]})", 6, false},
        {R"({"inherit":[84]})", 85, false},
        {R"({"inherit":[4.0,"5",null]})", 4, false},
        {R"({"inherit":[4.0,"5",null]})", 5, false},
        {R"({"inherit":{"4":4}})", 4, false},
        {R"({"inherit":4})", 4, false},
        {R"({})", 0, false},
        {R"([0])", 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(has_inherit_flag(parse(c.values), c.slot), c.flagged)
            << c.values << " slot " << c.slot;
}

// Each id is read on its own, so one bad id does not spoil the other: a missing `hLayoutId` beside
// `vLayoutId` 3 gives (0, 3). The number 99999999999999999999 does not fit in 64 bits and reads as
// 0, while the largest 64-bit value is kept exactly. An entry that is not an object gives (0, 0).
TEST(LayoutIds, ReadIntegersAndTakeZeroForAnythingElse) {
    struct Case {
        std::string_view entry;
        LayoutPair ids;
    };
    const Case cases[] = {
        {R"({"hLayoutId":2,"vLayoutId":-3})", {2, -3}},
        {R"({"vLayoutId":3})", {0, 3}},
        {R"({"hLayoutId":"1","vLayoutId":1.0})", {0, 0}},
        {R"({"hLayoutId":99999999999999999999,"vLayoutId":null})", {0, 0}},
        {R"({"hLayoutId":9223372036854775807})", {INT64_MAX, 0}},
        {R"([1,2])", {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout_ids(parse(c.entry)), c.ids) << c.entry;
}

// integer_layout_ids and required_layout_ids must agree on every entry and differ only in how they
// report failure, the first with an empty optional and the second with a message. The horizontal
// id is checked first, so [1,2], which has neither, is reported for `hLayoutId`.
TEST(LayoutIds, StrictReadingsWantBothIdsAsIntegers) {
    struct Case {
        std::string_view entry;
        // An empty optional is distinct from LayoutPair{}: ids that are really (0, 0) are a
        // success here, unlike in the lenient reading, where the two look the same.
        std::optional<LayoutPair> ids;
        std::string_view message; // of required_layout_ids
    };
    const Case cases[] = {
        {R"({"hLayoutId":2,"vLayoutId":-3})", LayoutPair{2, -3}, ""},
        {R"({"hLayoutId":0,"vLayoutId":0})", LayoutPair{}, ""},
        {R"({"vLayoutId":3})", std::nullopt, "Expected integer hLayoutId"},
        {R"({"hLayoutId":1})", std::nullopt, "Expected integer vLayoutId"},
        {R"({"hLayoutId":"1","vLayoutId":1})", std::nullopt, "Expected integer hLayoutId"},
        {R"({"hLayoutId":1,"vLayoutId":1.0})", std::nullopt, "Expected integer vLayoutId"},
        {R"([1,2])", std::nullopt, "Expected integer hLayoutId"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const json::Value entry = parse(c.entry);
        EXPECT_EQ(integer_layout_ids(entry), c.ids);
        const Result<LayoutPair> required = required_layout_ids(entry);
        if (c.ids) {
            ASSERT_TRUE(required) << required.error().message;
            EXPECT_EQ(*required, *c.ids);
        } else {
            ASSERT_FALSE(required);
            EXPECT_EQ(required.error().message, c.message);
        }
    }
}

TEST(LayoutEntry, FindsTheFirstEntryOfAPairByItsLayoutIds) {
    const json::Value entries = parse(R"([{"hLayoutId":1,"vLayoutId":0,"n":"a"},
        {"n":"base"},{"hLayoutId":1,"vLayoutId":0,"n":"b"},{"hLayoutId":0,"vLayoutId":0}])");
    // Two entries carry (1, 0), and the earlier one, "a", wins.
    const json::Value* first = layout_entry(&entries, {1, 0});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->find("n")->as_string(), "a");
    // Missing ids read as 0, so an entry without them is the base layout's.
    const json::Value* base = layout_entry(&entries, {});
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->find("n")->as_string(), "base");
    EXPECT_EQ(layout_entry(&entries, {2, 0}), nullptr);
    // The entries must be an array. A single object is not treated as an entry even though its ids
    // match, and a null pointer is accepted and finds nothing.
    const json::Value object = parse(R"({"hLayoutId":0,"vLayoutId":0})");
    EXPECT_EQ(layout_entry(&object, {}), nullptr);
    EXPECT_EQ(layout_entry(nullptr, {}), nullptr);
}

// Layouts: the base lists 4 (which a base entry never means), (1, 0) keeps
// its own border width, (2, 0) its own motion, and an entry without
// `hLayoutId` is the layout (0, 3) keeping its own overflow.
constexpr std::string_view resp_props = R"([
    {"hLayoutId":0,"vLayoutId":0,"values":{"inherit":[4]}},
    {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[16,50]}},
    {"hLayoutId":2,"vLayoutId":0,"values":{"inherit":[6]}},
    {"vLayoutId":3,"values":{"inherit":[41]}},
    {"hLayoutId":4,"vLayoutId":0},
    7
])";

// A name is first turned into its slot, then looked up in the selected entries. `border.width` is
// slot 16, which (1, 0) lists, so it is overridden there but not in (2, 0). `translate_x` is slot
// 84, found in (2, 0) through its 6. Names without a target are never overridden, and an entry
// without values or a pair without an entry gives false. The bare 7 at the end checks that an
// entry that is no object does no harm.
TEST(PropertyOverridden, LooksAtTheSelectedLayoutsOnly) {
    const json::Value entries = parse(resp_props);
    struct Case {
        OverrideScope scope;
        LayoutPair layout;
        std::string_view name;
        bool overridden;
    };
    // With this scope the layout pair plays no part in the cases, which pass an empty one.
    constexpr auto any = OverrideScope::AnyLayout;
    constexpr auto given = OverrideScope::GivenLayout;
    const Case cases[] = {
        {any, {}, "width", false}, // only the base lists it
        {any, {}, "border.width", true},
        {any, {}, "translate_y", true},
        {any, {}, "overflow", true},
        {any, {}, "background.fill", true},
        {any, {}, "background.color", false}, // not an override name
        {any, {}, "height", false},
        {any, {}, "no_such_property", false},
        {given, {1, 0}, "border.width", true},
        {given, {2, 0}, "border.width", false},
        {given, {2, 0}, "translate_x", true},
        {given, {0, 3}, "overflow", true},
        {given, {0, 3}, "border.width", false},
        {given, {4, 0}, "border.width", false}, // an entry without values
        {given, {5, 5}, "border.width", false}, // no such entry
        {given, {0, 0}, "width", false},        // the base is never selected
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in (" + std::to_string(c.layout.horizontal) + ", " +
                     std::to_string(c.layout.vertical) + ")");
        EXPECT_EQ(property_overridden_in_layout(entries, c.scope, c.layout, c.name), c.overridden);
    }
    // The object holds slot 16 directly, yet the answer is false because the layouts have to come
    // as an array.
    EXPECT_FALSE(
        property_overridden_in_layout(parse(R"({"inherit":[16]})"), any, {}, "border.width"));
}

} // namespace
} // namespace kesmo::project
