/*
 * Checks convert_key_units against a table of tracks, turning stored lengths from px to % or back
 * by way of a parent size and the element's own box. The JSON text of a row is parsed into a fresh
 * track, converted in place and printed again for comparison. A row gives either the converted
 * track or the exact error message, and after an error the track must print just as it did before
 * the call.
 */
#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/key_units.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

struct Row {
    const char* name;
    const char* track;
    // Passed beside the track, it decides which length a value is measured against. Many rows
    // leave "type" out of the track, so their result rests on this code alone.
    std::int64_t code;
    const char* unit;
    // Width first, then height: against {400, 100}, 0.25 under code 5 becomes 25 px.
    PixelSize parent;
    // JSON of the element's own values. With "{}" there is no box to measure, which is why code 67
    // to % ends in the zero-size error.
    const char* values;
    const char* expected; // the converted track, or the exact message
    bool fails = false;
};

// A box of 200 x 50 inside a 400 x 100 parent: its width is stored as a
// percentage so that the element's own lengths depend on the parent.
constexpr const char* box = R"({"path":{"l":0,"t":0,"w":0.5,"h":50,"unitW":1}})";

// With box the sides are 0.5 * 400 = 200 and 50, so code 36 gives 0.5 * min(200, 50) = 25, code 64
// gives 50 / 200 = 0.25 and code 69 gives 1 * (200 + 50) / 2 = 125. A zero parent is an error only
// towards %, where it would be the divisor; towards px the product is simply 0. Equal units
// succeed whatever the keys and the parent are, so that row can hold a text for its keys and a 0 x
// 0 parent.
const Row rows[] = {
    {"px to % divides left by the parent width",
     R"({"type":0,"unit":"px","keyValues":[{"time":0,"value":{"val":100},"valueMinus":{"val":50}},{"time":5,"value":{"val":57},"value_minus":{"val":400}}]})",
     0,
     "%",
     {100, 400},
     "{}",
     R"({"type":0,"unit":"%","keyValues":[{"time":0,"value":{"val":1.0},"valueMinus":{"val":0.5}},{"time":5,"value":{"val":0.57},"value_minus":{"val":4.0}}]})"},
    {"% to px multiplies height by the parent height",
     R"({"type":5,"unit":"%","keyValues":[{"time":0,"value":{"val":0.25}}]})",
     5,
     "px",
     {400, 100},
     "{}",
     R"({"type":5,"unit":"px","keyValues":[{"time":0,"value":{"val":25.0}}]})"},
    {"crop.y follows the height",
     R"({"unit":"px","keyValues":[{"value":{"val":10}}]})",
     31,
     "%",
     {400, 100},
     "{}",
     R"({"unit":"%","keyValues":[{"value":{"val":0.1}}]})"},
    {"corner radius takes the smaller side of the element",
     R"({"unit":"%","keyValues":[{"value":{"val":0.5}}]})",
     36,
     "px",
     {400, 100},
     box,
     R"({"unit":"px","keyValues":[{"value":{"val":25.0}}]})"},
    {"clip right takes the element width",
     R"({"unit":"px","keyValues":[{"value":{"val":50}}]})",
     64,
     "%",
     {400, 100},
     box,
     R"({"unit":"%","keyValues":[{"value":{"val":0.25}}]})"},
    {"clip bottom takes the element height",
     R"({"unit":"px","keyValues":[{"value":{"val":25}}]})",
     65,
     "%",
     {400, 100},
     box,
     R"({"unit":"%","keyValues":[{"value":{"val":0.5}}]})"},
    {"circle radius takes the mean of the sides",
     R"({"unit":"%","keyValues":[{"value":{"val":1}}]})",
     69,
     "px",
     {400, 100},
     box,
     R"({"unit":"px","keyValues":[{"value":{"val":125.0}}]})"},
    {"equal units change nothing",
     R"({"unit":"deg","keyValues":"anything"})",
     15,
     "deg",
     {0, 0},
     "{}",
     R"({"unit":"deg","keyValues":"anything"})"},
    {"to pixels against a zero parent writes zeros",
     R"({"unit":"%","keyValues":[{"value":{"val":0.5}}]})",
     0,
     "px",
     {0, 0},
     "{}",
     R"({"unit":"px","keyValues":[{"value":{"val":0.0}}]})"},
    {"a null side is passed over",
     R"({"unit":"px","keyValues":[{"value":{"val":20},"valueMinus":null}]})",
     0,
     "%",
     {40, 10},
     "{}",
     R"({"unit":"%","keyValues":[{"value":{"val":0.5},"valueMinus":null}]})"},

    {"unit not a text",
     R"({"unit":1,"keyValues":[]})",
     0,
     "%",
     {1, 1},
     "{}",
     "Expected string unit",
     true},
    {"deg against px",
     R"({"unit":"deg","keyValues":[]})",
     0,
     "px",
     {1, 1},
     "{}",
     "Incompatible keyframe units",
     true},
    {"channel without a length",
     R"({"unit":"px","keyValues":[]})",
     14,
     "%",
     {1, 1},
     "{}",
     "Invalid keyframe unit conversion",
     true},
    {"zero parent to percent",
     R"({"unit":"px","keyValues":[{"value":{"val":5}}]})",
     1,
     "%",
     {0, 100},
     "{}",
     "Parent has zero size",
     true},
    {"element without a box to percent",
     R"({"unit":"px","keyValues":[{"value":{"val":5}}]})",
     67,
     "%",
     {400, 100},
     "{}",
     "Parent has zero size",
     true},
    {"keys not a list", R"({"unit":"px"})", 0, "%", {1, 1}, "{}", "Missing copied keyframes", true},
    {"a later key without a number",
     R"({"unit":"px","keyValues":[{"value":{"val":5}},{"value":{"val":"5"}}]})",
     0,
     "%",
     {10, 10},
     "{}",
     "Invalid keyframe measurement",
     true},
    {"a side that is no measurement",
     R"({"unit":"px","keyValues":[{"valueMinus":3}]})",
     0,
     "%",
     {10, 10},
     "{}",
     "Invalid keyframe measurement",
     true},
    {"a product past the doubles",
     R"({"unit":"%","keyValues":[{"value":{"val":1}},{"value":{"val":1e300}}]})",
     0,
     "px",
     {1e10, 1},
     "{}",
     "Keyframe value out of range",
     true},
};

TEST(ConvertKeyUnits, ConvertsOrRefusesWithoutTouchingTheTrack) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value track = parse(row.track);
        const std::string before = text_of(track);
        auto converted =
            convert_key_units(track, row.code, row.unit, row.parent, parse(row.values));
        if (row.fails) {
            // A failed ASSERT leaves the whole test, so the rows after it don't run; the trace
            // names the row where it stopped.
            ASSERT_FALSE(converted);
            EXPECT_EQ(converted.error().message, row.expected);
            // Some failing rows put a good key before the bad one, such as 1 * 1e10 followed by
            // 1e300 * 1e10, which exceeds the double range. Writing keys one by one before all are
            // checked would show up here as a changed first key.
            EXPECT_EQ(text_of(track), before);
        } else {
            ASSERT_TRUE(converted) << converted.error().message;
            // The comparison is by text, so a converted value must print as 1.0 and not 1, while
            // fields that are no lengths, such as time, keep their integer spelling.
            EXPECT_EQ(text_of(track), compact(row.expected));
        }
    }
}

} // namespace
} // namespace kesmo::project
