/*
 * Drives apply_history_steps on a session that records what it is asked to do, and checks both the
 * project and those records. Steps are first pushed with chosen targets and scene selections; one
 * call then moves several of them between the undo and redo lists. Afterwards the tests compare
 * the manifest text, the list lengths, and which target was synced, which scenes were selected and
 * where playback stopped. Hooks set on the session beforehand add lane state to the restored
 * document or make a follow-up fail.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/elements/pane_expansion.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/history/history_steps.hpp>

#include "../project_test_support.hpp"
#include "../recording_session.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;
using testing::RecordingSession;

// Scene ids and indexes differ: id 2 is at index 0 and id 5 at index 1. Targets name scenes by id,
// while `scenes[...]` and the JSON pointers use the index.
constexpr const char* scenes_text = R"({"document":{"docVersion":4,"scenes":[
  {"id":2,"name":"Two","children":[{"id":1001,"name":"G","children":[{"id":1002,"name":"A"}]}]},
  {"id":5,"name":"Five","children":[]}]}})";

// A function that returns a value cannot use ASSERT, so a failed parse is reported and an empty
// project stands in.
RecordingSession session_of(const char* text) {
    auto project = parse_manifest(text);
    EXPECT_TRUE(project) << project.error().message;
    return RecordingSession(project ? std::move(*project) : Project());
}

// A scene rename recorded as an editor step with targets.
void rename_step(Project& project, std::size_t scene, std::string name, HistoryTarget before,
                 HistoryTarget after, std::optional<SceneSelections> selections = std::nullopt) {
    // The snapshot has to be taken before the rename, as it is the state that undo returns to.
    Project snapshot = history_snapshot(project);
    project.scenes.change()[scene].name = std::move(name);
    push_history_entry_with_targets(project, std::move(snapshot), std::move(before),
                                    std::move(after), "Rename Scene");
    // The push takes no selections, so they are set on the entry it has just added at the back.
    project.undo_list.back().selections = std::move(selections);
}

// The scene argument is an id, not an index. An element of 0 still gives the target one reference,
// with id 0.
HistoryTarget target(std::int64_t scene, std::int64_t element, std::uint32_t time) {
    return HistoryTarget{{ElementReference{element, 0}}, scene, time};
}

// Three steps are asked of a list of two. The count is refused as a whole: the name stays "B",
// both entries remain and nothing is refreshed, rather than two steps being taken before the
// failure.
TEST(HistorySteps, RefusesMoreStepsThanTheListHolds) {
    RecordingSession session = session_of(scenes_text);
    Project& project = session.project();
    rename_step(project, 0, "A", target(2, 0, 0), target(2, 0, 0));
    rename_step(project, 0, "B", target(2, 0, 0), target(2, 0, 0));
    auto result = apply_history_steps(session, HistoryDirection::Undo, 3);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "The document history changed before the edit");
    EXPECT_EQ(project.undo_list.size(), 2u);
    EXPECT_EQ(project.scenes[0].name, "B");
    EXPECT_EQ(session.refreshes, 0);
    // Nothing has been undone, so even a single redo is more than its list holds.
    EXPECT_FALSE(apply_history_steps(session, HistoryDirection::Redo, 1));
}

TEST(HistorySteps, ShowsTheLastSteppedTargetAndDropsAForeignSceneSelection) {
    RecordingSession session = session_of(scenes_text);
    Project& project = session.project();
    std::string original = manifest_text(project);
    // Oldest first: scene 5 without a scene selection, then two scene-2 steps with one.
    rename_step(project, 1, "Five!", target(5, 0, 40), target(5, 0, 50));
    // The first list is the selection before the step, used by undo, and the second the one after
    // it, used by redo.
    rename_step(project, 0, "Two!", target(2, 1001, 10), target(2, 1001, 20),
                SceneSelections{{2}, {2, 5}});
    rename_step(project, 0, "Two!!", target(2, 1002, 30), target(2, 1002, 31),
                SceneSelections{{2, 5}, {2}});

    ASSERT_TRUE(apply_history_steps(session, HistoryDirection::Undo, 3));
    EXPECT_EQ(manifest_text(project), original);
    EXPECT_EQ(project.redo_list.size(), 3u);
    // Three steps lead to one sync and one refresh. The last step undone is the oldest, so its
    // before target (scene 5, time 40) is shown, and the lists recorded with the scene 2 steps are
    // dropped because they belong to another scene.
    ASSERT_EQ(session.synced.size(), 1u);
    EXPECT_EQ(session.synced[0], target(5, 0, 40));
    EXPECT_FALSE(session.selected_scenes);
    EXPECT_EQ(session.refreshes, 1);

    // Redo two: the state after the second step, its after target and list.
    ASSERT_TRUE(apply_history_steps(session, HistoryDirection::Redo, 2));
    // Redo starts with the oldest step: "Five!" comes back, then "Two!", while "Two!!" stays
    // undone. The second step supplies both the target and the selection {2, 5}.
    EXPECT_EQ(project.scenes[0].name, "Two!");
    EXPECT_EQ(session.synced.back(), target(2, 1001, 20));
    EXPECT_EQ(session.selected_scenes, (std::vector<std::int64_t>{2, 5}));
}

// The last step undone, "A", has no selection of its own. The list met on the way, at "B", was
// recorded for the same scene 2 and so still applies.
TEST(HistorySteps, KeepsASceneSelectionRecordedForTheSameScene) {
    RecordingSession session = session_of(scenes_text);
    Project& project = session.project();
    rename_step(project, 0, "A", target(2, 0, 1), target(2, 0, 2));
    rename_step(project, 0, "B", target(2, 0, 3), target(2, 0, 4), SceneSelections{{2}, {2}});
    ASSERT_TRUE(apply_history_steps(session, HistoryDirection::Undo, 2));
    EXPECT_EQ(session.synced.back(), target(2, 0, 1));
    EXPECT_EQ(session.selected_scenes, (std::vector<std::int64_t>{2}));
}

TEST(HistorySteps, AStepWithoutASceneStopsPlaybackAndLeavesTheSelection) {
    RecordingSession session = session_of(scenes_text);
    Project& project = session.project();
    Project snapshot = history_snapshot(project);
    project.scenes.change()[0].name = "Renamed";
    // This push records no scene for the step even though its target names scene 2, so the session
    // has nothing to sync to and stops at the current playhead instead.
    push_history_entry(project, std::move(snapshot), target(2, 0, 0), "Rename Scene");
    session.playhead_now = 1234;
    ASSERT_TRUE(apply_history_steps(session, HistoryDirection::Undo, 1));
    EXPECT_EQ(project.scenes[0].name, "Two");
    EXPECT_EQ(session.stopped_at, (std::vector<std::uint32_t>{1234}));
    EXPECT_TRUE(session.synced.empty());
    EXPECT_FALSE(session.selected_scenes);
}

TEST(HistorySteps, AnUndoneDocumentKeepsTheExpansionsChosenSince) {
    RecordingSession session = session_of(scenes_text);
    Project& project = session.project();
    // An element goes into group G as an undoable step ...
    auto outcome = apply_manifest_edit(project, [](json::Value& document) -> Result<void> {
        // Pointers in an edit start inside the document object, while the written text parsed
        // further down needs the "/document" prefix.
        document.at_pointer("/scenes/0/children/0/children")
            ->as_array()
            .push_back(json::Object{{"id", json::Value::integer(1003)}, {"name", "B"}});
        return {};
    });
    ASSERT_TRUE(outcome && outcome->changed);
    commit_undoable(project, *outcome,
                    undo_record(target(2, 0, 0), target(2, 1003, 0), "Insert Element"));
    // ... then the user collapses G, which is no step of its own.
    ASSERT_TRUE(set_element_tree_expansion(session.expansions, project, 2, 0, 1001, false));
    ASSERT_EQ(project.undo_list.size(), 1u);

    ASSERT_TRUE(apply_history_steps(session, HistoryDirection::Undo, 1));
    auto document = json::parse(manifest_text(project));
    const json::Value* group = document->at_pointer("/document/scenes/0/children/0");
    EXPECT_EQ(group->find("children")->as_array().size(), 1u);
    // The entry was recorded before G was collapsed, so the collapsed state can only have been
    // carried over from the project as it stood before the undo.
    EXPECT_EQ(json::write_compact(*group->find("expanded_elementpane")), "false");
    EXPECT_TRUE(project.undo_list.empty());
    EXPECT_EQ(project.redo_list.size(), 1u);
}

TEST(HistorySteps, AppliesLaneStateToTheRestoredDocument) {
    RecordingSession session = session_of(scenes_text);
    Project& project = session.project();
    rename_step(project, 0, "A", target(2, 0, 0), target(2, 0, 0));
    // The hook changes scene 5 while the step being undone renamed scene 2, so the value checked
    // below can only come from the hook.
    session.lanes = [](json::Value& document) -> Result<void> {
        document.at_pointer("/scenes/1")->as_object().set("expanded_timeline", false);
        return {};
    };
    ASSERT_TRUE(apply_history_steps(session, HistoryDirection::Undo, 1));
    auto document = json::parse(manifest_text(project));
    EXPECT_EQ(json::write_compact(*document->at_pointer("/document/scenes/1/expanded_timeline")),
              "false");
}

// Each row makes one follow-up fail after two steps have been asked for. The project must then
// read byte for byte as before, with both renames in place, two undo entries and no redo entry.
TEST(HistorySteps, AFailedFollowUpTakesTheStepsBack) {
    struct Row {
        const char* name;
        bool lanes_fail;
        const char* message;
    };
    const Row rows[] = {
        {"stage rebuild", false, "Canvas unavailable"},
        {"lanes", true, "Timeline lane no longer exists"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSession session = session_of(scenes_text);
        Project& project = session.project();
        rename_step(project, 0, "A", target(2, 0, 0), target(2, 0, 0));
        rename_step(project, 1, "B", target(5, 0, 0), target(5, 0, 0));
        std::string before = manifest_text(project);
        if (row.lanes_fail)
            session.lanes = [](json::Value&) -> Result<void> {
                return fail("Timeline lane no longer exists");
            };
        else
            session.refresh_failure = "Canvas unavailable";

        auto result = apply_history_steps(session, HistoryDirection::Undo, 2);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, row.message);
        EXPECT_EQ(manifest_text(project), before);
        EXPECT_EQ(project.undo_list.size(), 2u);
        EXPECT_TRUE(project.redo_list.empty());
        // The selection and the playhead must not have been touched either, since the steps were
        // taken back.
        EXPECT_TRUE(session.synced.empty());
        EXPECT_TRUE(session.stopped_at.empty());
    }
}

} // namespace
} // namespace kesmo::project
