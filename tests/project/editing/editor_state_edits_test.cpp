/*
 * Checks the edits that put saved editor state (selection, current timelines and playheads) back
 * into a manifest, and the refresh of a save record from the package files and the project. An
 * edit that finds nothing to do succeeds without a changed project, and otherwise the tests read
 * the result through document_of, which writes the manifest and parses it again. The shared input,
 * state_text, uses the same timeline ids in two scenes and an across-scene layer, so a timeline
 * can be told apart only together with its owner.
 */
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <kesmo/project/document/editor_state.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/editor_state_edits.hpp>
#include <kesmo/project/files/save_record.hpp>

#include "../project_test_support.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;

// Timelines with complete display options, so that only the editor state
// can change them.
std::string timeline(int id, int current_time) {
    return R"({"id":)" + std::to_string(id) + R"(,"current_time":)" + std::to_string(current_time) +
           R"(,"grid_size":1,"pixel_per_second":50,"show_snapping":true,"show_grid":false,)"
           R"("snap_to_grid":true,"snap_to_playhead":true,"snap_to_keyframes":true,)"
           R"("only_show_anim_element":false,"show_effect_name":true,"loop_timeline":false,)"
           R"("next_preset_id":2000})";
}

std::string state_text() {
    // Scene 1 is selected and has timelines 1 and 2, the latter at 300. Scene 2 has only timeline
    // 1 and no isSelected member. Layer 7 has both timelines at 0. The tests below count on these
    // differences.
    return R"({"document":{"docVersion":4,"resources":[{"id":3,"type":0}],"scenes":[
  {"id":1,"name":"A","isSelected":true,"timelines":{"current_timeline":1,"timelines":[)" +
           timeline(1, 0) + "," + timeline(2, 300) + R"(]}},
  {"id":2,"name":"B","timelines":{"current_timeline":1,"timelines":[)" +
           timeline(1, 0) + R"(]}}],
 "acrossScenes":[{"id":7,"name":"L","timelines":{"current_timeline":1,"timelines":[)" +
           timeline(1, 0) + "," + timeline(2, 0) + R"(]}}]}})";
}

json::Value document_of(const Project& project) {
    auto manifest = json::parse(manifest_text(project));
    return manifest ? *manifest->find("document") : json::Value();
}

std::string member(const json::Value& document, const char* pointer) {
    const json::Value* value = document.at_pointer(pointer);
    // A JSON string would be written with its quotes, so the bare word cannot be mistaken for a
    // value in the document.
    return value ? json::write_compact(*value) : "missing";
}

TEST(SetCurrentTimelinesEdit, AnEmptyMapIsNotApplicable) {
    Project unreadable; // the manifest is not even written
    auto result = set_current_timelines_edit(unreadable, {});
    ASSERT_TRUE(result);
    // The call succeeds but holds no outcome, which differs from an outcome without a changed
    // project, as in the layer case of the next test.
    EXPECT_FALSE(*result);
}

TEST(SetCurrentTimelinesEdit, SetsTheMappedScenesOnly) {
    KESMO_PARSE_OK(project, state_text());
    auto result = set_current_timelines_edit(project, {{1, 2}, {2, 9}});
    ASSERT_TRUE(result && *result) << result.error().message;
    ASSERT_TRUE((*result)->changed);
    json::Value document = document_of(*(*result)->changed);
    EXPECT_EQ(member(document, "/scenes/0/timelines/current_timeline"), "2");
    EXPECT_EQ(member(document, "/scenes/1/timelines/current_timeline"), "1"); // no timeline 9

    // The across-scene layer's id is no scene id here.
    auto across = set_current_timelines_edit(project, {{7, 2}});
    ASSERT_TRUE(across && *across);
    // The map was not empty, so there is an outcome, but no scene has the id 7 and nothing
    // changes.
    EXPECT_FALSE((*across)->changed);
}

TEST(RestoreEditorStateEdit, AppliesSelectionTimelinesAndPlayheads) {
    KESMO_PARSE_OK(project, state_text());
    SavedEditorState state;
    state.selected = {2};
    state.current_timelines = {{1, 2}};
    // The key is the scene id and then the timeline id: timeline 2 of scene 1 goes to 750 and
    // timeline 1 of scene 2 to 40. The entry for 7 names the layer, whose playhead has to stay at
    // 0.
    state.playheads = {{{1, 2}, 750}, {{2, 1}, 40}, {{7, 1}, 99}};
    auto outcome = restore_editor_state_edit(project, state);
    ASSERT_TRUE(outcome && outcome->changed) << outcome.error().message;
    json::Value document = document_of(*outcome->changed);
    // The selection is set as a whole: listing only scene 2 also clears the flag of scene 1.
    EXPECT_EQ(member(document, "/scenes/0/isSelected"), "false");
    EXPECT_EQ(member(document, "/scenes/1/isSelected"), "true");
    EXPECT_EQ(member(document, "/scenes/0/timelines/current_timeline"), "2");
    EXPECT_EQ(member(document, "/scenes/0/timelines/timelines/1/current_time"), "750");
    EXPECT_EQ(member(document, "/scenes/1/timelines/timelines/0/current_time"), "40");
    EXPECT_EQ(member(document, "/acrossScenes/0/timelines/timelines/0/current_time"), "0");
}

TEST(RestoreEditorStateEdit, AMatchingStateIsUnchanged) {
    KESMO_PARSE_OK(project, state_text());
    SavedEditorState state;
    state.selected = {1};
    state.current_timelines = {{1, 1}, {2, 1}};
    // Playheads that are not listed stay as they are, so one entry equal to the stored 300 makes
    // no change.
    state.playheads = {{{1, 2}, 300}};
    auto outcome = restore_editor_state_edit(project, state);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_FALSE(outcome->changed);

    // Scene 2 has no `isSelected`; not being selected keeps it without one.
    SavedEditorState none;
    // An empty state still says that no scene is selected, so scene 1 goes from true to false.
    auto cleared = restore_editor_state_edit(project, none);
    ASSERT_TRUE(cleared && cleared->changed);
    json::Value document = document_of(*cleared->changed);
    EXPECT_EQ(member(document, "/scenes/0/isSelected"), "false");
    EXPECT_EQ(member(document, "/scenes/1/isSelected"), "missing");
}

TEST(RestoreEditorStateEdit, CompletesTimelineDisplayOptions) {
    KESMO_PARSE_OK(project, R"({"document":{"docVersion":4,"scenes":[
        {"id":1,"name":"A","timelines":{"timelines":[{"id":1}]}}]}})");
    // The timeline has nothing but an id, and even an empty state makes the edit fill in its
    // display options. That is why the timeline helper above writes them all: otherwise the test
    // of a matching state would see a change.
    auto outcome = restore_editor_state_edit(project, {});
    ASSERT_TRUE(outcome && outcome->changed);
    EXPECT_EQ(member(document_of(*outcome->changed), "/scenes/0/timelines/timelines/0/grid_size"),
              "1");
}

TEST(EditorStateEdits, FailWithoutADocument) {
    KESMO_PARSE_OK(project, state_text());
    project.text = R"({"other":1})"; // what the driver reads
    // The indexes are emptied along with the text, as their spans point into the old text and
    // writing the manifest would try to use them.
    project.scenes.change().clear();
    project.scene_name_spans.change().clear();
    project.positions.change().clear();
    project.opacity_keys.change().clear();
    EXPECT_EQ(restore_editor_state_edit(project, {}).error().message, "Missing document");
    // The map needs an entry here, because an empty one returns before the document is looked for.
    EXPECT_EQ(set_current_timelines_edit(project, {{1, 1}}).error().message, "Missing document");
}

TEST(ResourceBytesForSave, RefreshesBytesManifestAndResources) {
    KESMO_PARSE_OK(project, state_text());
    RelatedSaveRecord record;
    record.name = "sym/a.kesmosym";
    record.track_resources = true;
    record.bytes = "old bytes that are longer";
    PackageFiles files{{"sym/a.kesmosym", "new"}, {"other", "x"}};
    // The record's name picks its entry from the files, and the shorter contents replace the old
    // bytes completely.
    ASSERT_TRUE(resource_bytes_for_save(record, files, project));
    EXPECT_EQ(record.bytes, "new");
    EXPECT_EQ(record.manifest, manifest_text(project));
    EXPECT_EQ(json::write_compact(record.resources), R"([{"id":3,"type":0}])");

    // No file under the name keeps the bytes; no table reads as null.
    KESMO_PARSE_OK(bare, R"({"document":{"docVersion":4,"scenes":[]}})");
    record.name = "missing";
    // This call also has to clear the table left in the record by the first one, so null here
    // means replaced and not merely unset.
    ASSERT_TRUE(resource_bytes_for_save(record, files, bare));
    EXPECT_EQ(record.bytes, "new");
    EXPECT_TRUE(record.resources.is_null());

    // Without tracking the resources are left alone.
    record.track_resources = false;
    // A value that no resource table would give, so any write to the member would show.
    record.resources = json::Value::integer(5);
    ASSERT_TRUE(resource_bytes_for_save(record, files, project));
    EXPECT_EQ(json::write_compact(record.resources), "5");
}

TEST(ResourceBytesForSave, AFailedWriteKeepsThePreviousManifest) {
    KESMO_PARSE_OK(project, state_text());
    project.scenes.change()[0].name = "Renamed"; // written through a span that no longer reads
    // Blanks of the same length keep the spans within the text while nothing they point at is a
    // name any more, so writing the renamed scene fails.
    project.text = std::string(project.text.size(), ' ');
    RelatedSaveRecord record;
    record.name = "doc";
    record.manifest = "previous";
    auto result = resource_bytes_for_save(record, {{"doc", "fresh"}}, project);
    ASSERT_FALSE(result);
    // The manifest is replaced only once it has been written successfully, whereas the bytes are
    // already the new ones when the call fails.
    EXPECT_EQ(record.manifest, "previous");
    EXPECT_EQ(record.bytes, "fresh");
}

} // namespace
} // namespace kesmo::project
