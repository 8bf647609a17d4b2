// Deleting selected scenes and the scene shown afterwards.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/scenes/scene_deletion.hpp>

#include "../project_test_support.hpp"
#include "../test_json.hpp"

namespace kesmo::project {
namespace {

// Scenes A B C D with ids 1 to 4.
const std::string four_scenes = R"({"document":{"docVersion":4,"resources":[],"scenes":[
    {"id":1,"name":"A","isSelected":true},{"id":2,"name":"B"},{"id":3,"name":"C"},{"id":4,"name":"D"}]}})";

// Runs the choice of scene on the bare scene array, without a project. An empty optional means
// that no scene is left to show.
TEST(SceneDeletion, TheSceneShownAfterwards) {
    json::Array scenes = testing::parse(four_scenes).at_pointer("/document/scenes")->as_array();
    struct Case {
        std::vector<std::int64_t> deleted;
        std::optional<std::int64_t> shown;
    };
    // Deleting 1 moves on to the next scene, 2. Deleting 3 and 4 leaves nothing behind them, so
    // the choice falls back to 2. Deleting 2 and 4 leaves 3 between them.
    for (const Case& c :
         std::vector<Case>{{{2, 4}, 3}, {{3, 4}, 2}, {{1}, 2}, {{1, 2, 3, 4}, {}}}) {
        auto shown = scene_shown_after_delete(scenes, c.deleted);
        ASSERT_TRUE(shown) << shown.error().message;
        EXPECT_EQ(*shown, c.shown) << c.deleted.size();
    }
    // The record without an id is not the one being deleted, yet the whole call is refused.
    json::Array broken = testing::parse(R"([{"id":1},{"name":"x"}])").as_array();
    auto refused = scene_shown_after_delete(broken, std::vector<std::int64_t>{1});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Missing id in clipboard data");
}

TEST(SceneDeletion, RemovesTheScenesAndSelectsTheShownOne) {
    KESMO_PARSE_OK(project, four_scenes);
    // Kept to show that the deletion returns a changed project and leaves the one passed in as it
    // was.
    const std::string before = testing::manifest_text(project);
    std::vector<std::int64_t> ids{2, 4};
    auto outcome = delete_selected_scenes(project, ids);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(outcome->result, 3);
    ASSERT_TRUE(outcome->changed);
    // Scene A had the selected flag and keeps the key with the value false, while C, the scene
    // reported as shown, gains it as true.
    EXPECT_EQ(testing::text_of(*testing::parse(testing::manifest_text(*outcome->changed))
                                    .at_pointer("/document/scenes")),
              R"([{"id":1,"isSelected":false,"name":"A"},{"id":3,"isSelected":true,"name":"C"}])");
    EXPECT_EQ(testing::manifest_text(project), before);

    // The project still holds all four scenes, so they can all be deleted here; that succeeds with
    // no scene to show.
    std::vector<std::int64_t> all{1, 2, 3, 4};
    auto emptied = delete_selected_scenes(project, all);
    ASSERT_TRUE(emptied) << emptied.error().message;
    EXPECT_EQ(emptied->result, std::nullopt);

    // Scene 2 exists, but the unknown id 9 beside it is enough to refuse the whole selection.
    for (auto [selected, message] : std::vector<std::pair<std::vector<std::int64_t>, std::string>>{
             {{}, "Select a scene"}, {{2, 9}, "The selected scenes changed"}}) {
        auto refused = delete_selected_scenes(project, selected);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, message);
    }
}

} // namespace
} // namespace kesmo::project
