// Copying whole scenes, pasting them into the same or another document and
// inserting a blank scene.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/clipboard/scene_clipboard.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "../project_test_support.hpp"
#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;
using testing::parse;
using testing::text_of;

ResourceSource nowhere() {
    return FolderSource{std::filesystem::path("/nonexistent-kesmo-scene-paste")};
}

std::string scene(std::int64_t id, const std::string& name, const std::string& children = "[]",
                  const std::string& events = "[]") {
    return R"({"id":)" + std::to_string(id) + R"(,"name":")" + name +
           R"(","type":8,"isSelected":false,"nextChildId":100,"children":)" + children +
           R"(,"events":)" + events +
           R"(,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"w":800,"h":600}}}],
           "timelines":{"current_timeline":1,"timelines":[{"id":1,"events":[],"triggers":[],
           "respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[]}]}]}})";
}

std::string document(const std::string& scenes, const std::string& extra = "") {
    return R"({"document":{"docVersion":4,"width":800,"height":600,"resources":[],)" + extra +
           R"("scenes":[)" + scenes + "]}}";
}

json::Value document_of(const Project& project) {
    return *parse(manifest_text(project)).find("document");
}

CopiedScenes copy_of(const Project& project, std::vector<std::int64_t> ids) {
    ResourceSource source = nowhere();
    auto copy = copy_scenes(project, source, ids);
    EXPECT_TRUE(copy) << (copy ? "" : copy.error().message);
    return copy ? std::move(*copy) : CopiedScenes{};
}

std::vector<std::int64_t> scene_ids(const json::Value& document) {
    std::vector<std::int64_t> ids;
    for (const json::Value& record : document.find("scenes")->as_array())
        ids.push_back(*record.find("id")->as_integer());
    return ids;
}

TEST(SceneClipboard, CopyKeepsDocumentOrderAndRefusesStaleSelections) {
    KESMO_PARSE_OK(source, document(scene(1, "A") + "," + scene(2, "") + "," + scene(3, "C")));
    const CopiedScenes copy = copy_of(source, {3, 1});
    ASSERT_EQ(copy.scenes.size(), 2u);
    EXPECT_EQ(*copy.scenes[0].find("name"), json::Value("A"));
    EXPECT_EQ(*copy.scenes[1].find("name"), json::Value("C"));
    EXPECT_EQ(copy.names.at(2), "");

    ResourceSource source_files = nowhere();
    for (const auto& [ids, message] :
         std::vector<std::pair<std::vector<std::int64_t>, std::string>>{
             {{}, "Select a scene"},
             {{1, 1}, "The selected scenes changed"},
             {{9}, "The selected scenes changed"}}) {
        auto refused = copy_scenes(source, source_files, ids);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, message);
    }
}

TEST(SceneClipboard, PastedIdsFollowTheCounterAndNamesStayUnique) {
    KESMO_PARSE_OK(source, document(scene(1, "Intro") + "," + scene(2, "")));
    const CopiedScenes copy = copy_of(source, {1, 2});
    KESMO_PARSE_OK(destination, document(scene(1, "Intro") + "," + scene(2, "Intro_1") + "," +
                                         scene(7, "Scene_1")));
    const std::string before = manifest_text(destination);
    for (const auto& [counter, first] : {std::pair{10, 10}, std::pair{3, 8}}) {
        destination.next_scene_id = counter;
        auto pasted = paste_copied_scenes(destination, {}, 2, copy, false, std::nullopt);
        ASSERT_TRUE(pasted) << pasted.error().message;
        EXPECT_EQ(pasted->ids, (std::vector<std::int64_t>{first, first + 1}));
        EXPECT_FALSE(pasted->left_out);
        const json::Value after = document_of(*pasted->project);
        EXPECT_EQ(scene_ids(after), (std::vector<std::int64_t>{1, 2, first, first + 1, 7}));
        const json::Array& scenes = after.find("scenes")->as_array();
        EXPECT_EQ(*scenes[2].find("name"), json::Value("Intro_2"));
        EXPECT_EQ(*scenes[3].find("name"), json::Value("Scene_2"));
        EXPECT_EQ(*scenes[0].find("isSelected"), json::Value(false));
        EXPECT_EQ(*scenes[3].find("isSelected"), json::Value(true));
    }
    EXPECT_EQ(manifest_text(destination), before);

    // A document without scenes takes them at the start; twice gives "_1".
    KESMO_PARSE_OK(empty, document(""));
    auto once = paste_copied_scenes(empty, {}, std::nullopt, copy, false, std::nullopt);
    ASSERT_TRUE(once) << once.error().message;
    auto twice =
        paste_copied_scenes(*once->project, {}, once->ids.front(), copy, false, std::nullopt);
    ASSERT_TRUE(twice) << twice.error().message;
    std::vector<std::string> names;
    const json::Value twice_document = document_of(*twice->project);
    for (const json::Value& record : twice_document.find("scenes")->as_array())
        names.push_back(record.find("name")->as_string());
    EXPECT_EQ(names, (std::vector<std::string>{"Intro", "Intro_1", "Scene_2", "Scene_1"}));
}

TEST(SceneClipboard, PasteTargetMustBeShown) {
    KESMO_PARSE_OK(source, document(scene(1, "A")));
    const CopiedScenes copy = copy_of(source, {1});
    const std::pair<std::optional<std::int64_t>, std::string> rows[] = {
        {std::nullopt, "Select a paste scene"}, {9, "The paste scene changed"}};
    for (const auto& [shown, message] : rows) {
        auto refused = paste_copied_scenes(source, {}, shown, copy, true, std::nullopt);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, message);
    }
    source.next_scene_id = 2147483647;
    auto full = paste_copied_scenes(source, {}, 1, copy, true, std::nullopt);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message, "No available scene ID");
}

TEST(SceneClipboard, SceneAndAcrossReferencesFollowTheDestination) {
    // A jumps to B (copied), C (not copied, a namesake in the destination)
    // and D (no namesake); it targets across elements 7 (there) and 8 (gone).
    const std::string actions =
        R"([{"type":"click","actions":[{"scene_id":2},{"scene_id":3},{"scene_id":4},
           {"element_id":[7]},{"element_id":[8]},{"element_id":5}]}])";
    const std::string across =
        R"("acrossScenes":[{"id":0,"name":"Across","children":[{"id":7,"type":5}],"respProps":[]}],)";
    KESMO_PARSE_OK(source, document(scene(1, "A", "[]", actions) + "," + scene(2, "B") + "," +
                                        scene(3, "C") + "," + scene(4, "D"),
                                    across));
    const CopiedScenes copy = copy_of(source, {1, 2});

    auto same = paste_copied_scenes(source, {}, 4, copy, true, std::nullopt);
    ASSERT_TRUE(same) << same.error().message;
    const json::Value same_document = document_of(*same->project);
    const json::Value& same_events = *same_document.at_pointer("/scenes/4/events/0/actions");
    EXPECT_EQ(text_of(same_events),
              R"([{"scene_id":2},{"scene_id":3},{"scene_id":4},{"element_id":[7]},)"
              R"({"element_id":-20},{"element_id":5}])");

    KESMO_PARSE_OK(other, document(scene(1, "X") + "," + scene(9, "C"), across));
    auto elsewhere = paste_copied_scenes(other, {}, 1, copy, false, std::nullopt);
    ASSERT_TRUE(elsewhere) << elsewhere.error().message;
    ASSERT_EQ(elsewhere->ids, (std::vector<std::int64_t>{10, 11}));
    const json::Value other_document = document_of(*elsewhere->project);
    const json::Value& other_events = *other_document.at_pointer("/scenes/1/events/0/actions");
    EXPECT_EQ(text_of(other_events),
              R"([{"scene_id":11},{"scene_id":9},{"scene_id":-1},{"element_id":-20},)"
              R"({"element_id":-20},{"element_id":5}])");
}

TEST(SceneClipboard, ScenesUsingTheCurrentSymbolAreLeftOut) {
    const std::string symbol_resource =
        R"("resources":[{"id":3,"type":3,"name":"S","uuid":"SYM-1","fileName":"s.kesmosym"}],)";
    const std::string with_symbol =
        R"([{"id":10,"type":7,"resourceId":3,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}}]}])";
    std::string text = document(scene(1, "Uses", with_symbol) + "," + scene(2, "Plain"));
    text.replace(text.find(R"("resources":[],)"), 15, symbol_resource);
    KESMO_PARSE_OK(source, text);
    source.renamed_files.emplace("s.kesmosym", FileBytes(std::string(R"({"document":{}})")));
    // The symbol's own document: its resource again, its uuid in another case.
    std::string symbol_text = document(scene(1, "Main"));
    symbol_text.replace(
        symbol_text.find(R"("resources":[],)"), 15,
        R"("resources":[{"id":3,"type":3,"name":"S","uuid":"sym-1","fileName":"s.kesmosym"}],)");
    KESMO_PARSE_OK(symbol_document, symbol_text);
    symbol_document.renamed_files.emplace("s.kesmosym",
                                          FileBytes(std::string(R"({"document":{}})")));

    const CopiedScenes both = copy_of(source, {1, 2});
    auto pasted = paste_copied_scenes(symbol_document, {}, 1, both, false, 3);
    ASSERT_TRUE(pasted) << pasted.error().message;
    EXPECT_TRUE(pasted->left_out);
    ASSERT_EQ(pasted->ids.size(), 1u);
    const json::Value kept = document_of(*pasted->project);
    EXPECT_EQ(*kept.at_pointer("/scenes/1/name"), json::Value("Plain"));

    const CopiedScenes only_symbol = copy_of(source, {1});
    auto none = paste_copied_scenes(symbol_document, {}, 1, only_symbol, false, 3);
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_TRUE(none->left_out);
    EXPECT_FALSE(none->project);
    EXPECT_TRUE(none->ids.empty());

    // Without a current symbol everything goes.
    auto plain = paste_copied_scenes(symbol_document, {}, 1, both, false, std::nullopt);
    ASSERT_TRUE(plain) << plain.error().message;
    EXPECT_EQ(plain->ids.size(), 2u);
}

TEST(SceneClipboard, BlankSceneTakesTheFirstFreeNameAndTheStageSize) {
    KESMO_PARSE_OK(empty, document(""));
    empty.next_scene_id = 5;
    auto added = insert_blank_scene(empty, false);
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(added->result, 5);
    const json::Value after = document_of(*added->changed);
    const json::Value& record = after.find("scenes")->as_array().front();
    EXPECT_EQ(*record.find("name"), json::Value("Scene_1"));
    EXPECT_EQ(*record.find("isSelected"), json::Value(true));
    auto box = [](const json::Value& blank) {
        const json::Value& path = *blank.at_pointer("/respProps/0/values/path");
        return text_of(json::Array{*path.find("w"), *path.find("h"), *path.find("unitW"),
                                   *path.find("unitH")});
    };
    EXPECT_EQ(box(record), "[800,600,0,0]");

    std::string responsive = document(scene(1, "Scene_1"));
    responsive.replace(responsive.find(R"("resources")"), 0, R"("initResponsive":true,)");
    KESMO_PARSE_OK(fluid, responsive);
    auto symbol_scene = insert_blank_scene(fluid, true);
    ASSERT_TRUE(symbol_scene) << symbol_scene.error().message;
    const json::Value fluid_after = document_of(*symbol_scene->changed);
    EXPECT_EQ(symbol_scene->result, 2);
    const json::Value& second = fluid_after.find("scenes")->as_array()[1];
    EXPECT_EQ(*second.find("name"), json::Value("Scene_2"));
    EXPECT_EQ(*fluid_after.at_pointer("/scenes/0/isSelected"), json::Value(false));
    EXPECT_EQ(box(second), "[1,1,1,1]");
    EXPECT_EQ(*second.at_pointer("/respProps/0/values/background/fillStyle"),
              json::Value::integer(0));

    KESMO_PARSE_OK(full, document(scene(2147483647, "Last")));
    auto refused = insert_blank_scene(full, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "No available object IDs");
}

TEST(SceneClipboard, TimelinesFitTheDestinationLayoutsAndContent) {
    // Element 5 keys to 1000, across element 9 to 3000.
    json::Value record = parse(R"({"timelines":{"timelines":[
        {"id":1,"duration":3000,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
          {"element_id":5,"inherit":[1],"keyframes":[{"keyValues":[{"time":1000}]}]},
          {"element_id":[9],"keyframes":[{"keyValues":[{"time":3000}]}]}]}]},
        {"id":2,"duration":5000,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
          {"element_id":[9],"keyframes":[{"keyValues":[{"time":3000}]}]}]}]},
        {"id":3,"duration":500,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
          {"element_id":5,"keyframes":[{"keyValues":[{"time":1000}]}]},
          {"element_id":[9],"keyframes":[{"keyValues":[{"time":3000}]}]}]}]}]}})");
    const AcrossLayerIds across{{4}, {4}};
    const std::set<LayoutPair> layouts{{0, 0}, {1, 0}};
    ASSERT_TRUE(place_pasted_timelines(record, layouts, false, across, {}));
    const json::Array& timelines = record.at_pointer("/timelines/timelines")->as_array();
    // Followed the content down; a longer one stays; a shorter one grows.
    EXPECT_EQ(*timelines[0].find("duration"), json::Value::integer(1000));
    EXPECT_EQ(*timelines[1].find("duration"), json::Value::integer(5000));
    EXPECT_EQ(*timelines[2].find("duration"), json::Value::integer(1000));
    const json::Array& entries = timelines[0].find("respAnims")->as_array();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(
        text_of(entries[1]),
        R"({"animations":[{"element_id":5,"inherit":[],"keyframes":[{"keyValues":[{"time":1000}]}]},)"
        R"({"element_id":[4],"inherit":[],"keyframes":[],"playback":[],"preset_anims":[]}],)"
        R"("hLayoutId":1,"vLayoutId":0})");
    EXPECT_EQ(*entries[0].at_pointer("/animations/0/inherit"), parse("[1]"));

    json::Value broken =
        parse(R"({"timelines":{"timelines":[{"respAnims":[{"animations":{}}]}]}})");
    auto invalid = place_pasted_timelines(broken, layouts, false, across, {});
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().message, "Invalid timeline tracks");
    json::Value bare = parse(R"({"timelines":{}})");
    auto missing = place_pasted_timelines(bare, layouts, false, across, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Missing copied timelines");
}

} // namespace
} // namespace kesmo::project
