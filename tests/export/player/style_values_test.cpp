/*
 * Checks how stored style values and path points are turned into the text and numbers of the
 * exported player data. The number tests cover rounding, scaling by 100 and the splitting of
 * packed colours, where unusable input gives a zero value and not an error. The path test differs
 * in that its export can fail, so it goes through outcome, which gives the JSON or the error
 * message. Each test loops over its own table and carries on after a mismatch.
 */
#include <limits>

#include <gtest/gtest.h>

#include <kesmo/export/player/path_data.hpp>
#include <kesmo/export/player/style_values.hpp>

#include "player_support.hpp"

namespace kesmo::html_export {
namespace {

using testing::json_of;
using testing::outcome;

// The unit is a single character put after the number, which is not scaled here. Rounding counts
// significant digits, not decimals: 99.99999 becomes 100.000 and loses its zeros, while
// 0.00012345678 keeps its leading zeros and is written without an exponent. The two tie rows can
// be held exactly in a double, so they really test the tie rule. Infinity gives 0.
TEST(FormatStyleNumber, KeepsSixSignificantDigitsAndNoTrailingZeros) {
    struct Row {
        double number;
        const char* expected;
    };
    const Row rows[] = {
        {50, "50%"},
        {33.333333, "33.3333%"},
        {0.5, "0.5%"},
        {0.00012345678, "0.000123457%"},
        {-12.5, "-12.5%"},
        {100, "100%"},
        {99.99999, "100%"},
        {123456.7, "123457%"},
        // An exact tie goes to the even digit.
        {100000.5, "100000%"},
        {100001.5, "100002%"},
        {0.0, "0%"},
        {-0.0, "0%"},
        // Rounds to zero at 15 decimals: never "-0%".
        {-1e-20, "0%"},
        {1e-20, "0%"},
        {std::numeric_limits<double>::infinity(), "0%"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(format_style_number('%', row.number), row.expected);
    }
    EXPECT_EQ(format_style_number('a', 150), "150a");
}

TEST(StyleValues, PercentAndAutoTextsScaleTheStoredDecimalText) {
    struct Row {
        const char* stored;
        const char* percent;
        const char* automatic;
    };
    const Row rows[] = {
        {"0.333333333", "\"33.3333%\"", "\"33.3333a\""},
        {"1.5", "\"150%\"", "\"150a\""},
        // 0.57 times 100 in doubles is 56.99999999999999, which six digits
        // would hide; the exact product is 57.
        {"0.5700001", "\"57%\"", "\"57a\""},
        {"1e-3", "\"0.1%\"", "\"0.1a\""},
        {"\"half\"", "\"0%\"", "\"0a\""},
        {"null", "\"0%\"", "\"0a\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        const json::Value stored = json_of(row.stored);
        // The result is a JSON string, so the written form includes the quotes that the expected
        // texts escape.
        EXPECT_EQ(json::write_compact(percent_text(&stored)), row.percent);
        EXPECT_EQ(json::write_compact(auto_text(&stored)), row.automatic);
    }
    // A null pointer is accepted as well as a JSON null, and gives the same text.
    EXPECT_EQ(json::write_compact(percent_text(nullptr)), "\"0%\"");
}

// The stored integer has alpha in its top byte, then red, green and blue, while the output puts
// alpha last. 0x80FF0000 splits into 128, 255, 0, 0 and comes out as [255,0,0,128]. Negative
// numbers are read by their 32-bit pattern, so -1 is opaque white. A number must also be written
// as an integer: 1e3 gives all zeros although its value is whole.
TEST(StyleValues, ColourComponentsAreRedGreenBlueAlpha) {
    struct Row {
        const char* stored;
        const char* expected;
    };
    const Row rows[] = {
        {"2164195328", "[255,0,0,128]"}, // 0x80FF0000
        {"-16711936", "[0,255,0,255]"},  // 0xFF00FF00 as a signed 32-bit number
        {"-1", "[255,255,255,255]"},
        {"16777215", "[255,255,255,0]"},
        {"\"#ff0000\"", "[0,0,0,0]"},
        {"1.5", "[0,0,0,0]"},
        {"1e3", "[0,0,0,0]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        const json::Value stored = json_of(row.stored);
        EXPECT_EQ(json::write_compact(json::Value(color_components(&stored))), row.expected);
    }
    EXPECT_EQ(json::write_compact(json::Value(color_components(nullptr))), "[0,0,0,0]");
}

// A point is written as six coordinates and, when flagged, a seventh number: 1 where a subpath
// starts, 2 where it closes. The first point starts one unless its own members prevent it, and the
// last closes when it repeats the first point's coordinates as written, so 10 and 10.0 do not
// match. Coordinates that are missing, not numbers or no larger than 0.00001 in size become 0.0,
// while -0.00002 is kept. Path width and height stay as stored, or null.
TEST(PathData, FlagsMarkWhereSubpathsStartAndClose) {
    struct Row {
        const char* name;
        const char* path;
        const char* expected;
    };
    const Row rows[] = {
        {"no points", R"({"pathW": 10, "pathH": 20})", "[[],10,20]"},
        {"null points", R"({"points": null})", "[[],null,null]"},
        {"one bare point starts a subpath", R"({"points": [{"x": 1, "y": 2}]})",
         "[[[1.0,2.0,0.0,0.0,0.0,0.0,1]],null,null]"},
        {"a first point that says it does not close starts nothing",
         R"({"points": [{"x": 1, "y": 2, "closepath": false}]})",
         "[[[1.0,2.0,0.0,0.0,0.0,0.0]],null,null]"},
        {"a last point back at the first closes",
         R"({"points": [{"x": 0, "y": 0}, {"x": 5, "y": 5}, {"x": 0, "y": 0}]})",
         "[[[0.0,0.0,0.0,0.0,0.0,0.0,1],[5.0,5.0,0.0,0.0,0.0,0.0],"
         "[0.0,0.0,0.0,0.0,0.0,0.0,2]],null,null]"},
        {"unless it says it does not",
         R"({"points": [{"x": 0, "y": 0}, {"x": 0, "y": 0, "closepath": false}]})",
         "[[[0.0,0.0,0.0,0.0,0.0,0.0,1],[0.0,0.0,0.0,0.0,0.0,0.0]],null,null]"},
        {"the same place written otherwise is not back at the first",
         R"({"points": [{"x": 10, "y": 0}, {"x": 10.0, "y": 0}]})",
         "[[[10.0,0.0,0.0,0.0,0.0,0.0,1],[10.0,0.0,0.0,0.0,0.0,0.0]],null,null]"},
        {"a first point that starts no subpath makes the last close",
         R"({"points": [{"x": 0, "y": 0, "startpoint": false, "closepath": false},
                        {"x": 3, "y": 3}]})",
         "[[[0.0,0.0,0.0,0.0,0.0,0.0],[3.0,3.0,0.0,0.0,0.0,0.0,2]],null,null]"},
        {"starting wins over closing",
         R"({"points": [{"x": 0, "y": 0, "closepath": false},
                        {"x": 1, "y": 1, "startpoint": true, "closepath": true}]})",
         "[[[0.0,0.0,0.0,0.0,0.0,0.0],[1.0,1.0,0.0,0.0,0.0,0.0,1]],null,null]"},
        {"noise near zero is written 0",
         R"({"points": [{"x": 0.000009, "y": -0.00002, "x1": -0.00001, "y1": "7",
                         "x2": 1e-5, "y2": -0}], "pathW": 1.5})",
         "[[[0.0,-0.00002,0.0,0.0,0.0,0.0,1]],1.5,null]"},
        {"points that are no list", R"({"points": {"x": 1}})", "Expected an array"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(outcome(export_path_data(json_of(row.path))), row.expected);
    }
}

} // namespace
} // namespace kesmo::html_export
