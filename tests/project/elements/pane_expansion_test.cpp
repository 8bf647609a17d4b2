/*
 * Checks how folding a branch of the element tree is kept in two places at once: as a flag in the
 * project's document and as an entry in an ExpansionRecord. One small tree serves the tests that
 * need a document, which call the setter and read the flag back from the manifest text. Refused
 * calls must leave both places as they were. A record can also be applied to a parsed document by
 * itself, which relies on the same branch keys.
 */
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/elements/pane_expansion.hpp>
#include <kesmo/project/model/tree/expansion_record.hpp>

#include "../project_test_support.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;

// Group 1001 has a child and can fold. Element 1003 has no children and the across-scene layer has
// an empty list, so neither can.
constexpr const char* tree_text = R"({"document":{"docVersion":4,"scenes":[{"id":1,"name":"S",
  "children":[{"id":1001,"name":"G","children":[{"id":1002,"name":"A"}]},{"id":1003,"name":"E"}]}],
 "acrossScenes":[{"id":0,"name":"L","children":[]}]}})";

// Reads the manifest text, not the project's members, so the tests see what a save would hold. An
// unknown branch and a branch without the flag both give "missing", which no expected "false" can
// match by accident.
std::string expansion_of(const Project& project, const char* pointer) {
    auto document = json::parse(manifest_text(project));
    const json::Value* branch = document->find("document")->at_pointer(pointer);
    const json::Value* flag = branch ? branch->find("expanded_elementpane") : nullptr;
    return flag ? json::write_compact(*flag) : "missing";
}

TEST(PaneExpansion, CollapsingAGroupIsSavedAndRecordedWithoutHistory) {
    KESMO_PARSE_OK(project, tree_text);
    ExpansionRecord record;
    ASSERT_TRUE(set_element_tree_expansion(record, project, 1, 0, 1001, false));
    EXPECT_EQ(expansion_of(project, "/scenes/0/children/0"), "false");
    EXPECT_EQ(record.change_count, 1u);
    BranchKey group{LayerKind::Main, 1, 1001};
    EXPECT_EQ(record.expanded, (std::map<BranchKey, bool>{{group, false}}));
    EXPECT_TRUE(project.undo_list.empty());

    // Again: the document already has the state; the record still holds it.
    std::string before = manifest_text(project);
    ASSERT_TRUE(set_element_tree_expansion(record, project, 1, 0, 1001, false));
    EXPECT_EQ(manifest_text(project), before);
    // The count follows changes to the document, not calls, so it stays at 1 after the second
    // call.
    EXPECT_EQ(record.change_count, 1u);
    EXPECT_EQ(record.expanded.at(group), false);

    // The scene's own layer is a branch of its own.
    ASSERT_TRUE(set_element_tree_expansion(record, project, 1, 0, std::nullopt, false));
    EXPECT_EQ(expansion_of(project, "/scenes/0"), "false");
    // Scene 1 without an element and scene 1 with element 1001 are separate keys, so the second
    // fold adds an entry and does not overwrite the first.
    EXPECT_EQ(record.expanded.size(), 2u);
}

TEST(PaneExpansion, RefusesBranchesThatCannotExpand) {
    KESMO_PARSE_OK(project, tree_text);
    struct Row {
        const char* name;
        std::int64_t layer;
        std::optional<std::int64_t> element;
        const char* message;
    };
    const Row rows[] = {
        {"element without children", 0, 1003, "The element branch changed"},
        {"unknown element", 0, 4040, "The element branch changed"},
        {"empty across-scene layer", 1, std::nullopt, "The element branch changed"},
        {"layer 2", 2, std::nullopt, "Invalid element layer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh record for each row; the project is shared, which works because a refused call
        // leaves its text unchanged.
        ExpansionRecord record;
        std::string before = manifest_text(project);
        auto result = set_element_tree_expansion(record, project, 1, row.layer, row.element, true);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, row.message);
        EXPECT_TRUE(record.expanded.empty());
        EXPECT_EQ(manifest_text(project), before);
    }
    // The layer is checked before the document is read.
    ExpansionRecord record;
    Project unreadable;
    unreadable.text = "not a manifest";
    EXPECT_EQ(
        set_element_tree_expansion(record, unreadable, 1, 2, std::nullopt, true).error().message,
        "Invalid element layer");
}

TEST(PaneExpansion, KeysOrderAcrossLayerFirstThenSceneLayerThenGroup) {
    // Scene 9 is higher than the scene 1 used below, so this key sorts first only if the layer
    // kind is compared before the scene id.
    BranchKey across{LayerKind::Across, 9, std::nullopt};
    BranchKey scene{LayerKind::Main, 1, std::nullopt};
    BranchKey group{LayerKind::Main, 1, 5};
    // Has no element but a higher scene id than the group, so the scene must be compared before
    // the element.
    BranchKey later_scene{LayerKind::Main, 2, std::nullopt};
    EXPECT_LT(across, scene);
    EXPECT_LT(scene, group);
    EXPECT_LT(group, later_scene);
}

TEST(PaneExpansion, RecordAppliesToTheBranchesStillThere) {
    auto document = json::parse(tree_text);
    ASSERT_TRUE(document);
    json::Value& doc = *document->find("document");
    ExpansionRecord record;
    // Only the first key names a branch that can fold: 4040 does not exist and the across-scene
    // layer is empty. The other two are passed over and do not make the call fail.
    record.expanded = {{BranchKey{LayerKind::Main, 1, 1001}, false},
                       {BranchKey{LayerKind::Main, 1, 4040}, false},
                       {BranchKey{LayerKind::Across, 1, std::nullopt}, false}};
    ASSERT_TRUE(apply_expansion_record(doc, record));
    EXPECT_EQ(json::write_compact(*doc.at_pointer("/scenes/0/children/0/expanded_elementpane")),
              "false");
    EXPECT_EQ(doc.at_pointer("/acrossScenes/0/expanded_elementpane"), nullptr);
}

} // namespace
} // namespace kesmo::project
