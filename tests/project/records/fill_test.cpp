/*
 * Checks read_fill, which turns the stored background of an element into the form the interface
 * uses: names instead of indexes, colour text instead of integers and percentages instead of
 * factors. The cases run from defaults through valid members to indexes, numbers and gradient
 * lists that do not fit.
 */
#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/records/fill.hpp>

namespace kesmo::project {
namespace {

// Compares as compact text, so member order and number form count too: 0.0 is not 0. The parse
// check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
std::string fill_of(std::string_view background) {
    auto stored = json::parse(background);
    EXPECT_TRUE(stored) << background;
    return json::write_compact(read_fill(stored ? *stored : json::Value()));
}

constexpr std::string_view default_fill =
    R"({"color":"#2f6fdb","fill":"none","gradient_stops":[],"gradient_type":"linear",)"
    R"("image_fill":"stretch","image_resource_id":0,"linear_angle":0.0,)"
    R"("radial_origin_x":50.0,"radial_origin_y":50.0,"radial_shape":"ellipse",)"
    R"("radial_size":"farthest_corner"})";

// A negative index such as gradientType -1 counts as malformed and gives the default, unlike an
// index that is too large, which gives null below.
TEST(Fill, EmptyOrMalformedBackgroundsReadAsTheDefaults) {
    EXPECT_EQ(fill_of("{}"), default_fill);
    EXPECT_EQ(fill_of("null"), default_fill);
    // Every member of the wrong form falls back to its default.
    EXPECT_EQ(fill_of(R"({"fillStyle":1.0,"solidColor":"red","gradientType":-1,)"
                      R"("linearGradientAngle":"45","radialOriginX":null,"radialOriginY":[],)"
                      R"("radialSizeParam":"1","radialShape":true,"imageResourceId":2.5,)"
                      R"("imageFillType":{},"gradientStopFactors":[0,1],"gradientStopColors":7})"),
              default_fill);
}

TEST(Fill, ReadsStoredMembersInInterfaceForm) {
    EXPECT_EQ(fill_of(R"({"fillStyle":2,"solidColor":-65536,"gradientType":1,)"
                      R"("linearGradientAngle":45,"radialOriginX":0.25,"radialOriginY":1,)"
                      R"("radialSizeParam":0,"radialShape":0,"imageResourceId":7,)"
                      R"("imageFillType":3})"),
              R"({"color":"#ff0000","fill":"gradient","gradient_stops":[],)"
              R"("gradient_type":"radial","image_fill":"tile","image_resource_id":7,)"
              R"("linear_angle":45.0,"radial_origin_x":25.0,"radial_origin_y":100.0,)"
              R"("radial_shape":"circle","radial_size":"closest_side"})");
}

TEST(Fill, IndexesPastTheirListsReadAsNull) {
    auto fill = json::parse(fill_of(R"({"fillStyle":9,"gradientType":2,"radialSizeParam":4,)"
                                    R"("radialShape":2,"imageFillType":5})"));
    ASSERT_TRUE(fill);
    for (auto member : {"fill", "gradient_type", "radial_size", "radial_shape", "image_fill"})
        EXPECT_TRUE(fill->find(member)->is_null()) << member;
}

// 1e307 times 100 is beyond the largest double, about 1.8e308, and JSON has no way to write
// infinity.
TEST(Fill, PercentagesBeyondFiniteNumbersReadAsNull) {
    auto fill = json::parse(fill_of(R"({"radialOriginX":1e307,"radialOriginY":-1e307})"));
    ASSERT_TRUE(fill);
    EXPECT_TRUE(fill->find("radial_origin_x")->is_null());
    EXPECT_TRUE(fill->find("radial_origin_y")->is_null());
}

// The comma in the searched text ends the number, so a longer value that starts with 0 cannot
// match.
TEST(Fill, NoImageReadsAsResourceZero) {
    for (std::string_view stored : {"-1", "0"})
        EXPECT_NE(fill_of(R"({"imageResourceId":)" + std::string(stored) + "}")
                      .find(R"("image_resource_id":0,)"),
                  std::string::npos)
            << stored;
}

TEST(Fill, PairsGradientStopsUpToTheShorterList) {
    auto stops = [](std::string_view background) {
        auto fill = json::parse(fill_of(background));
        return fill ? json::write_compact(*fill->find("gradient_stops")) : std::string();
    };
    // Three factors and two colours give two stops; the factor 1 has no partner and is dropped.
    EXPECT_EQ(stops(R"({"gradientStopFactors":[0,0.5,1],"gradientStopColors":[-16777216,-1]})"),
              R"([{"color":"#000000","offset":0.0},{"color":"#ffffff","offset":50.0}])");
    // A malformed entry keeps its place and reads as zero, so 0.125 still pairs with the second
    // colour.
    EXPECT_EQ(stops(R"({"gradientStopFactors":["x",0.125],"gradientStopColors":[1.5,0,-1]})"),
              R"([{"color":"#00000000","offset":0.0},{"color":"#00000000","offset":12.5}])");
    // A missing list counts as empty.
    EXPECT_EQ(stops(R"({"gradientStopFactors":[0.5]})"), "[]");
}

} // namespace
} // namespace kesmo::project
