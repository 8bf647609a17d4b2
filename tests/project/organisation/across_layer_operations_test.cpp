/*
 * Runs across_layer_operation on the shared fixture and reads the outcome without committing it. A
 * success is checked on the changed project the outcome carries, while a refusal must leave the
 * text of the project passed in as it was. Duplication and deletion both reach beyond the layer,
 * so the tests also look at the animations in the scenes' timelines.
 */
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/organisation/across_layer_operations.hpp>

#include "../operation_run.hpp"
#include "across_layer_fixture.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::document_of;
using testing::manifest_text;
using testing::text_of;
using testing::across_layer::manifest;
using testing::across_layer::names;

TEST(AcrossLayerOperations, DuplicatesWithAnimationsInEveryScene) {
    KESMO_PARSE_OK(project, manifest());
    auto outcome =
        across_layer_operation(project, "duplicate_element", 1, std::vector<std::int64_t>{2, 1});
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->is_changed());
    const json::Value after = document_of(*outcome->changed);
    // Each copy stands beside its original and keeps its name; the order of the ids given does not
    // change the layer's order.
    EXPECT_EQ(names(after), "A A B B G E");
    // B was given first: it gets 7, A 8.
    EXPECT_EQ(text_of(outcome->result), compact(R"({"changed":true,"elements":[
                {"element_id":7,"layer":"across","name":"B","scene_id":1},
                {"element_id":8,"layer":"across","name":"A","scene_id":1}]})"));
    // The fixture's counter starts at 7; the two copies use 7 and 8, leaving 9.
    EXPECT_EQ(text_of(*after.at_pointer("/acrossScenes/0/nextChildId")), "9");
    for (const char* scene : {"/scenes/0", "/scenes/1"}) {
        SCOPED_TRACE(scene);
        const json::Value& animations =
            *after.at_pointer(std::string(scene) + "/timelines/timelines/0/respAnims/0/animations");
        // Preset ids must be unique within a timeline. A's animation holds preset 2000 and its
        // copy must get another, so insert fails on a repeat. B's animation in the second scene
        // has no presets, so both scenes end with two ids.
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
    // Ids 4 and 5 are the only children of group 3, so G goes with them although it is not listed.
    // With B also gone, A and E remain.
    auto outcome =
        across_layer_operation(project, "delete_element", 1, std::vector<std::int64_t>{4, 5, 2});
    ASSERT_TRUE(outcome) << outcome.error().message;
    const json::Value after = document_of(*outcome->changed);
    EXPECT_EQ(names(after), "A E");
    // The second scene animated A and B; only A's animation is left.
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
    // Each row should fail for one reason. The first adds a scene element whose target names B, so
    // B is still referred to. Id 7 is not in the layer, yet the repeat is what gets reported. The
    // unknown operation is given a valid id, and 6 is the locked element E.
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
        // A fresh project for each row keeps one case from affecting the next.
        KESMO_PARSE_OK(refused_project, row.manifest);
        const std::string before = manifest_text(refused_project);
        auto refused = across_layer_operation(refused_project, row.operation, 1, row.ids);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, row.message);
        EXPECT_EQ(manifest_text(refused_project), before);
    }
    KESMO_PARSE_OK(without, R"({"document":{"docVersion":4,"width":800,"height":600,"scenes":[
      {"id":1,"name":"S","type":8,"children":[],"timelines":{"timelines":[]}}]}})");
    // The empty selection would be refused as well, so the message shows that the missing layer is
    // reported first.
    auto none = across_layer_operation(without, "delete_element", 9, std::vector<std::int64_t>{});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "No across layer");
}

} // namespace
} // namespace kesmo::project
