// Copying selected elements with what they need for a paste elsewhere.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/clipboard/element_layer_copy.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

// Scene 1 (layouts base and (1, 0)): a group 10 at (200, 100) holding 11 at
// (10, 20); a locked group 20 holding 21; a rectangle 30 whose action runs
// function 1 and targets the across element 901. Timeline 1 animates 11
// with function 1, timeline 2 animates 30 with function 4.
std::string document(const char* breakpoints = R"({"responsiveMode":false,"hCurrentId":4})") {
    // The breakpoints go into the text as raw JSON, so a test can switch the responsive mode
    // without a second document. The scene's nextChildId of 1000 lies above the ids in use, across
    // elements included, which lets a test tell a fresh id from an old one.
    return std::string(R"({"docVersion":4,"width":1000,"height":500,"layoutBreakpoints":)") +
           breakpoints +
           R"(,"resources":[],
    "scripts":{"current_id":4,"functions":[{"id":1,"name":"init","uuid":"fn-1"},{"id":4,"name":"go","uuid":"fn-4"}]},
    "acrossScenes":[{"id":900,"name":"Across","type":8,"children":[{"id":901,"name":"E901","type":5}]}],
    "scenes":[{"id":1,"name":"A","type":8,"nextChildId":1000,
      "respProps":[{"hLayoutId":0,"vLayoutId":0},{"hLayoutId":1,"vLayoutId":0}],
      "children":[
        {"id":10,"name":"E10","type":6,"respProps":[
            {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":200,"t":100,"unitX":0,"unitY":0,"w":100,"h":100}}},
            {"hLayoutId":1,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"unitX":0,"unitY":0,"w":100,"h":100}}}],
         "children":[{"id":11,"name":"E11","type":5,"respProps":[
            {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":10,"t":20,"unitX":0,"unitY":0,"w":20,"h":20}}}]}]},
        {"id":20,"name":"E20","type":6,"isLocked":true,"children":[{"id":21,"name":"E21","type":5}]},
        {"id":30,"name":"E30","type":5,"actions":[{"function_id":1},{"element_id":[901]}]}],
      "timelines":{"current_timeline":1,"timelines":[
        {"id":1,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":11,"playback":[{"function_id":1}]}]}]},
        {"id":2,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":30,"playback":[{"function_id":4}]}]}]}]}}]})";
}

// On a parse error the test is marked as failed and an empty Project comes back, so callers need
// no check of their own.
Project project_of(const std::string& text) {
    auto project = parse_manifest(R"({"document":)" + text + "}");
    EXPECT_TRUE(project) << (project ? "" : project.error().message);
    return project ? std::move(*project) : Project{};
}

// Always copies from scene 1. The container folder does not exist, which does no harm as the
// document has no resources to read.
Result<CopiedElements> copy(const Project& project, std::vector<SelectedEntry> selection,
                            std::optional<std::int64_t> timeline = std::nullopt) {
    ResourceSource source = FolderSource{std::filesystem::path("/nonexistent-kesmo-layer-copy")};
    return copy_element_layers(project, source, 1, selection, timeline);
}

// Lists only the elements at the top of the layer, in their order; children inside a copied group
// do not appear. Each element must have an integer id, since the lookup is dereferenced unchecked.
std::vector<std::int64_t> top_ids(const CopiedLayer& layer) {
    std::vector<std::int64_t> ids;
    for (const json::Value& element : layer.elements)
        ids.push_back(*element.find("id")->as_integer());
    return ids;
}

TEST(CopyElementLayers, RefusesWhatCannotBeEdited) {
    const Project project = project_of(document());
    struct Case {
        std::vector<SelectedEntry> selection;
        std::optional<std::int64_t> timeline;
        const char* message;
    };
    // The second number of an entry tells where its element lives: 0 goes with the scene's own
    // elements and 1 with across elements. Entry {30, 2} therefore names nothing editable although
    // 30 exists. Timelines 1 and 2 exist, so 7 is refused by name rather than ignored.
    const Case cases[] = {
        {{{21, 0}}, {}, "Select editable elements"}, // unlocked, inside a locked group
        {{}, {}, "Select editable elements"},
        {{{30, 2}}, {}, "Select editable elements"},
        {{{30, 0}}, 7, "Missing copied timeline"},
    };
    for (const Case& c : cases) {
        auto copied = copy(project, c.selection, c.timeline);
        ASSERT_FALSE(copied) << c.message;
        EXPECT_EQ(copied.error().message, c.message);
    }
    ResourceSource source = FolderSource{std::filesystem::path("/nonexistent-kesmo-layer-copy")};
    const std::vector<SelectedEntry> one{{30, 0}};
    // The selection is valid in scene 1, so the scene id alone causes this refusal.
    auto unknown = copy_element_layers(project, source, 5, one);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Unknown scene");
}

TEST(CopyElementLayers, GroupsComeOnceAndNestedElementsKeepTheirStagePosition) {
    const Project project = project_of(document());
    // 11 is selected along with its group 10. It travels inside the group and is not listed a
    // second time.
    auto group = copy(project, {{10, 0}, {11, 0}});
    ASSERT_TRUE(group) << group.error().message;
    EXPECT_EQ(top_ids(group->layer), (std::vector<std::int64_t>{10}));
    // Origins run parallel to the layer's elements: origins[0] describes elements[0].
    EXPECT_FALSE(group->layer.origins[0].nested);

    auto nested = copy(project, {{11, 0}});
    ASSERT_TRUE(nested) << nested.error().message;
    EXPECT_EQ(top_ids(nested->layer), (std::vector<std::int64_t>{11}));
    EXPECT_TRUE(nested->layer.origins[0].nested);
    EXPECT_EQ(nested->layer.origins[0].group_id, 10);
    // Layout (1, 0) has no entry of its own for 11: its base entry counts.
    EXPECT_EQ(nested->nested_positions,
              (NestedPositions{{{11, LayoutPair{0, 0}}, StagePoint{210, 120}},
                               {{11, LayoutPair{1, 0}}, StagePoint{10, 20}}}));
    // Only the record that animates 11 comes along; timeline 2 animates 30, which is not copied.
    ASSERT_EQ(nested->layer.animations.size(), 1u);
    EXPECT_EQ(nested->layer.animations[0].timeline_id, 1);
}

TEST(CopyElementLayers, AcrossElementsJoinTheSceneUnderFreshIds) {
    const Project project = project_of(document());
    // 901 is given with 1 because it belongs to the across scene and not to scene 1.
    auto copied = copy(project, {{30, 0}, {901, 1}});
    ASSERT_TRUE(copied) << copied.error().message;
    const std::vector<std::int64_t> ids = top_ids(copied->layer);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], 30);
    // The across element gets an id at or above the scene's nextChildId, so it cannot clash with a
    // scene element. The test does not fix the exact number.
    EXPECT_GE(ids[1], 1000);
    // The action of 30 follows 901 to its new id, and the one-element list [901] is written as a
    // plain number. Function 1 keeps its id, as functions are renumbered only when pasting.
    EXPECT_EQ(text_of(*copied->layer.elements[0].find("actions")),
              R"([{"function_id":1},{"element_id":)" + std::to_string(ids[1]) + "}]");
}

TEST(CopyElementLayers, TheCopiedTimelineDecidesTheFunctionsAndTheLayoutIsRecorded) {
    {
        const Project project = project_of(document());
        auto copied = copy(project, {{10, 0}});
        ASSERT_TRUE(copied) << copied.error().message;
        // hCurrentId is 4 in this document too, but it does not count while responsiveMode is
        // false.
        EXPECT_EQ(copied->source_layout, (LayoutPair{0, 0})); // not responsive
        // The group's child 11 is animated in timeline 1 with function 1. Function 4 belongs to an
        // animation of 30 and stays behind.
        EXPECT_EQ(copied->assets.functions.size(), 1u);
        EXPECT_TRUE(copied->assets.functions.contains(1));
    }
    {
        const Project project =
            project_of(document(R"({"responsiveMode":true,"hCurrentId":4,"vCurrentId":2})"));
        // Timeline 2 animates 30 with function 4; its function 1 comes from the element.
        auto copied = copy(project, {{30, 0}}, 2);
        ASSERT_TRUE(copied) << copied.error().message;
        // In responsive mode the layout is taken from hCurrentId and vCurrentId.
        EXPECT_EQ(copied->source_layout, (LayoutPair{4, 2}));
        EXPECT_EQ(copied->timeline_id, 2);
        EXPECT_EQ(copied->assets.functions.size(), 2u);
        // Timeline 1 does not animate 30, so only function 1 from the element's own action is
        // gathered.
        auto first = copy(project, {{30, 0}}, 1);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->assets.functions.size(), 1u);
        EXPECT_EQ(first->layer.animations.size(), 1u); // every timeline's records travel
    }
}

} // namespace
} // namespace kesmo::project
