/*
 * Runs display order, group membership and ungroup edits on one small manifest and reads the
 * result back as a line of child names. A later place in a children list is further in front, so
 * the expected strings run from back to front. The edits return a new project in the outcome and
 * leave the given one as it was, which lets a test run several edits from the same start. A
 * selected entry is an element id followed by 0 for the main layer or 1 for the across layer.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/organisation/group_membership.hpp>
#include <kesmo/project/records/selection.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::document_of;
using testing::manifest_text;

// Scene 1: A B C D at the top, then group G holding M and N, and a locked
// group L holding K. The across layer holds X.
std::string manifest(bool with_across = true) {
    // Ids repeat between layers: A on the main layer and X on the across layer both have id 1, so
    // only the second number of an entry tells them apart. The scene's nextChildId of 1000 is far
    // above the ids in use, which makes a newly given id easy to spot.
    return std::string(R"({"document":{"docVersion":4,"width":800,"height":600,"scenes":[
      {"id":1,"name":"S","type":8,"nextChildId":1000,"children":[
        {"id":1,"name":"A","type":5},{"id":2,"name":"B","type":5},{"id":3,"name":"C","type":5},
        {"id":4,"name":"D","type":5},
        {"id":5,"name":"G","type":6,"children":[{"id":6,"name":"M","type":5},{"id":7,"name":"N","type":5}]},
        {"id":8,"name":"L","type":6,"isLocked":true,"children":[{"id":9,"name":"K","type":5}]}],
       "timelines":{"current_timeline":1,"timelines":[{"id":1,"respAnims":[]}]}}])") +
           (with_across ? R"(,"acrossScenes":[{"id":1,"name":"Across","type":8,"nextChildId":1,
        "children":[{"id":1,"name":"X","type":5}],"timelines":{"timelines":[]}}])"
                        : R"(,"acrossScenes":[])") +
           "}}";
}

// Joins the child names with single spaces, so an empty children list gives an empty string. The
// pointer must name a node that has children, because the lookup is dereferenced unchecked.
std::string names(const json::Value& document, const char* pointer) {
    std::string out;
    for (const json::Value& child : document.at_pointer(pointer)->find("children")->as_array())
        out += (out.empty() ? "" : " ") + child.find("name")->as_string();
    return out;
}

TEST(DisplayOrder, MovesSelectedChildrenOfEachList) {
    struct Row {
        const char* order;
        std::vector<SelectedEntry> selection;
        const char* top; // nullptr: unchanged
        const char* group;
    };
    // Selected neighbours move as a block: with B and C going forward, D drops behind both. An
    // element already at the end it moves towards stays put, as A does in the second row while C
    // still passes B. Each parent's list is ordered on its own, and an entry given twice moves one
    // step, so the last row gives B A and not B C A.
    const std::vector<Row> rows{
        {"forward", {{2, 0}, {3, 0}}, "A D B C G L", "M N"},
        {"backward", {{1, 0}, {3, 0}}, "A C B D G L", "M N"},
        {"front", {{6, 0}, {7, 0}}, nullptr, nullptr}, // already the front two of G
        {"back", {{7, 0}, {3, 0}}, "C A B D G L", "N M"},
        {"forward", {{6, 0}, {1, 0}, {1, 0}}, "B A C D G L", "N M"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.order);
        KESMO_PARSE_OK(project, manifest());
        const std::string before = manifest_text(project);
        auto outcome = set_display_order(project, 1, row.selection, row.order);
        ASSERT_TRUE(outcome) << outcome.error().message;
        // An edit without effect still succeeds, but holds no changed project, so there is nothing
        // to read names from.
        if (row.top == nullptr) {
            EXPECT_FALSE(outcome->is_changed());
            continue;
        }
        ASSERT_TRUE(outcome->is_changed());
        const json::Value after = document_of(*outcome->changed);
        EXPECT_EQ(names(after, "/scenes/0"), row.top);
        EXPECT_EQ(names(after, "/scenes/0/children/4"), row.group);
        EXPECT_EQ(manifest_text(project), before); // the given project stays
    }
}

TEST(DisplayOrder, Refusals) {
    struct Row {
        std::string manifest;
        const char* order;
        std::vector<SelectedEntry> selection;
        const char* message;
    };
    // Order words are case-sensitive. K inside the locked group is reported as unknown or locked,
    // whereas selecting the locked group L itself gets a message of its own. The last row selects
    // from an across layer that this manifest does not have.
    const std::vector<Row> rows{
        {manifest(), "Front", {{1, 0}}, "Invalid display order"},
        {manifest(), "top", {{1, 0}}, "Invalid display order"},
        {manifest(), "front", {{9, 0}}, "Unknown or locked element"},
        {manifest(), "front", {{8, 0}}, "The element or its parent is locked"},
        {manifest(false), "front", {{1, 1}}, "Missing across layer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        KESMO_PARSE_OK(project, row.manifest);
        auto outcome = set_display_order(project, 1, row.selection, row.order);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message, row.message);
    }
    // The main layer alone never looks at the across layer.
    KESMO_PARSE_OK(project, manifest(false));
    EXPECT_TRUE(set_display_order(project, 1, std::vector<SelectedEntry>{{1, 0}}, "front"));
}

TEST(GroupMembership, AddsSiblingsBehindAndInFrontAndAcrossLayers) {
    KESMO_PARSE_OK(project, manifest());
    const std::string before = manifest_text(project);
    // D stood behind G, X is on the other layer.
    const std::vector<SelectedEntry> selection{{4, 0}, {5, 0}, {3, 0}, {1, 1}};
    auto added = change_group_membership(project, 1, 0, selection, true);
    ASSERT_TRUE(added) << added.error().message;
    ASSERT_TRUE(added->changed);
    const json::Value after = document_of(*added->changed);
    // Mixed selection: every other entry joins; C and D keep their order at
    // the back, X joins at the front under a new id.
    EXPECT_EQ(names(after, "/scenes/0"), "A B G L");
    EXPECT_EQ(names(after, "/scenes/0/children/2"), "C D M N X");
    // X had id 1, which A already uses on the main layer, so it takes the scene's nextChildId
    // instead.
    EXPECT_EQ(*after.at_pointer("/scenes/0/children/2/children/4/id")->as_integer(), 1000);
    EXPECT_EQ(names(after, "/acrossScenes/0"), "");
    // The new members drop out of the selection and the group alone stays selected.
    EXPECT_EQ(added->selection, (std::vector<SelectedEntry>{{5, 0}}));
    EXPECT_EQ(manifest_text(project), before);

    // One layer only: an entry of another parent is left where it stands.
    const std::vector<SelectedEntry> siblings{{1, 0}, {5, 0}, {7, 0}, {2, 0}};
    auto same_layer = change_group_membership(project, 1, 0, siblings, true);
    ASSERT_TRUE(same_layer) << same_layer.error().message;
    EXPECT_EQ(names(document_of(*same_layer->changed), "/scenes/0/children/2"), "A B M N");

    // A group alone has nothing to add, and a group with its own child M has no sibling either, so
    // both are refused with the same message.
    for (const auto& refused :
         {std::vector<SelectedEntry>{{5, 0}}, std::vector<SelectedEntry>{{5, 0}, {6, 0}}}) {
        auto result = change_group_membership(project, 1, 0, refused, true);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "Select a group and its siblings");
    }
}

TEST(GroupMembership, RemovesMembersInFrontOfTheirGroup) {
    KESMO_PARSE_OK(project, manifest());
    // The group is selected along with its members. It is no child of a group, so it stays in
    // place, and the outcome selects just M and N, which now stand directly after it.
    const std::vector<SelectedEntry> selection{{5, 0}, {6, 0}, {7, 0}};
    auto removed = change_group_membership(project, 1, 0, selection, false);
    ASSERT_TRUE(removed) << removed.error().message;
    ASSERT_TRUE(removed->changed);
    // G loses both members yet stays in the list as an empty group.
    EXPECT_EQ(names(document_of(*removed->changed), "/scenes/0"), "A B C D G M N L");
    EXPECT_EQ(removed->selection, (std::vector<SelectedEntry>{{6, 0}, {7, 0}}));
    // A stands at the top level and has no group to leave.
    auto refused =
        change_group_membership(project, 1, 0, std::vector<SelectedEntry>{{1, 0}}, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Select children of a group");
}

TEST(GroupMembership, UngroupsAndSortsTheSelection) {
    KESMO_PARSE_OK(project, manifest());
    auto ungrouped =
        ungroup_elements(project, 1, 0, std::vector<SelectedEntry>{{3, 0}, {5, 0}, {1, 1}});
    ASSERT_TRUE(ungrouped) << ungrouped.error().message;
    ASSERT_TRUE(ungrouped->changed);
    EXPECT_EQ(names(document_of(*ungrouped->changed), "/scenes/0"), "A B C D M N L");
    // G's entry is replaced by those of its former children. The result puts the across entry
    // first and then the main entries by rising id, although the across entry was given last.
    EXPECT_EQ(ungrouped->selection, (std::vector<SelectedEntry>{{1, 1}, {3, 0}, {6, 0}, {7, 0}}));
    // Without a group in the selection nothing changes and no error is raised, but the selection
    // still comes back sorted.
    auto none = ungroup_elements(project, 1, 0, std::vector<SelectedEntry>{{4, 0}, {2, 0}});
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->changed);
    EXPECT_EQ(none->selection, (std::vector<SelectedEntry>{{2, 0}, {4, 0}}));
}

} // namespace
} // namespace kesmo::project
