/*
 * Checks three helpers on parsed documents: one fills in the settings of timelines in scenes and
 * across layers, one selects a scene's current timeline, and one looks up an item's id in a list.
 * Each is also given input that does not fit, such as a scene without timelines or an id that is
 * not an integer.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/document_tree.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

TEST(ForEachTimeline, CompletesTimelinesOfScenesAndTheAcrossLayer) {
    // The scene without timelines and the bare 7 must be stepped over without an error.
    json::Value document = parse(R"({
        "scenes":[{"timelines":{"timelines":[{"id":1,"grid_size":3}]}},{"name":"no timelines"},7],
        "acrossScenes":[{"timelines":{"timelines":[{"id":5}]}}]})");
    for_each_timeline(document);
    const json::Value* scene_timeline = document.at_pointer("/scenes/0/timelines/timelines/0");
    ASSERT_TRUE(scene_timeline);
    // The scene had a grid_size of 3, so completing a timeline also overwrites this value and does
    // not just add what is absent.
    EXPECT_EQ(scene_timeline->find("grid_size")->number_text(), "1");
    EXPECT_EQ(scene_timeline->find("next_preset_id")->number_text(), "2000");
    const json::Value* across_timeline =
        document.at_pointer("/acrossScenes/0/timelines/timelines/0");
    ASSERT_TRUE(across_timeline);
    EXPECT_TRUE(across_timeline->find("show_snapping")->is_true());
    EXPECT_EQ(json::write_compact(*document.at_pointer("/scenes/1")), R"({"name":"no timelines"})");

    json::Value bare = parse(R"({"scenes":[{"id":1}],"acrossScenes":null})");
    // With no timelines anywhere and a null in place of the across list, nothing may be added to
    // the document.
    json::Value before = bare;
    for_each_timeline(bare);
    EXPECT_EQ(bare, before);
}

TEST(SetCurrentTimeline, SelectsOnlyATimelineTheSceneHas) {
    json::Value scene =
        parse(R"({"timelines":{"current_timeline":1,"timelines":[{"id":1},{"id":3.0},{"id":4}]}})");
    set_current_timeline(scene, 4);
    EXPECT_EQ(scene.at_pointer("/timelines/current_timeline")->number_text(), "4");
    set_current_timeline(scene, 3); // written 3.0: not the integer 3
    set_current_timeline(scene, 9);
    // No id at all, like an unknown one, leaves the selection at 4.
    set_current_timeline(scene, std::nullopt);
    EXPECT_EQ(scene.at_pointer("/timelines/current_timeline")->number_text(), "4");

    // The member is created when the scene has the timeline but no selection yet.
    json::Value without_current = parse(R"({"timelines":{"timelines":[{"id":2}]}})");
    set_current_timeline(without_current, 2);
    EXPECT_EQ(without_current.at_pointer("/timelines/current_timeline")->number_text(), "2");
}

TEST(HasListedId, MatchesIntegerIdsOnly) {
    const std::vector<std::int64_t> ids{2, 5, -7};
    EXPECT_TRUE(has_listed_id(ids, parse(R"({"id":5})")));
    EXPECT_TRUE(has_listed_id(ids, parse(R"({"id":-7})")));
    EXPECT_FALSE(has_listed_id(ids, parse(R"({"id":"5"})")));
    EXPECT_FALSE(has_listed_id(ids, parse(R"({"id":5.5})")));
    // A number written with a fraction is not an integer here, even when the fraction is zero.
    EXPECT_FALSE(has_listed_id(ids, parse(R"({"id":5.0})")));
    EXPECT_FALSE(has_listed_id(ids, parse(R"({"id":3})")));
    EXPECT_FALSE(has_listed_id(ids, parse(R"({"name":"no id"})")));
}

} // namespace
} // namespace kesmo::project
