/*
 * Checks how scene and element names are compared, proposed and changed, and which resources a
 * background image may refer to. Two of the name tests use one small manifest that puts each name
 * in a different place, so a row shows which places a rule searches. The rename test reads the
 * changed project out of each outcome and does not commit it, so each call starts from the same
 * names.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/scenes/background_image.hpp>
#include <kesmo/project/scenes/scene_names.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

// Element id 1001 occurs in scene 1, in scene 2 and in the across-scene layer. An id is therefore
// only meaningful together with its scene or layer, and a lookup by id alone could skip the wrong
// name.
constexpr const char* names_text = R"({"document":{"docVersion":4,"scenes":[
  {"id":1,"name":"Intro","children":[{"id":1001,"name":"Logo"},{"id":1002,"name":"Title"}]},
  {"id":2,"name":"Outro","children":[{"id":1001,"name":"Credits"}]}],
 "acrossScenes":[{"id":0,"name":"Layer","children":[{"id":1001,"name":"Badge"}]}]}})";

TEST(SceneNames, AppliesTheRuleOfEachKindOfName) {
    KESMO_PARSE_OK(project, names_text);
    // `thing` tells whether the layer itself or one of its elements is being renamed; `element_id`
    // is 0 where it is the layer.
    struct Row {
        const char* name;
        NamedLayer layer;
        NamedThing thing;
        std::int64_t element_id;
        const char* candidate;
        bool taken;
    };
    // The item being renamed is left out of the comparison, so keeping its own name is allowed.
    // "Credits", an element of scene 2, is free for scene 1 but taken for the across-scene layer,
    // which is compared with the elements of all scenes.
    const Row rows[] = {
        // Renaming scene 1.
        {"own scene name", NamedLayer::Scene, NamedThing::Layer, 0, "Intro", false},
        {"other scene", NamedLayer::Scene, NamedThing::Layer, 0, "Outro", true},
        {"own element", NamedLayer::Scene, NamedThing::Layer, 0, "Logo", true},
        {"element of another scene", NamedLayer::Scene, NamedThing::Layer, 0, "Credits", false},
        {"across layer", NamedLayer::Scene, NamedThing::Layer, 0, "Layer", true},
        {"across element", NamedLayer::Scene, NamedThing::Layer, 0, "Badge", true},
        {"case differs", NamedLayer::Scene, NamedThing::Layer, 0, "intro", false},
        // Renaming element 1001 of scene 1.
        {"element keeps its name", NamedLayer::Scene, NamedThing::Element, 1001, "Logo", false},
        {"element takes a sibling's", NamedLayer::Scene, NamedThing::Element, 1001, "Title", true},
        {"element takes its scene's", NamedLayer::Scene, NamedThing::Element, 1001, "Intro", true},
        // Renaming the across-scene layer, then its element 1001.
        {"layer keeps its name", NamedLayer::Across, NamedThing::Layer, 0, "Layer", false},
        {"layer takes an element of any scene", NamedLayer::Across, NamedThing::Layer, 0, "Credits",
         true},
        {"layer takes its own element", NamedLayer::Across, NamedThing::Layer, 0, "Badge", true},
        {"across element keeps its name", NamedLayer::Across, NamedThing::Element, 1001, "Badge",
         false},
        {"across element takes the layer's", NamedLayer::Across, NamedThing::Element, 1001, "Layer",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            find_scene_by_name(project, 1, row.layer, row.thing, row.element_id, row.candidate),
            row.taken);
    }
}

TEST(SceneNames, NameListOfSceneRecords) {
    // A name that is missing or is not text gives an empty string and no refusal, and the records
    // keep their order.
    const json::Value scenes =
        testing::parse(R"([{"id":2,"name":"B"},{"id":1,"name":7},{"id":3}])");
    auto names = scene_name_list(scenes.as_array());
    ASSERT_TRUE(names) << names.error().message;
    EXPECT_EQ(*names,
              (std::vector<std::pair<std::int64_t, std::string>>{{2, "B"}, {1, ""}, {3, ""}}));
    // An id is required and must be a number: the text "3" is reported as missing, and the valid
    // record before it does not save the list.
    auto missing = scene_name_list(testing::parse(R"([{"id":2},{"id":"3"}])").as_array());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Missing id in clipboard data");
}

TEST(SceneNames, DefaultNamesTakeTheFirstFreeNumber) {
    struct Row {
        std::vector<std::string> names;
        const char* base;
        const char* expected;
    };
    // An empty base gives "Scene_" with a number, and the first gap is used: with 1 and 3 taken
    // the result is Scene_2, not Scene_4. A given base is tried without a number first, so "Intro"
    // is followed by Intro_1 and then Intro_2. Case counts, so "scene_1" does not block Scene_1.
    const Row rows[] = {
        {{"Scene_1", "Scene_2"}, "", "Scene_3"},
        {{"Scene_1", "Scene_3"}, "", "Scene_2"},
        {{"Intro", "Intro_1"}, "Intro", "Intro_2"},
        {{"Outro"}, "Intro", "Intro"},
        {{"scene_1"}, "", "Scene_1"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(default_scene_name(row.names, row.base), row.expected) << row.base;
}

TEST(SceneNames, RenameChecksTheNameAndWritesItNormalised) {
    KESMO_PARSE_OK(project, names_text);
    struct Refusal {
        std::int64_t scene;
        std::int64_t layer;
        const char* name;
        const char* message;
    };
    // Layer 0 is the scene itself and 1 the across-scene layer; 2 does not exist. The name of
    // three spaces is refused because nothing is left of it once normalised.
    const Refusal refusals[] = {
        {9, 0, "X", "Unknown scene"},
        {1, 2, "X", "Unknown scene layer"},
        {1, 0, "   ", "Invalid scene name"},
        {1, 0, "Logo", "The scene name already exists.\nPlease enter another name."},
        {1, 0, "Badge", "The scene name already exists.\nPlease enter another name."},
        {1, 1, "Credits", "The scene name already exists.\nPlease enter another name."},
    };
    for (const Refusal& r : refusals) {
        auto renamed = rename_scene(project, r.scene, r.layer, r.name);
        ASSERT_FALSE(renamed) << r.name;
        EXPECT_EQ(renamed.error().message, r.message);
    }
    // Another scene's element name is free for this scene.
    auto renamed = rename_scene(project, 1, 0, "  Opening   credits ");
    ASSERT_TRUE(renamed) << renamed.error().message;
    ASSERT_TRUE(renamed->is_changed());
    EXPECT_EQ(testing::document_of(*renamed->changed).at_pointer("/scenes/0/name")->as_string(),
              "Opening credits");
    // The project still has its first names, as the rename above was not committed. " Intro " is
    // therefore the current name, and the call succeeds without a changed project.
    auto same = rename_scene(project, 1, 0, " Intro ");
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->is_changed());
    // With layer 1 the across-scene layer is renamed, even though the call also names scene 2.
    auto layer = rename_scene(project, 2, 1, "Top");
    ASSERT_TRUE(layer && layer->is_changed());
    EXPECT_EQ(testing::document_of(*layer->changed).at_pointer("/acrossScenes/0/name")->as_string(),
              "Top");
}

TEST(BackgroundImage, AcceptsOnlyAUsableImageResource) {
    auto document = json::parse(R"({"resources":[{"id":4,"type":0},{"id":5,"type":1},
        {"id":6,"type":0,"deleted":true},{"id":7,"type":0,"deleted":false}]})");
    ASSERT_TRUE(document);
    struct Row {
        const char* change;
        bool accepted;
    };
    // A change without a background passes, and so do the ids 0 and -1, although no resource has
    // them. Of the positive ids, 5 has the wrong type, 6 is deleted and 9 does not exist. Resource
    // 7 shows that a deleted flag of false is the same as none.
    const Row rows[] = {
        {R"({})", true},
        {R"({"background":{"image_resource_id":0}})", true},
        {R"({"background":{"image_resource_id":-1}})", true},
        {R"({"background":{"image_resource_id":4.0}})", true},
        {R"({"background":{"image_resource_id":4}})", true},
        {R"({"background":{"image_resource_id":7}})", true},
        {R"({"background":{"image_resource_id":5}})", false},
        {R"({"background":{"image_resource_id":6}})", false},
        {R"({"background":{"image_resource_id":9}})", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        auto result = background_image_resource(*document, *json::parse(row.change));
        EXPECT_EQ(result.has_value(), row.accepted);
        if (!result) {
            EXPECT_EQ(result.error().message, "Unknown background image resource");
        }
    }
    // With no resources table at all, an id that needs looking up is refused like an unknown one.
    auto without_table = background_image_resource(
        json::Value(json::Object()), *json::parse(R"({"background":{"image_resource_id":4}})"));
    EXPECT_FALSE(without_table);
}

} // namespace
} // namespace kesmo::project
