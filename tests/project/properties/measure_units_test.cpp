// Measures switched between pixels and fractions in place.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/properties/measure_units.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

// bgImgX lies directly in the values, tl inside corner. The numbers identify the properties: 30
// comes back in the reported conversion, and 35 is what the inherit lists further down hold for
// the radius.
const UnitChange crop_x{"", "bgImgX", "bgImgXUnit", 30, LengthUnit::Percent};
const UnitChange top_left_percent{"corner", "tl", "unitTL", 35, LengthUnit::Percent};

std::string layout(int h, const char* values) {
    return std::string(R"({"hLayoutId":)") + std::to_string(h) + R"(,"vLayoutId":0,"values":)" +
           values + "}";
}

TEST(ConvertMeasureUnits, TheCropOffsetIsAFractionOfWhatTheImageLeavesFree) {
    // 300 px wide, the background half of that: 75 of the 150 left over.
    json::Value image = parse(
        R"({"type":0,"respProps":[)" +
        layout(
            0,
            R"({"path":{"w":300,"h":100},"bgImgX":75,"bgImgXUnit":0,"bgImgWidth":0.5,"bgImgWUnit":1})") +
        "]}");
    auto made = convert_measure_units(image, {}, std::span(&crop_x, 1), {});
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(text_of(*image.at_pointer("/respProps/0/values/bgImgX")), "0.5");
    // The report is keyed by layout and gives the property, its new unit and the length that
    // stands for the whole, here the 150 free pixels.
    EXPECT_EQ(made->at(LayoutPair{}),
              (std::vector<UnitConversion>{{30, LengthUnit::Percent, 150}}));

    // No length to take a fraction of.
    json::Value zero = parse(R"({"type":0,"respProps":[)" +
                             layout(0, R"({"path":{"w":0,"h":0},"bgImgX":5})") + "]}");
    auto refused = convert_measure_units(zero, {}, std::span(&crop_x, 1), {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Cannot convert keyframes for this dimension");
}

TEST(ConvertMeasureUnits, FollowsTheLayoutsThatFollowTheBaseAndMarksABreakpointsOwn) {
    // Layout 1 has an empty inherit list and so follows the base; layout 2 lists 35, the top left
    // radius, and so has its own.
    const std::string element =
        R"({"type":5,"respProps":[)" +
        layout(0, R"({"path":{"w":200,"h":100},"corner":{"tl":20}})") + "," +
        layout(1, R"({"path":{"w":100,"h":50},"corner":{"tl":10},"inherit":[]})") + "," +
        layout(2, R"({"path":{"w":100,"h":50},"corner":{"tl":10},"inherit":[35]})") + "]}";
    json::Value base = parse(element);
    auto made = convert_measure_units(base, {}, std::span(&top_left_percent, 1), {});
    ASSERT_TRUE(made) << made.error().message;
    // The fraction is taken of the height, the shorter side here, not of the width: 20 / 100 in
    // the base and 10 / 50 in layout 1, both 0.2.
    EXPECT_EQ(text_of(*base.at_pointer("/respProps/0/values/corner")), R"({"tl":0.2,"unitTL":1})");
    EXPECT_EQ(text_of(*base.at_pointer("/respProps/1/values/corner")), R"({"tl":0.2,"unitTL":1})");
    // The layout that sets the radius itself keeps it.
    EXPECT_EQ(text_of(*base.at_pointer("/respProps/2/values/corner")), R"({"tl":10})");
    EXPECT_EQ(made->size(), 2u);

    json::Value breakpoint = parse(element);
    // On a breakpoint the change stays local: the base keeps its 20 pixels, and 35 joins the
    // layout's inherit list, which marks the radius as its own from then on.
    made = convert_measure_units(breakpoint, {1, 0}, std::span(&top_left_percent, 1), {});
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(text_of(*breakpoint.at_pointer("/respProps/0/values/corner")), R"({"tl":20})");
    EXPECT_EQ(text_of(*breakpoint.at_pointer("/respProps/1/values/inherit")), "[35]");
    // Asked again, the unit is there already: nothing changes.
    json::Value again = breakpoint;
    made = convert_measure_units(again, {1, 0}, std::span(&top_left_percent, 1), {});
    ASSERT_TRUE(made);
    // An empty report, not an error, tells the caller that there was nothing to convert.
    EXPECT_TRUE(made->empty());
    EXPECT_EQ(again, breakpoint);

    json::Value missing = parse(element);
    auto refused = convert_measure_units(missing, {5, 0}, std::span(&top_left_percent, 1), {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Missing current element layout");
}

TEST(ConvertMeasureUnits, AnElementWithoutLayoutsConvertsItsOwnMembers) {
    // Without respProps the element itself serves as the values, and 50 / 100 gives 0.5.
    json::Value element = parse(R"({"type":5,"path":{"w":200,"h":100},"corner":{"tl":50}})");
    ASSERT_TRUE(convert_measure_units(element, {}, std::span(&top_left_percent, 1), {}));
    EXPECT_EQ(text_of(*element.at_pointer("/corner/tl")), "0.5");
}

TEST(SizeChannelChanged, ComparesTheCommonEntriesOnly) {
    const json::Value a = parse(R"([{"values":{"path":{"w":1}}},{"values":{"path":{"w":2}}}])");
    const json::Value b = parse(R"([{"values":{"path":{"w":1}}}])");
    const json::Value c = parse(R"([{"values":{"path":{}}}])");
    // Entries are paired by position. The second entry of a has no partner in b and is ignored.
    // Against c, a width of 1 meets an absent one and counts as changed, while a height absent
    // from both does not.
    EXPECT_FALSE(size_channel_changed(a, b, "w"));
    EXPECT_TRUE(size_channel_changed(a, c, "w"));
    EXPECT_FALSE(size_channel_changed(a, c, "h"));
}

} // namespace
} // namespace kesmo::project
