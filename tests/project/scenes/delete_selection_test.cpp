/*
 * Deletes a scene element and an across-scene element in one call, then checks what is left of
 * both and that an element which cannot be edited is refused. Each selected entry pairs an element
 * id with its layer, 0 for the scene and 1 for the across-scene layer.
 */
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/scenes/delete_selection.hpp>

#include "../operation_run.hpp"
#include "../organisation/across_layer_fixture.hpp"

namespace kesmo::project {
namespace {

using testing::document_of;
using testing::across_layer::manifest;
using testing::across_layer::names;

TEST(AcrossLayerOperations, DeletesAMixedSelection) {
    KESMO_PARSE_OK(project, manifest());
    auto deleted =
        delete_across_elements(project, 1, std::vector<SelectedEntry>{{1000, 0}, {1, 1}});
    ASSERT_TRUE(deleted) << deleted.error().message;
    const json::Value after = document_of(*deleted);
    EXPECT_EQ(names(after), "B G E");
    EXPECT_TRUE(after.at_pointer("/scenes/0/children")->as_array().empty());
    // The scene's animations must go along with the elements they belong to.
    EXPECT_TRUE(after.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0/animations")
                    ->as_array()
                    .empty());
    auto locked = delete_across_elements(project, 1, std::vector<SelectedEntry>{{6, 1}});
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().message, "Select editable elements");
}

} // namespace
} // namespace kesmo::project
