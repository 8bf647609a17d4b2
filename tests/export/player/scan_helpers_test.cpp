/*
 * Checks the small helpers that read animation keys and exported scenes: pairs of key values, the
 * names of long scenes and the length of one scene. Each case is a short JSON text, many of them
 * malformed, because these helpers count or skip unreadable values instead of returning an error.
 */
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include <kesmo/export/player/scan_helpers.hpp>

#include "player_support.hpp"

namespace kesmo::html_export {
namespace {

using testing::json_of;

TEST(ScanHelpers, KeyValuePairsStopAtTheFirstKeyWithoutNumbers) {
    using Pairs = std::vector<std::pair<double, double>>;
    struct Row {
        const char* name;
        const char* keys;
        Pairs pairs;
        bool failed;
    };
    // A missing value before falls back to the value, so 5 gives the pair 5, 5; one present as
    // null is a failure instead. Pairs read before the failure are kept and later keys are not
    // looked at: the null row returns 1, 1 and never reaches 6.
    const Row rows[] = {
        {"no keys", "[]", {}, false},
        {"both sides",
         R"([{"value": {"val": 1}, "valueMinus": {"val": 2}},
                           {"value": {"val": 3}, "value_minus": {"val": 4}}])",
         {{1, 2}, {3, 4}},
         false},
        {"no value before reads the value", R"([{"value": {"val": 5}}])", {{5, 5}}, false},
        {"a value before present as null",
         R"([{"value": {"val": 1}, "valueMinus": {"val": 1}},
            {"value": {"val": 5}, "valueMinus": null}, {"value": {"val": 6}}])",
         {{1, 1}},
         true},
        {"a value that is no number",
         R"([{"value": {"val": "5"}}, {"value": {"val": 6}}])",
         {},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KeyValuePairs read = key_value_pairs(json_of(row.keys).as_array());
        EXPECT_EQ(read.pairs, row.pairs);
        EXPECT_EQ(read.failed, row.failed);
    }
}

TEST(ScanHelpers, LongSceneNames) {
    const json::Value scenes = json_of(R"([
        {"n": "exact", "timelines": [{"dur": 15000}], "st": [0, 0]},
        {"n": "with a fade", "timelines": [{"dur": 12000}], "st": [1, 3001, 0]},
        {"n": 5, "timelines": [{"dur": 20000}]},
        {"n": "short", "timelines": [{"dur": 100}]},
        {"n": "unreadable", "timelines": [{"dur": -20000}], "st": [0, "99999"]},
        {"n": "none"}])");
    // The boundary is 15000: the fade makes 12000 + 3001 = 15001 and is named, while exactly 15000
    // is left out here and included by the second call. A scene whose name is not text still
    // counts and gives an empty name.
    EXPECT_EQ(long_scene_names(scenes.as_array(), false, 0),
              (std::vector<std::string>{"with a fade", ""}));
    EXPECT_EQ(long_scene_names(scenes.as_array(), true, 2),
              (std::vector<std::string>{"exact", "with a fade", ""}));
}

TEST(ScanHelpers, ExportedSceneLengthAddsTheFadeAndStopsAtTheLargestValue) {
    struct Row {
        const char* name;
        const char* scene;
        std::uint64_t length;
    };
    // Only the first timeline counts, so 99 is ignored. The last row would wrap to 0 in unsigned
    // arithmetic and must stay at the largest value.
    const Row rows[] = {
        {"main and fade", R"({"timelines": [{"dur": 12000}, {"dur": 99}], "st": [1, 3001]})",
         15001},
        {"no transition", R"({"timelines": [{"dur": 100}], "st": [1]})", 100},
        {"no timelines", R"({"st": [1, 250]})", 250},
        {"negative or text counts 0", R"({"timelines": [{"dur": -5}], "st": [0, "7"]})", 0},
        {"sum past the largest value",
         R"({"timelines": [{"dur": 18446744073709551615}], "st": [0, 1]})",
         std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(exported_scene_length(json_of(row.scene)), row.length);
    }
}

} // namespace
} // namespace kesmo::html_export
