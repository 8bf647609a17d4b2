/*
 * Checks how unit-only entries are split off from a property change, and how library shapes are
 * looked up by name. take_unit_changes edits the change it is given and returns the removed
 * entries as a list, so the tests look at both the list and what is left behind. The element type
 * passed along decides which groups are accepted, and a refused change yields an error message
 * instead of a list.
 */
#include <gtest/gtest.h>

#include <kesmo/project/properties/unit_changes.hpp>
#include <kesmo/project/records/element_data.hpp>
#include <kesmo/project/records/shape_library.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// The two types differ in the groups they take: the cases use corner with a div and crop with an
// image, and the failures swap them. Clip appears with both.
constexpr std::int64_t image = 0, div = 5;

TEST(UnitChanges, AreTakenOutOfTheChange) {
    struct Case {
        std::string_view name, change;
        std::int64_t type;
        std::vector<UnitChange> taken;
        std::string_view left;
    };
    // A group that loses its last entry is removed too, so the first case leaves {}, while clip
    // survives in the second because style is still in it. The order of the result does not follow
    // the input: clip comes before crop and x before y, although the text has them the other way
    // round.
    const Case cases[] = {
        {"a corner radius to percent",
         R"({"corner":{"top_left":{"unit":"percent"}}})",
         div,
         {{"corner", "tl", "unitTL", 35, LengthUnit::Percent}},
         "{}"},
        {"a clip measure beside a style",
         R"({"clip":{"rect_top":{"unit":"px"},"style":"rectangle"}})",
         image,
         {{"clip", "rt", "urt", 63, LengthUnit::Px}},
         R"({"clip":{"style":"rectangle"}})"},
        {"an entry with a value stays",
         R"({"clip":{"rect_top":{"unit":"px","value":4}}})",
         div,
         {},
         R"({"clip":{"rect_top":{"unit":"px","value":4}}})"},
        {"groups in order, names in order, other members untouched",
         R"({"crop":{"y":{"unit":"px"},"x":{"unit":"percent"}},
             "clip":{"oval_vertex":{"unit":"percent"}},"opacity":1})",
         image,
         {{"clip", "ov", "uov", 67, LengthUnit::Percent},
          {"", "bgImgX", "bgImgXUnit", 30, LengthUnit::Percent},
          {"", "bgImgY", "bgImgYUnit", 31, LengthUnit::Px}},
         R"({"opacity":1})"},
        {"a group that is no object is passed over",
         R"({"corner":5})",
         image,
         {},
         R"({"corner":5})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json::Value change = parse(c.change);
        auto taken = take_unit_changes(change, c.type);
        ASSERT_TRUE(taken) << taken.error().message;
        // The list and the remaining change are checked together, since an entry must leave the
        // change exactly when it is reported as taken.
        EXPECT_EQ(*taken, c.taken);
        EXPECT_EQ(text_of(change), compact(c.left));
    }
}

TEST(UnitChanges, Failures) {
    struct Case {
        std::string_view change;
        std::int64_t type;
        std::string_view message;
    };
    // The type check applies to groups that are objects: an image is refused a corner object here,
    // yet "corner":5 passes through in the test above. Clip style may stand as a plain value, but
    // a unit-only entry for it is an unknown property, as it is no length.
    const Case cases[] = {
        {R"({"corner":{"top_left":{"unit":"percent"}}})", image,
         "This element does not take corner"},
        // The group is checked even without unit-only entries.
        {R"({"crop":{"x":{"unit":"px","value":3}}})", div, "This element does not take crop"},
        {R"({"clip":{"style":{"unit":"px"}}})", div, "Unknown property clip.style"},
        {R"({"clip":{"radius":{"unit":"px"}}})", div, "Unknown property clip.radius"},
        {R"({"crop":{"x":{"unit":"pt"}}})", image, "Expected one of px, percent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        json::Value change = parse(c.change);
        auto taken = take_unit_changes(change, c.type);
        ASSERT_FALSE(taken);
        EXPECT_EQ(taken.error().message, c.message);
    }
}

// The match is by exact, case-sensitive string. A name that is no string and a null library both
// give a null result, so a caller can pass on the outcome of a failed find.
TEST(ShapeLibrary, FindsShapesByName) {
    const json::Value* library = element_data().find("shapes");
    const json::Value* oval = find_library_shape(library, json::Value("oval"));
    ASSERT_NE(oval, nullptr);
    EXPECT_EQ(text_of(*oval->find("autoshapeType")), "21");
    EXPECT_EQ(find_library_shape(library, json::Value::integer(3)), nullptr);
    EXPECT_EQ(find_library_shape(library, json::Value("Oval")), nullptr);
    EXPECT_EQ(find_library_shape(nullptr, json::Value("oval")), nullptr);
}

} // namespace
} // namespace kesmo::project
