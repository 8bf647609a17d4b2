/*
 * Checks how a project's undo and redo lists record, merge, exchange, roll back and share state.
 * Steps get in by two routes: run_edit sends a JSON edit through the driver and commits the
 * outcome, while rename_in_place takes a snapshot, changes the typed state and pushes the entry.
 * The tests then step back and forth and compare the written text with the text they began from,
 * or look inside the entries. Each test parses its own project from the same small document, so no
 * state passes between them.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/history/history.hpp>

#include "../project_test_support.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;
using testing::set_at;

// An unedited project is written back exactly like this, spacing included, so tests can compare
// whole texts with it. Breakpoints 3 and 5 exist and 3 is selected; the only scene has id 1 and
// its only element id 1001.
constexpr const char* responsive_text =
    R"({"document": {"docVersion": 4, "width": 1024, "height": 600,
  "layoutBreakpoints": {"responsiveMode": true, "hCurrentId": 3, "vCurrentId": 0, "nextId": 6,
                        "h": [[3, 0], [5, 768]]},
  "scenes": [{"id": 1, "name": "S", "nextChildId": 1003, "children": [{"id": 1001, "name": "A"}]}]}})";

// Runs an edit through the driver and installs it; `record` also pushes the
// step under a label, as an editor command does.
template <class Edit>
void run_edit(Project& project, Edit&& edit, const char* label = nullptr,
              HistoryTarget target = {}) {
    auto outcome = apply_manifest_edit(project, std::forward<Edit>(edit));
    ASSERT_TRUE(outcome) << outcome.error().message;
    // An edit that changes nothing fails here, so a test cannot pass on a step that was never
    // made. The ASSERTs leave only this helper, and the calling test goes on.
    ASSERT_TRUE(outcome->is_changed());
    // Without a label the edit is installed but adds no step, and the target is not used.
    if (label)
        commit_undoable(project, *outcome, undo_record(std::move(target), label));
    else
        commit_without_history(project, *outcome);
}

// Reads the typed name map rather than the text, so it shows whether the state beside the text
// followed an edit or an undo.
std::string element_name(const Project& project) {
    return project.scenes[0].element_name_map->at(1001);
}

// A rename of the scene in place, recorded the way in-place edits record it.
void rename_in_place(Project& project, std::string name, const char* label = "Rename Scene") {
    // Taken before the change, because undo returns to this snapshot.
    Project snapshot = history_snapshot(project);
    project.scenes.change()[0].name = std::move(name);
    push_history_entry(project, std::move(snapshot), HistoryTarget{{}, 1, 0}, label);
}

TEST(History, UndoAndRedoWithEmptyListsChangeNothing) {
    KESMO_PARSE_OK(project, responsive_text);
    undo_step(project);
    redo_step(project);
    EXPECT_EQ(manifest_text(project), responsive_text);
    EXPECT_TRUE(project.undo_list.empty());
    EXPECT_TRUE(project.redo_list.empty());
}

TEST(History, UndoAndRedoExchangeTheWholeState) {
    KESMO_PARSE_OK(project, responsive_text);
    run_edit(project, set_at("/scenes/0/children/0/name", "B"), "Rename Element");
    EXPECT_EQ(element_name(project), "B");
    ASSERT_EQ(project.undo_list.size(), 1u);
    // The snapshot inside an entry carries no lists of its own; otherwise each step would hold all
    // the steps before it.
    EXPECT_TRUE(project.undo_list[0].snapshot->undo_list.empty());

    undo_step(project);
    EXPECT_EQ(element_name(project), "A");
    EXPECT_EQ(manifest_text(project), responsive_text);
    EXPECT_EQ(project.redo_list.size(), 1u);
    redo_step(project);
    EXPECT_EQ(element_name(project), "B");
    EXPECT_EQ(project.undo_list.size(), 1u);
    EXPECT_TRUE(project.redo_list.empty());

    undo_step(project);
    // A new step after an undo drops the redo list, whose state no longer follows from the
    // project.
    rename_in_place(project, "New");
    EXPECT_TRUE(project.redo_list.empty());
}

TEST(History, MergesStepsWithTheSameKeyLabelAndLayout) {
    KESMO_PARSE_OK(project, responsive_text);
    rename_in_place(project, "S1");
    // There is no earlier step to merge with yet, so this call only leaves the key on the entry
    // for the next one to match.
    merge_last_history_entry(project, "typing");
    project.undo_list.back().after.time = 1;
    rename_in_place(project, "S12");
    // Set before the merge, which takes the after target of the newer step into the older one. The
    // renames S to S1 and S1 to S12 become one entry with the snapshot "S" and the after time 2.
    project.undo_list.back().after.time = 2;
    merge_last_history_entry(project, "typing");
    ASSERT_EQ(project.undo_list.size(), 1u);
    EXPECT_EQ(project.undo_list[0].after.time, 2u);
    EXPECT_EQ(project.undo_list[0].merge_key, "typing");
    EXPECT_EQ(project.undo_list[0].snapshot->scenes[0].name, "S");

    // The merged step leaves no trace: one undo goes back to the start.
    undo_step(project);
    EXPECT_EQ(project.scenes[0].name, "S");
    EXPECT_EQ(manifest_text(project), responsive_text);
}

// Changes one condition at a time. S2 has another label, S3 has the same label and key but another
// selected breakpoint, and S4 has the same label and layout but another key, so the list grows to
// 2, 3 and 4.
TEST(History, KeepsStepsApartWhenLabelOrLayoutDiffers) {
    KESMO_PARSE_OK(project, responsive_text);
    rename_in_place(project, "S1");
    merge_last_history_entry(project, "k");
    rename_in_place(project, "S2", "Other Label");
    merge_last_history_entry(project, "k");
    EXPECT_EQ(project.undo_list.size(), 2u);

    // Set directly on the project, which records no step, so the count below rises only by the
    // rename.
    project.hCurrentId = 5; // another breakpoint selected in between
    rename_in_place(project, "S3", "Other Label");
    merge_last_history_entry(project, "k");
    EXPECT_EQ(project.undo_list.size(), 3u);

    rename_in_place(project, "S4", "Other Label");
    merge_last_history_entry(project, "other key");
    EXPECT_EQ(project.undo_list.size(), 4u);
}

TEST(History, UndoKeepsTheSelectedBreakpointAndItsStageSize) {
    KESMO_PARSE_OK(project, responsive_text);
    run_edit(project, set_at("/scenes/0/children/0/name", "B"), "Rename Element");
    // The user then selects breakpoint 5, which is no history step.
    run_edit(project, [](json::Value& document) -> Result<void> {
        *document.at_pointer("/layoutBreakpoints/hCurrentId") = json::Value::integer(5);
        *document.at_pointer("/width") = json::Value::integer(900);
        return {};
    });

    // The snapshot was taken with breakpoint 3 and width 1024, yet 5 and 900 stay: undo gives back
    // the element name but leaves the layout the user is working in.
    undo_step(project);
    EXPECT_EQ(element_name(project), "A");
    EXPECT_EQ(project.hCurrentId, 5);
    std::string text = manifest_text(project);
    EXPECT_NE(text.find(R"("hCurrentId": 5)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("width": 900)"), std::string::npos) << text;

    redo_step(project);
    EXPECT_EQ(element_name(project), "B");
    // Redo follows the same rule and does not bring back breakpoint 3, which was selected when the
    // step was made.
    EXPECT_EQ(project.hCurrentId, 5);
}

// The counterpart of the test above. Undo removes breakpoint 7, so the current selection of 7
// cannot be kept and the snapshot's 3 stands, along with the rest of the original text.
TEST(History, UndoKeepsTheRestoredSelectionWhenTheBreakpointIsGone) {
    KESMO_PARSE_OK(project, responsive_text);
    // The step itself adds breakpoint 7 and selects it.
    run_edit(
        project,
        [](json::Value& document) -> Result<void> {
            document.at_pointer("/layoutBreakpoints/h")
                ->as_array()
                .push_back(json::Array{json::Value::integer(7), json::Value::integer(1200)});
            *document.at_pointer("/layoutBreakpoints/hCurrentId") = json::Value::integer(7);
            return {};
        },
        "Add Breakpoint");
    EXPECT_EQ(project.hCurrentId, 7);
    undo_step(project);
    EXPECT_EQ(project.hCurrentId, 3);
    EXPECT_EQ(manifest_text(project), responsive_text);
}

TEST(History, UndoKeepsTheAutoKeyframeSwitches) {
    KESMO_PARSE_OK(project, responsive_text);
    run_edit(project, set_at("/scenes/0/children/0/name", "B"), "Rename Element");
    // No label is passed, so the switch is turned on without a step and the entry's snapshot still
    // has it off.
    run_edit(project, [](json::Value& document) -> Result<void> {
        document.as_object().set("autoKeyframeMode", true);
        return {};
    });
    undo_step(project);
    EXPECT_EQ(element_name(project), "A");
    EXPECT_TRUE(project.auto_keyframe_mode);
    EXPECT_FALSE(project.auto_keyframe_range);
    // The starting text has no such member, so undo has to write it into the restored text as well
    // as set the field.
    EXPECT_NE(manifest_text(project).find("\"autoKeyframeMode\":true"), std::string::npos);
}

TEST(History, CounterFloorsSurviveAnUndo) {
    KESMO_PARSE_OK(project, responsive_text);
    // An insertion hands out ids up to 1011.
    run_edit(project, set_at("/scenes/0/nextChildId", json::Value::integer(1012)),
             "Insert Element");
    // Undo puts the text back to 1003, but the project remembers 1012 as the floor for scene 1.
    // The floor lies outside the exchanged state, so ids 1003 to 1011 are not handed out a second
    // time.
    undo_step(project);
    EXPECT_NE(manifest_text(project).find(R"("nextChildId": 1003)"), std::string::npos);
    EXPECT_EQ(project.counter_floors.at({CounterKind::Scene, 1}), 1012);

    run_edit(project, set_at("/scenes/0/name", "T"), "Rename Scene");
    // The edit only renames the scene; the driver raises the counter from 1003 to the floor on the
    // way.
    EXPECT_NE(manifest_text(project).find(R"("nextChildId": 1012)"), std::string::npos);
}

TEST(History, ARolledBackStepLeavesNoTrace) {
    KESMO_PARSE_OK(project, responsive_text);
    // A step is made and undone first so that there is a redo entry that could get lost.
    rename_in_place(project, "First");
    undo_step(project);
    ASSERT_EQ(project.redo_list.size(), 1u);

    // A step begins by taking the redo list out and noting the undo length.
    std::vector<HistoryEntry> saved_redo = std::move(project.redo_list);
    // A vector that has been moved from is valid but has unspecified contents, so it is cleared to
    // be certainly empty.
    project.redo_list.clear();
    std::size_t saved_undo = project.undo_list.size();
    rename_in_place(project, "Second");
    run_edit(project, set_at("/scenes/0/children/0/name", "B"), "Rename Element");
    // The noted undo length is 0 and two steps have been recorded since, one by each route. Both
    // are taken back, the document returns to its starting text and the saved redo list is put
    // back.
    finish_history_step(project, std::move(saved_redo), saved_undo, KeepStep::No);

    EXPECT_EQ(manifest_text(project), responsive_text);
    EXPECT_EQ(project.scenes[0].name, "S");
    EXPECT_TRUE(project.undo_list.empty());
    ASSERT_EQ(project.redo_list.size(), 1u);
    // The redo entry must still work, not merely be present, after the steps made on top of it
    // were rolled back.
    redo_step(project);
    EXPECT_EQ(project.scenes[0].name, "First");
}

TEST(History, AFinishedStepKeepsRedoOnlyWhenItRecordedNothing) {
    KESMO_PARSE_OK(project, responsive_text);
    rename_in_place(project, "First");
    undo_step(project);

    std::vector<HistoryEntry> saved_redo = std::move(project.redo_list);
    project.redo_list.clear();
    // The length passed is the current one, so nothing counts as recorded and the saved redo list
    // comes back.
    finish_history_step(project, std::move(saved_redo), project.undo_list.size(), KeepStep::Yes);
    EXPECT_EQ(project.redo_list.size(), 1u);

    saved_redo = std::move(project.redo_list);
    project.redo_list.clear();
    std::size_t saved_undo = project.undo_list.size();
    rename_in_place(project, "Kept");
    // One step was recorded since the length was noted, so the saved redo list is dropped: its
    // entry leads on from a state that "Kept" has replaced.
    finish_history_step(project, std::move(saved_redo), saved_undo, KeepStep::Yes);
    EXPECT_TRUE(project.redo_list.empty());
    EXPECT_EQ(project.undo_list.size(), 1u);
    EXPECT_EQ(project.scenes[0].name, "Kept");
}

TEST(History, DriverStepsHoldNoTextOfTheirOwn) {
    KESMO_PARSE_OK(project, responsive_text);
    // In-place steps share the text until a driver step replaces it; then
    // they too keep only their change.
    rename_in_place(project, "S1");
    rename_in_place(project, "S2");
    for (const char* name : {"B", "C", "D"})
        run_edit(project, set_at("/scenes/0/children/0/name", name), "Rename Element");
    // Of the five steps, four are now in the undo list and one in the redo list, so the loop below
    // sees a newest entry in each.
    undo_step(project);
    // Only the newest entry of each list holds a text, and it is the project's.
    for (const auto* list : {&project.undo_list, &project.redo_list}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const HistoryEntry& entry = (*list)[i];
            EXPECT_FALSE(entry.whole);
            EXPECT_TRUE(entry.snapshot->text.empty());
            // Older entries have neither a text nor a base and can only be restored through the
            // newer ones, so the lists have to be stepped through in order from the back.
            EXPECT_EQ(entry.base.has_value(), i + 1 == list->size());
            if (entry.base) {
                EXPECT_TRUE(entry.base->shares_with(project.text));
            }
        }
    }
}

TEST(History, UndoAndRedoTakeTheStateBesideTheText) {
    KESMO_PARSE_OK(project, responsive_text);
    auto outcome = apply_manifest_edit(project, set_at("/scenes/0/name", "T"));
    ASSERT_TRUE(outcome && outcome->is_changed());
    // The file is added to the outcome's state and not to its JSON, so comparing texts could not
    // show that it is gone. Undo and redo must take it from the state kept beside the text.
    outcome->changed->file_set["notes.txt"] = FileSetEntry{"x", "", false};
    ASSERT_TRUE(commit_undoable(project, *outcome, undo_record({}, "Rename Scene")));
    undo_step(project);
    EXPECT_EQ(manifest_text(project), responsive_text);
    EXPECT_FALSE(project.file_set.contains("notes.txt"));
    redo_step(project);
    EXPECT_EQ(project.scenes[0].name, "T");
    EXPECT_TRUE(project.file_set.contains("notes.txt"));
}

// Unsaved files never multiply with the steps: every step refers to the
// same bytes, sidecar or pending file alike.
TEST(History, StepsShareTheBytesOfUnsavedFiles) {
    KESMO_PARSE_OK(project, responsive_text);
    // Each file is 1 MiB, so ten steps with copies of their own would hold about 20 MiB more.
    project.file_set["sym.kesmosym"] = FileSetEntry{std::string(1 << 20, 's')};
    project.renamed_files["clip.mp4"] = FileBytes(std::string(1 << 20, 'v'));
    for (const char* name : {"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9", "N10"})
        run_edit(project, set_at("/scenes/0/children/0/name", name), "Rename Element");
    ASSERT_EQ(project.undo_list.size(), 10u);
    for (const HistoryEntry& entry : project.undo_list) {
        EXPECT_TRUE(entry.snapshot->file_set.at("sym.kesmosym")
                        .contents.shares_with(project.file_set.at("sym.kesmosym").contents));
        EXPECT_TRUE(entry.snapshot->renamed_files.at("clip.mp4")
                        .shares_with(project.renamed_files.at("clip.mp4")));
    }
    // The project's state now comes from an entry, and its file must still be the same bytes that
    // the oldest entry refers to.
    undo_step(project);
    EXPECT_TRUE(project.undo_list.front()
                    .snapshot->file_set.at("sym.kesmosym")
                    .contents.shares_with(project.file_set.at("sym.kesmosym").contents));
}

TEST(History, CopiesAreDeep) {
    KESMO_PARSE_OK(project, responsive_text);
    rename_in_place(project, "First");
    std::vector<HistoryEntry> copy = clone_history(project.undo_list);
    // Writes through the copy's snapshot; the original entry must still read "S".
    copy[0].snapshot->scenes.change()[0].name = "changed in the copy";
    EXPECT_EQ(project.undo_list[0].snapshot->scenes[0].name, "S");

    Project clone = clone_project(project);
    // An in-place step that no driver step has followed still has its text in the snapshot, which
    // is why the original can be checked for a text that is not empty.
    clone.undo_list[0].snapshot->text = std::string();
    EXPECT_FALSE(project.undo_list[0].snapshot->text.empty());

    // A history snapshot leaves the lists out but keeps the current state, here the name "First";
    // clone_project takes the lists along as well.
    Project snapshot = history_snapshot(project);
    EXPECT_TRUE(snapshot.undo_list.empty());
    EXPECT_EQ(snapshot.scenes[0].name, "First");
}

TEST(History, TargetsNameASceneOnlyWhenOneHasASceneId) {
    KESMO_PARSE_OK(project, responsive_text);
    // One target with a scene id is enough, so the empty before target does not matter. The pushes
    // here follow no change at all: pushing adds an entry without comparing states.
    push_history_entry_with_targets(project, history_snapshot(project), HistoryTarget{},
                                    HistoryTarget{{{1001, 0}}, 1, 0}, "Move");
    push_history_entry_with_targets(project, history_snapshot(project), HistoryTarget{},
                                    HistoryTarget{}, "Move");
    // This form uses its one target for both before and after, and does not mark the step as
    // having a scene even though the target names scene 1.
    push_history_entry(project, history_snapshot(project), HistoryTarget{{}, 1, 0}, "Move");
    ASSERT_EQ(project.undo_list.size(), 3u);
    EXPECT_TRUE(project.undo_list[0].has_scene);
    EXPECT_FALSE(project.undo_list[1].has_scene);
    EXPECT_FALSE(project.undo_list[2].has_scene);
    EXPECT_EQ(project.undo_list[2].before, project.undo_list[2].after);
    EXPECT_EQ(project.undo_list[0].context, layout_context(project));
}

} // namespace
} // namespace kesmo::project
