// Deleting and duplicating across-scene elements in every scene's timelines.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/organisation/across_references.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

TEST(AcrossReferences, RemovalTakesSubtreesAndEmptiedGroupsUpwards) {
    const json::Value layer = parse(R"({"children":[
        {"id":1,"type":6,"children":[{"id":2,"type":6,"children":[{"id":3},{"id":4}]}]},
        {"id":5,"type":6,"children":[{"id":6},{"id":7}]},
        {"id":8,"type":6,"children":[]},
        {"id":9,"type":5,"children":[{"id":10}]}]})");
    struct Row {
        std::vector<std::int64_t> listed;
        std::set<std::int64_t> removed;
    };
    // Removal climbs as long as a group loses its last child: listing 3 and 4 empties group 2,
    // which in turn empties group 1, giving 1 to 4. Listing a holder takes everything inside it.
    const Row rows[] = {
        {{3, 4}, {1, 2, 3, 4}}, // both children go, and both groups above them
        {{6}, {6}},             // one of two children keeps its group
        {{5}, {5, 6, 7}},
        {{8}, {8}},   // an empty group only when listed
        {{10}, {10}}, // a non-group holder stays
    };
    // The failure message prints the first listed id, so a row must list at least one.
    for (const Row& row : rows)
        EXPECT_EQ(collect_removed_ids(layer, row.listed), row.removed) << row.listed.front();

    json::Value container = layer;
    // Takes out exactly the ids given, along with what they contain: 10 disappears with 9. It does
    // not look for empty groups, so 8 stays; finding emptied groups is left to
    // collect_removed_ids.
    remove_elements_by_id(container, {4, 7, 9});
    EXPECT_EQ(
        text_of(container),
        R"({"children":[{"children":[{"children":[{"id":3}],"id":2,"type":6}],"id":1,"type":6},{"children":[{"id":6}],"id":5,"type":6},{"children":[],"id":8,"type":6}]})");
}

TEST(AcrossReferences, RecordsLeaveOutElementsInsideOtherSelectedOnes) {
    json::Value layer = parse(R"({"children":[{"id":1,"name":"G","children":[{"id":2,"name":"C"}]},
        {"id":3},{"id":4},{"id":5},{"id":6},{"id":7},{"id":8},{"id":9},{"id":10},{"id":12},
        {"id":11,"name":"K"}]})");
    // The second path lies inside the first and gets no record. "/children/10" begins with the
    // text of "/children/1" but is its sibling, so a bare prefix comparison would wrongly drop it.
    const std::vector<std::string> paths{"/children/0", "/children/0/children/0", "/children/1",
                                         "/children/10"};
    const json::Array records = across_element_records(paths, layer, 4);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(text_of(records[0]), R"({"element_id":1,"layer":"across","name":"G","scene_id":4})");
    EXPECT_EQ(text_of(*records[2].find("element_id")), "11");
}

// Two scenes animating across element 7 (with presets 2000 and 2005) and
// scene element 7 in plain form.
json::Value document(const char* next_preset) {
    // next_preset is spliced in as raw JSON and must end with a comma, or be empty to leave the
    // counter out. The highest preset id in use is 2005, and the 4 in inherit matches no preset.
    auto scene = [&](int id) {
        return std::string(R"({"id":)") + std::to_string(id) +
               R"(,"timelines":{"timelines":[{"id":1,)" + next_preset +
               R"("duration":900,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
               {"element_id":[7],"inherit":[2005,4],"keyframes":[{"type":14,"keyValues":[{"time":900,"value":{"val":1}}]}],
                "preset_anims":[{"effectId":2000,"target":{"element_id":[7]}},{"effectId":2005}]},
               {"element_id":7,"keyframes":[],"preset_anims":[{"effectId":2001}]}]}]}]}})";
    };
    return parse(R"({"scenes":[)" + scene(1) + "," + scene(2) + "]}");
}

TEST(AcrossReferences, DuplicatesGetFreshPresetIdsAboveBothTheCounterAndTheIdsInUse) {
    // The counter, 2003, lags behind the highest id in use, 2005, so numbering starts at 2006.
    // Preset 2000 becomes 2006, 2005 becomes 2007, and the counter ends at 2008. Each timeline
    // counts for itself, so both scenes get the same numbers.
    json::Value doc = document(R"("next_preset_id":2003,)");
    ASSERT_TRUE(update_across_timelines(doc, {{7, 8}}, true, {}));
    for (const char* scene : {"/scenes/0", "/scenes/1"}) {
        const json::Value& timeline =
            *doc.at_pointer(std::string(scene) + "/timelines/timelines/0");
        // The copy comes after the two existing animations, which keep their places.
        const json::Value& copy = *timeline.at_pointer("/respAnims/0/animations/2");
        EXPECT_EQ(text_of(*copy.find("element_id")), "[8]");
        EXPECT_EQ(text_of(*copy.at_pointer("/preset_anims/0/effectId")), "2006");
        EXPECT_EQ(text_of(*copy.at_pointer("/preset_anims/0/target/element_id")), "[8]");
        EXPECT_EQ(text_of(*copy.at_pointer("/preset_anims/1/effectId")), "2007");
        // Inherit follows the same renumbering: 2005 turns into 2007, while 4 names no copied
        // preset and stays.
        EXPECT_EQ(text_of(*copy.find("inherit")), "[2007,4]");
        EXPECT_EQ(text_of(*timeline.find("next_preset_id")), "2008");
        // The originals are left as they were.
        EXPECT_EQ(
            text_of(*timeline.at_pointer("/respAnims/0/animations/0/preset_anims/1/effectId")),
            "2005");
    }
    // Without a counter the ids in use alone set the start, and the member is added.
    json::Value missing = document("");
    ASSERT_TRUE(update_across_timelines(missing, {{7, 8}}, true, {}));
    EXPECT_EQ(text_of(*missing.at_pointer("/scenes/0/timelines/timelines/0/next_preset_id")),
              "2008");
}

TEST(AcrossReferences, DuplicationRefusesBadOrExhaustedPresetIds) {
    // The text id sits in the second scene, so the first is still valid and every scene has to be
    // checked.
    json::Value bad = document("");
    *bad.at_pointer(
        "/scenes/1/timelines/timelines/0/respAnims/0/animations/0/preset_anims/0/effectId") =
        json::Value("2000");
    auto refused = update_across_timelines(bad, {{7, 8}}, true, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Invalid preset ID");
    // Two presets need two ids. Starting at 2147483646 they would end on 2147483647, the largest
    // signed 32-bit value, and push the counter past it.
    json::Value full = document(R"("next_preset_id":2147483646,)");
    refused = update_across_timelines(full, {{7, 8}}, true, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "No available preset IDs");
}

TEST(AcrossReferences, DeletionLeavesSceneElementsAndFollowsTheContentEnd) {
    json::Value doc = document("");
    // The second scene's duration is longer than its content and stays.
    *doc.at_pointer("/scenes/1/timelines/timelines/0/duration") = json::Value::integer(5000);
    // Only the array form [7] means the across element; the scene element written as plain 7
    // shares the number and must survive.
    ASSERT_TRUE(update_across_timelines(doc, {{7, 7}}, false, {}));
    for (const char* scene : {"/scenes/0", "/scenes/1"}) {
        const json::Value& animations =
            *doc.at_pointer(std::string(scene) + "/timelines/timelines/0/respAnims/0/animations");
        ASSERT_EQ(animations.as_array().size(), 1u);
        EXPECT_EQ(text_of(*animations.at_pointer("/0/element_id")), "7");
    }
    // The first scene's duration of 900 equalled its last keyframe time, so it follows the
    // content. The animation left has no keyframes, which brings it down to 0.
    EXPECT_EQ(text_of(*doc.at_pointer("/scenes/0/timelines/timelines/0/duration")), "0");
    EXPECT_EQ(text_of(*doc.at_pointer("/scenes/1/timelines/timelines/0/duration")), "5000");
}

} // namespace
} // namespace kesmo::project
