#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/organisation/across_layer_operations.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::document_of;
using testing::manifest_text;
using testing::text_of;

// Across layer: A (1), B (2), group G (3) of C (4) and D (5), locked E (6).
// Both scenes animate A with an effect preset; scene 2 also animates B.
std::string manifest(const std::string& scene2_extra = "") {
    auto timeline = [](const std::string& animations) {
        return R"({"current_timeline":1,"timelines":[{"id":1,"duration":1000,"next_preset_id":2000,"respAnims":[
          {"hLayoutId":0,"vLayoutId":0,"animations":[)" +
               animations + "]}]}]}";
    };
    const std::string anim_a =
        R"({"element_id":[1],"inherit":[],"keyframes":[],"preset_anims":[{"effectId":2000,"keyframes":[]}]})";
    return R"({"document":{"docVersion":4,"width":800,"height":600,"scenes":[
      {"id":1,"name":"S","type":8,"children":[{"id":1000,"name":"Own","type":5}],"timelines":)" +
           timeline(anim_a) + R"(},
      {"id":2,"name":"T","type":8,"children":[)" +
           scene2_extra + R"(],"timelines":)" +
           timeline(anim_a + R"(,{"element_id":[2],"inherit":[],"keyframes":[]})") + R"(}],
      "acrossScenes":[{"id":1,"name":"Across","type":8,"nextChildId":7,"children":[
        {"id":1,"name":"A","type":5},{"id":2,"name":"B","type":5},
        {"id":3,"name":"G","type":6,"children":[{"id":4,"name":"C","type":5},{"id":5,"name":"D","type":5}]},
        {"id":6,"name":"E","type":5,"isLocked":true}],"timelines":{"timelines":[]}}]}})";
}

std::string names(const json::Value& document) {
    std::string out;
    for (const json::Value& child : document.at_pointer("/acrossScenes/0/children")->as_array())
        out += (out.empty() ? "" : " ") + child.find("name")->as_string();
    return out;
}

TEST(AcrossLayerOperations, DuplicatesWithAnimationsInEveryScene) {
    KESMO_PARSE_OK(project, manifest());
    auto outcome =
        across_layer_operation(project, "duplicate_element", 1, std::vector<std::int64_t>{2, 1});
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->is_changed());
    const json::Value after = document_of(*outcome->changed);
    EXPECT_EQ(names(after), "A A B B G E");
    // B was given first: it gets 7, A 8.
    EXPECT_EQ(text_of(outcome->result), compact(R"({"changed":true,"elements":[
                {"element_id":7,"layer":"across","name":"B","scene_id":1},
                {"element_id":8,"layer":"across","name":"A","scene_id":1}]})"));
    EXPECT_EQ(text_of(*after.at_pointer("/acrossScenes/0/nextChildId")), "9");
    for (const char* scene : {"/scenes/0", "/scenes/1"}) {
        SCOPED_TRACE(scene);
        const json::Value& animations =
            *after.at_pointer(std::string(scene) + "/timelines/timelines/0/respAnims/0/animations");
        std::set<std::string> preset_ids;
        bool copy_of_a = false;
        for (const json::Value& animation : animations.as_array()) {
            if (text_of(*animation.find("element_id")) == "[8]")
                copy_of_a = true;
            if (const json::Value* presets = animation.find("preset_anims")) {
                for (const json::Value& preset : presets->as_array()) {
                    EXPECT_TRUE(preset_ids.insert(text_of(*preset.find("effectId"))).second);
                }
            }
        }
        EXPECT_TRUE(copy_of_a);
        EXPECT_EQ(preset_ids.size(), 2u);
    }
}

TEST(AcrossLayerOperations, DeletesGroupsEmptiedAndRefusesNamedElements) {
    KESMO_PARSE_OK(project, manifest());
    auto outcome =
        across_layer_operation(project, "delete_element", 1, std::vector<std::int64_t>{4, 5, 2});
    ASSERT_TRUE(outcome) << outcome.error().message;
    const json::Value after = document_of(*outcome->changed);
    EXPECT_EQ(names(after), "A E");
    EXPECT_EQ(after.at_pointer("/scenes/1/timelines/timelines/0/respAnims/0/animations")
                  ->as_array()
                  .size(),
              1u);

    struct Row {
        std::string manifest;
        std::string_view operation;
        std::vector<std::int64_t> ids;
        const char* message;
    };
    const std::vector<Row> rows{
        {manifest(R"({"id":1000,"type":5,"name":"Link","target":{"element_id":[2]}})"),
         "delete_element",
         {2},
         "Another element still refers to this across-layer element"},
        {manifest(), "delete_element", {7, 7}, "Select distinct elements"},
        {manifest(), "delete_element", {}, "Select distinct elements"},
        {manifest(), "update_element", {1}, "Unknown across-layer operation"},
        {manifest(), "delete_element", {6}, "The element or its parent is locked"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        KESMO_PARSE_OK(refused_project, row.manifest);
        const std::string before = manifest_text(refused_project);
        auto refused = across_layer_operation(refused_project, row.operation, 1, row.ids);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, row.message);
        EXPECT_EQ(manifest_text(refused_project), before);
    }
    KESMO_PARSE_OK(without, R"({"document":{"docVersion":4,"width":800,"height":600,"scenes":[
      {"id":1,"name":"S","type":8,"children":[],"timelines":{"timelines":[]}}]}})");
    auto none = across_layer_operation(without, "delete_element", 9, std::vector<std::int64_t>{});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "No across layer");
}

TEST(AcrossLayerOperations, DeletesAMixedSelection) {
    KESMO_PARSE_OK(project, manifest());
    auto deleted =
        delete_across_elements(project, 1, std::vector<SelectedEntry>{{1000, 0}, {1, 1}});
    ASSERT_TRUE(deleted) << deleted.error().message;
    const json::Value after = document_of(*deleted);
    EXPECT_EQ(names(after), "B G E");
    EXPECT_TRUE(after.at_pointer("/scenes/0/children")->as_array().empty());
    EXPECT_TRUE(after.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0/animations")
                    ->as_array()
                    .empty());
    auto locked = delete_across_elements(project, 1, std::vector<SelectedEntry>{{6, 1}});
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().message, "Select editable elements");
}

} // namespace
} // namespace kesmo::project
