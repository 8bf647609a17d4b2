/*
 * Checks how a JSON path object turns into a pixel rectangle, and two small helpers beside it.
 * Tables of paths go through element_rect_pixels with a parent size, and the raw unit codes are
 * read on their own. Missing or unusable members read as 0 throughout, so no case expects an
 * error.
 */
#include <gtest/gtest.h>

#include <kesmo/project/model/geometry/element_rect.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

TEST(ElementRect, ResolvesPercentAndAutomaticSides) {
    struct Case {
        std::string_view name;
        std::string_view path;
        PixelSize parent;
        PixelRect expected;
    };
    // Unit 1 takes a fraction of the parent side. Unit 2 ties a side to the other: width 1.5 * 40
    // = 60, height 60 / 2 = 30, and factor 0 gives 0 instead of a division by zero. With both
    // automatic, the width is 3 * 4 = 12, then the height 12 / 4 = 3.
    const Case cases[] = {
        {"percent left and width",
         R"({"l":0.25,"w":0.5,"unitX":1,"unitW":1,"t":10,"h":20})",
         {400, 300},
         {100, 10, 200, 20}},
        {"automatic width", R"({"w":1.5,"h":40,"unitW":2})", {0, 0}, {0, 0, 60, 40}},
        {"automatic height", R"({"w":60,"h":2,"unitH":2})", {0, 0}, {0, 0, 60, 30}},
        {"automatic height of factor 0", R"({"w":60,"h":0,"unitH":2})", {0, 0}, {0, 0, 60, 0}},
        // The width comes first, the height from that new width.
        {"both automatic", R"({"w":3,"h":4,"unitW":2,"unitH":2})", {0, 0}, {0, 0, 12, 3}},
        {"percent height under an automatic width",
         R"({"w":2,"h":0.5,"unitW":2,"unitH":1})",
         {100, 200},
         {0, 0, 200, 100}},
        {"unit 1.0 is no integer", R"({"l":10,"unitX":1.0})", {400, 300}, {10, 0, 0, 0}},
        {"unknown unit counts as pixels", R"({"w":10,"unitW":7})", {400, 300}, {0, 0, 10, 0}},
        {"lengths that are no numbers", R"({"l":"5","t":null,"w":[1]})", {1, 1}, {0, 0, 0, 0}},
        {"no path", "null", {400, 300}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(element_rect_pixels(parse(c.path), c.parent), c.expected);
    }
}

TEST(ElementRect, ReadsLengthsBeyondTheDoublesAsZero) {
    json::Value path = parse(R"({"w":10,"h":20})");
    // 1e400 is a valid JSON number but lies above the largest double, about 1.8e308. Only the
    // width drops to 0.
    path.as_object().set("w", json::Value::number("1e400"));
    EXPECT_EQ(element_rect_pixels(path, {1, 1}), (PixelRect{0, 0, 0, 20}));
}

TEST(ElementRect, ReadsUnitCodesAsIntegersOnly) {
    using Units = std::array<std::int64_t, 4>;
    // The order is X, Y, W, H. Unknown codes such as -3 pass through unchanged.
    EXPECT_EQ(element_rect_units(parse(R"({"unitX":1,"unitY":2,"unitW":-3,"unitH":4})")),
              (Units{1, 2, -3, 4}));
    EXPECT_EQ(element_rect_units(parse(R"({"unitX":1.0,"unitY":"1","unitW":1e0})")),
              (Units{0, 0, 0, 0}));
}

TEST(ContainerSizes, FallBackToTheBaseLayoutThenToNothing) {
    const ContainerSizes sizes{{{0, 0}, {800, 600}}, {{1, 0}, {400, 600}}};
    EXPECT_EQ(container_size_in(sizes, {1, 0}), (PixelSize{400, 600}));
    EXPECT_EQ(container_size_in(sizes, {2, 3}), (PixelSize{800, 600}));
    // Without a base entry the result is 0 by 0, never the size of some other layout.
    EXPECT_EQ(container_size_in(ContainerSizes{{{1, 0}, {400, 600}}}, {2, 0}), (PixelSize{}));
}

TEST(TextMinHeight, IsDroppedFromATextObjectOnly) {
    json::Value values = parse(R"({"text":{"minHeight":20,"html":"a"}})");
    take_text_min_height(values);
    EXPECT_EQ(testing::text_of(values), R"({"text":{"html":"a"}})");
    // Here text is a string, so the minHeight beside it must stay.
    json::Value other = parse(R"({"text":"minHeight","minHeight":3})");
    take_text_min_height(other);
    EXPECT_EQ(testing::text_of(other), R"({"minHeight":3,"text":"minHeight"})");
}

} // namespace
} // namespace kesmo::project
