// Scene and element structure edits through the edit driver.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/scenes/scene_operation.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// Builds the JSON text of one scene. `children` and `animations` are complete arrays, while
// `extra` is pasted in front of the next key and so has to end with a comma. The child counter is
// set to 1000 whatever the children are, so a scene with elements starts with a counter that lags
// behind its ids.
std::string scene(int id, const char* name, const char* children = "[]",
                  const char* animations = "[]", const char* extra = "") {
    return R"({"id":)" + std::to_string(id) + R"(,"type":8,"name":")" + name + R"(",)" + extra +
           R"("children":)" + children +
           R"(,"nextChildId":1000,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":800,"h":600},"background":{"fillStyle":1,"solidColor":-16777216}}}],"timelines":{"current_timeline":1,"timelines":[{"id":1,"duration":3000,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":)" +
           animations + "}]}]}}";
}

// Two references point at 1002: Left links to it from within the group and Lone targets it from
// outside. Deleting, pasting and duplicating all have to deal with these.
const char* group_children =
    R"([{"id":1000,"type":6,"name":"Pair","children":[{"id":1001,"type":5,"name":"Left","link":{"element_id":1002}},{"id":1002,"type":5,"name":"Right"}]},{"id":1003,"type":5,"name":"Lone","target":{"element_id":1002}}])";

// Scene_1 (selected, with a group of two and a third element), Scene_3 and
// Intro, and an across-scene layer "Overlay" with "Badge".
std::string manifest(const std::string& first = scene(1, "Scene_1", group_children, "[]",
                                                      R"("isSelected":true,)")) {
    // The scene ids 1, 3 and 5 make 6 the next one; the 100 of the across-scene layer is not
    // counted. The name Scene_2 is left free on purpose for the tests of new names.
    return R"({"document":{"docVersion":4,"width":800,"height":600,"scenes":[)" + first + "," +
           scene(3, "Scene_3") + "," + scene(5, "Intro") +
           R"(],"acrossScenes":[{"id":100,"type":8,"name":"Overlay","children":[{"id":2001,"type":5,"name":"Badge"}]}]}})";
}

// Applies one operation to the project and keeps the result, so a second run on the same project
// starts from the changed document. The returned scene id and selection are put into JSON so that
// tests can compare both as one text.
OperationRun run(Project& project, std::int64_t scene_id, const SceneOperation& operation,
                 const std::set<std::int64_t>& across_ids = {}) {
    return testing::run_document_operation(
        project,
        [&](json::Value& document) -> Result<json::Value> {
            // On a refusal KESMO_TRY returns the error from the lambda at once, and no result is
            // built.
            SceneEdit edit = KESMO_TRY(
                apply_scene_operation(document, project, scene_id, operation, across_ids));
            json::Array selection;
            for (std::int64_t id : edit.selection)
                selection.push_back(json::Value::integer(id));
            return json::Value(json::Object{{"scene", json::Value::integer(edit.scene_id)},
                                            {"selection", json::Value(std::move(selection))}});
        },
        "Scene Edit");
}

// The reference points into the run, which has to outlive it; a run created within the call would
// be gone after that statement.
const json::Value& scenes_of(const OperationRun& run) {
    return *run.document_after.find("scenes");
}

// The stored text of a scene of the manifest text: from `{"id":N,` to the
// start of the next scene.
std::string scene_text(const std::string& text, int id) {
    // The type is part of the search text because ids are shared with other kinds of object: a
    // timeline also has the id 1.
    const std::string start = R"({"id":)" + std::to_string(id) + ",\"type\":8";
    auto at = text.find(start);
    // Stops at the next object that follows a comma and starts with an id, so it suits scenes
    // without children, such as 3 and 5. For the last scene nothing is found, and substr then runs
    // on to the end of the text.
    auto end = text.find(R"(,{"id":)", at + 1);
    return at == std::string::npos ? "" : text.substr(at, end - at);
}

TEST(SceneOperation, NewSceneTakesTheFirstFreeNameAndTheNextIdAndIsTheOnlySelectedOne) {
    KESMO_PARSE_OK(project, manifest());
    OperationRun edit = run(project, 1, scene_edit::NewScene{});
    // Both texts are cut from the manifest as it was before the edit. Scene_1 is left out because
    // it loses its selected flag and so does change.
    const std::string third = scene_text(edit.text_before, 3);
    const std::string intro = scene_text(edit.text_before, 5);
    ASSERT_FALSE(third.empty());
    expect_changes_below(edit, {"/scenes"});
    EXPECT_EQ(text_of(*edit.result), R"({"scene":6,"selection":[]})");
    const json::Array& scenes = scenes_of(edit).as_array();
    ASSERT_EQ(scenes.size(), 4u);
    EXPECT_EQ(text_of(*scenes[1].find("name")), R"("Scene_2")");
    EXPECT_EQ(text_of(*scenes[1].find("id")), "6");
    // Scenes may lack the isSelected key, so the pointer is tested before it is read. Only index
    // 1, the new scene right after scene 1, may be selected.
    for (std::size_t i = 0; i < scenes.size(); ++i)
        EXPECT_EQ(scenes[i].find("isSelected") && scenes[i].find("isSelected")->is_true(), i == 1);
    // The scenes that did not change keep their bytes.
    EXPECT_NE(edit.text_after.find(third), std::string::npos) << edit.text_before << "\n"
                                                              << edit.text_after;
    EXPECT_NE(edit.text_after.find(intro), std::string::npos);
}

TEST(SceneOperation, DuplicatesAndInsertions) {
    KESMO_PARSE_OK(project, manifest());
    // The copy goes right behind its original, at index 3. The second copy lands there as well and
    // pushes the first one back, and it is called Intro_2 because Intro_1 is already in the
    // project.
    OperationRun copy = run(project, 5, scene_edit::DuplicateScene{});
    expect_changes_below(copy, {"/scenes"});
    EXPECT_EQ(text_of(*scenes_of(copy).as_array()[3].find("name")), R"("Intro_1")");
    OperationRun again = run(project, 5, scene_edit::DuplicateScene{});
    EXPECT_EQ(text_of(*scenes_of(again).as_array()[3].find("name")), R"("Intro_2")");

    // There are five scenes by now, so index 5 means the end. The two copies took ids 6 and 7,
    // which makes this one 8.
    OperationRun at_end = run(project, 1, scene_edit::InsertScene{5});
    expect_changes_below(at_end, {"/scenes"});
    EXPECT_EQ(text_of(*scenes_of(at_end).as_array().back().find("id")), "8");
    // Six scenes allow the indexes 0 to 6, the last one meaning the end, so 7 is the first to be
    // refused.
    expect_refusal(run(project, 1, scene_edit::InsertScene{7}),
                   "Scene index is outside the project");
}

TEST(SceneOperation, ANewSceneIdStaysAboveADeletedLargestId) {
    KESMO_PARSE_OK(project, manifest());
    OperationRun removed = run(project, 5, scene_edit::DeleteScene{});
    expect_changes_below(removed, {"/scenes"});
    // The deleted scene was the last one, so the scene before it is shown and selected.
    EXPECT_EQ(text_of(*removed.result), R"({"scene":3,"selection":[]})");
    EXPECT_TRUE(scenes_of(removed).as_array()[1].find("isSelected")->is_true());
    // The largest id left is 3, but the new scene gets 6 and not 4 or 5, so an id that was once
    // used does not come back for another scene.
    OperationRun added = run(project, 3, scene_edit::NewScene{});
    EXPECT_EQ(text_of(*added.result), R"({"scene":6,"selection":[]})");
}

TEST(SceneOperation, Refusals) {
    KESMO_PARSE_OK(single, R"({"document":{"docVersion":4,"scenes":[)" + scene(1, "Only") + "]}}");
    expect_refusal(run(single, 1, scene_edit::DeleteScene{}),
                   "Keep at least one scene in the project");
    KESMO_PARSE_OK(project, manifest());
    struct Case {
        std::int64_t scene;
        SceneOperation operation;
        const char* message;
    };
    // One project serves all rows, as a refused operation leaves it unchanged. With three scenes a
    // scene can move to index 0, 1 or 2, so 3 is already too large here, unlike for an insertion.
    // Unknown keys are refused and not ignored, and 1 does not pass for true. Element 1002 cannot
    // be deleted alone because Left and Lone still refer to it.
    const std::vector<Case> cases{
        {9, scene_edit::NewScene{}, "Unknown scene"},
        {1, scene_edit::UpdateScene{parse("[]")}, "Expected scene changes"},
        {1, scene_edit::UpdateScene{parse(R"({"index":3})")}, "Invalid scene index"},
        {1, scene_edit::UpdateScene{parse(R"({"index":-1})")}, "Invalid scene index"},
        {1, scene_edit::UpdateScene{parse(R"({"colour":1})")},
         "Unsupported scene property: colour"},
        {1, scene_edit::UpdateScene{parse(R"({"auto_advance":1})")}, "Expected a boolean"},
        {1, scene_edit::UpdateScene{parse(R"({"name":"  "})")}, "Enter a scene name"},
        {1, scene_edit::UpdateScene{parse(R"({"name":"Intro"})")},
         "The scene name already exists.\nPlease enter another name."},
        {1, scene_edit::UpdateScene{parse(R"({"name":"Badge"})")},
         "The scene name already exists.\nPlease enter another name."},
        {1, scene_edit::RenameElement{" ", 1001}, "Enter an element name"},
        {1, scene_edit::RenameElement{"X", 4040}, "Unknown element"},
        {1, scene_edit::RenameElement{"Right", 1001},
         "The element name already exists.\nPlease enter another name."},
        {1, scene_edit::ChangeElement{parse("1"), 1001}, "Expected element changes"},
        {1, scene_edit::DeleteElements{{1002}}, "Another element still references this selection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        expect_refusal(run(project, c.scene, c.operation), c.message);
    }
}

// An operation that ends up with the values already stored has to leave the document without any
// change, also when the name only matches after its outer spaces are dropped.
TEST(SceneOperation, SceneUpdatesAndSameNamesGiveNoChangeWhenNothingChanges) {
    KESMO_PARSE_OK(project, manifest());
    expect_changes_below(run(project, 1, scene_edit::RenameElement{"Left", 1001}), {});
    expect_changes_below(run(project, 1, scene_edit::UpdateScene{parse("{}")}), {});
    expect_changes_below(run(project, 1, scene_edit::UpdateScene{parse(R"({"name":" Scene_1 "})")}),
                         {});

    // One update moves the scene from index 2 to the front, normalises its name and stores the
    // flag. The input key auto_advance is written as autoAdvance, and false is stored rather than
    // left out.
    OperationRun moved = run(project, 5,
                             scene_edit::UpdateScene{parse(
                                 R"({"index":0,"name":"  The   End ","auto_advance":false})")});
    expect_changes_below(moved, {"/scenes"});
    const json::Value& front = scenes_of(moved).as_array()[0];
    EXPECT_EQ(text_of(*front.find("name")), R"("The End")");
    EXPECT_EQ(text_of(*front.find("autoAdvance")), "false");
}

TEST(SceneOperation, InsertedElementsAreNamedAndPlacedInEveryLayout) {
    KESMO_PARSE_OK(project, manifest());
    // The text is chosen to hold each character that needs care in HTML. The ampersand has to be
    // escaped before the angle brackets, or the & of &lt; would be escaped again, and the line
    // break must become <br> after that, or its own brackets would be escaped.
    OperationRun text = run(project, 3, scene_edit::InsertText{"a<b>&c\nd"});
    expect_changes_below(text, {"/scenes/1/children", "/scenes/1/nextChildId"});
    // Scene 3 has no elements, so the new one takes the counter value 1000 and the counter moves
    // to 1001.
    EXPECT_EQ(text_of(*text.result), R"({"scene":3,"selection":[1000]})");
    const json::Value& element = *scenes_of(text).at_pointer("/1/children/0");
    EXPECT_EQ(text_of(*element.find("name")), R"("Text_1")");
    EXPECT_EQ(text_of(*element.at_pointer("/respProps/0/values/text/html")),
              R"("a&lt;b&gt;&amp;c<br>d")");
    // White on the black stage.
    EXPECT_EQ(text_of(*element.at_pointer("/respProps/0/values/text/color")), "-1");
    EXPECT_EQ(text_of(*element.at_pointer("/respProps/0/values/path/w")), "180");
    EXPECT_EQ(text_of(*scenes_of(text).at_pointer("/1/nextChildId")), "1001");

    // The counter of scene 1 also says 1000, but the ids 1000 to 1003 are in use, so the rectangle
    // gets 1004. It is child 2, behind Pair and Lone.
    OperationRun box = run(project, 1, scene_edit::InsertRectangle{});
    EXPECT_EQ(text_of(*box.result), R"({"scene":1,"selection":[1004]})");
    EXPECT_EQ(text_of(*scenes_of(box).at_pointer("/0/children/2/name")), R"("Div_1")");
}

TEST(SceneOperation, ChangeElementRefusesKeyedSizesButNotKeyedPositions) {
    // Element 1003 has two keyed tracks. A plain new width is refused because the size is set by
    // keyframes, while a new x is accepted.
    const char* keyed =
        R"([{"element_id":1003,"keyframes":[{"type":4,"keyValues":[{"time":0,"value":{"val":10}}]},{"type":0,"keyValues":[{"time":0,"value":{"val":1}}]}],"preset_anims":[]}])";
    KESMO_PARSE_OK(project, manifest(scene(1, "Scene_1", group_children, keyed)));
    expect_refusal(run(project, 1, scene_edit::ChangeElement{parse(R"({"width":50})"), 1003}),
                   "Edit the animated width on its timeline");
    const OperationRun moved =
        run(project, 1, scene_edit::ChangeElement{parse(R"({"x":50})"), 1003});
    ASSERT_TRUE(moved.result) << moved.result.error().message;
}

TEST(SceneOperation, DeletionTakesEmptiedGroupsAndAnimationsAndShortensAFollowingDuration) {
    // The key at 3000 belongs to 1001 and matches the timeline's duration of 3000. The last
    // animation gives its element as a list with 2001, an element of the across-scene layer.
    const char* animated =
        R"([{"element_id":1001,"keyframes":[{"type":14,"keyValues":[{"time":3000,"value":{"val":1}}]}]},{"element_id":1003,"keyframes":[{"type":14,"keyValues":[{"time":1000,"value":{"val":1}}]}]},{"element_id":[2001],"keyframes":[]}])";
    KESMO_PARSE_OK(project, manifest(scene(1, "Scene_1", group_children, animated)));
    // The group 1000 is not in the list but goes too, since both its children do. Deleting 1002 is
    // allowed here because Left and Lone, which refer to it, are deleted with it. The set {2001}
    // makes the animation of the across-scene element go as well.
    OperationRun removed = run(project, 1, scene_edit::DeleteElements{{1001, 1002, 1003}}, {2001});
    expect_changes_below(removed, {"/scenes/0/children", "/scenes/0/timelines"});
    const json::Value& first = scenes_of(removed).as_array()[0];
    EXPECT_EQ(text_of(*first.find("children")), "[]");
    EXPECT_EQ(text_of(*first.at_pointer("/timelines/timelines/0/respAnims/0/animations")), "[]");
    // The duration had followed the content end at 3000.
    EXPECT_EQ(text_of(*first.at_pointer("/timelines/timelines/0/duration")), "0");
}

// A copy of the group of Scene_1 (which names its child 1002) and of the
// element that names 1002 from outside the group.
CopiedLayer copied_group(bool with_outsider) {
    // Each element needs an entry in `origins` at the same index, so the two lists are filled
    // together.
    CopiedLayer copy;
    json::Value children = parse(group_children);
    copy.elements.push_back(children.as_array()[0]);
    copy.origins.push_back({});
    if (with_outsider) {
        // This element targets 1003, which is not part of the copy. The reference can only be kept
        // where 1003 exists, that is, in the scene the copy came from.
        json::Value outsider =
            parse(R"({"id":1005,"type":5,"name":"Far","target":{"element_id":1003}})");
        copy.elements.push_back(outsider);
        copy.origins.push_back({});
    }
    copy.source_scene_id = 1;
    return copy;
}

TEST(SceneOperation, PastedGroupsTakeConsecutiveIdsAndReferencesFollow) {
    KESMO_PARSE_OK(project, manifest());
    // The group takes 1004 and its children 1005 and 1006, in order, so the counter ends at 1007.
    // The link from Left to 1002 has to follow to 1006, or the copy would point at the original
    // Right. Only the group itself is selected.
    OperationRun pasted = run(project, 1, scene_edit::PasteElements{copied_group(false)});
    expect_changes_below(pasted, {"/scenes/0/children", "/scenes/0/nextChildId"});
    EXPECT_EQ(text_of(*pasted.result), R"({"scene":1,"selection":[1004]})");
    const json::Value& group = *scenes_of(pasted).at_pointer("/0/children/2");
    EXPECT_EQ(text_of(*group.at_pointer("/children/0/id")), "1005");
    EXPECT_EQ(text_of(*group.at_pointer("/children/1/id")), "1006");
    EXPECT_EQ(text_of(*group.at_pointer("/children/0/link/element_id")), "1006");
    EXPECT_EQ(text_of(*group.find("name")), R"("Pair_1")");
    EXPECT_EQ(text_of(*scenes_of(pasted).at_pointer("/0/nextChildId")), "1007");

    // Within its scene a reference out of the copy stays; elsewhere it has
    // nothing to name.
    OperationRun same = run(project, 1, scene_edit::PasteElements{copied_group(true)});
    ASSERT_TRUE(same.result) << same.result.error().message;
    // The same copy that was accepted in scene 1 is refused in scene 3, because source_scene_id
    // tells the two cases apart.
    expect_refusal(run(project, 3, scene_edit::PasteElements{copied_group(true)}),
                   "The copied element refers to another element in its original scene");
}

TEST(SceneOperation, DuplicatesGoRightAfterTheirOriginals) {
    KESMO_PARSE_OK(project, manifest());
    CopiedLayer copy;
    json::Value children = parse(group_children);
    // Both top-level elements are copied, so the reference from Lone to a child of the group stays
    // within the copy.
    copy.elements.push_back(children.as_array()[0]);
    copy.elements.push_back(children.as_array()[1]);
    copy.origins = {{}, {}};
    copy.source_scene_id = 1;
    OperationRun duplicated = run(project, 1, scene_edit::DuplicateElements{copy});
    expect_changes_below(duplicated, {"/scenes/0/children", "/scenes/0/nextChildId"});
    std::vector<std::string> order;
    for (const json::Value& child : scenes_of(duplicated).at_pointer("/0/children")->as_array())
        order.push_back(text_of(*child.find("id")));
    // The copied group uses 1004 to 1006 for itself and its children, so the copy of Lone gets
    // 1007. Each copy stands behind its own original and not at the end of the list.
    EXPECT_EQ(order, (std::vector<std::string>{"1000", "1004", "1003", "1007"}));
    // The copy of Lone names the copy of Right, which was copied along.
    EXPECT_EQ(text_of(*scenes_of(duplicated).at_pointer("/0/children/3/target/element_id")),
              "1006");

    // No element of the scene has the id 1500, so there is no original to put the copy behind.
    copy.elements[0] = parse(R"({"id":1500,"type":5})");
    expect_refusal(run(project, 1, scene_edit::DuplicateElements{copy}),
                   "Original element no longer exists");
}

TEST(SceneOperation, ThroughTheDriverTheCounterOfSceneIdsOnlyGrows) {
    KESMO_PARSE_OK(project, manifest());
    auto removed = scene_operation(project, 5, scene_edit::DeleteScene{});
    ASSERT_TRUE(removed) << removed.error().message;
    // The commit is what carries the counter on: after it scene 3 has the largest id left, and the
    // next new scene still gets 6.
    commit_undoable(project, *removed, undo_record({}, "Delete Scene"));
    auto added = scene_operation(project, 1, scene_edit::NewScene{});
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(added->result.scene_id, 6);
    // An empty update succeeds but gives no changed project, so a caller has to ask is_changed()
    // before it commits.
    auto unchanged = scene_operation(project, 1, scene_edit::UpdateScene{parse("{}")});
    ASSERT_TRUE(unchanged);
    EXPECT_FALSE(unchanged->is_changed());
}

} // namespace
} // namespace kesmo::project
