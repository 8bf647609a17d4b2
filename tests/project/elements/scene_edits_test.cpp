/*
 * Runs the scene rename and opacity edits on a fixture project held by a recording session, which
 * counts refreshes and can be told to fail one. Most tests compare the whole manifest text, the
 * undo and redo lists or the refresh count before and after an edit. A real change adds one undo
 * entry, and setting the present value adds none. A refused edit, or one whose refresh fails,
 * leaves the text and both lists as they were.
 */
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <kesmo/project/edit.hpp>
#include <kesmo/project/history.hpp>
#include <kesmo/project/manifest.hpp>
#include <kesmo/project/scene_edits.hpp>

#include "../core/project_test_support.hpp"
#include "recording_session.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;
using testing::read_fixture;
using testing::RecordingSession;

// EXPECT is used because ASSERT cannot return from a function with a result; a failed parse is
// reported and yields an empty project.
RecordingSession fixture_session() {
    auto project = parse_manifest(read_fixture("elements/scene_edits.kesmo"));
    EXPECT_TRUE(project) << project.error().message;
    return RecordingSession(project ? std::move(*project) : Project());
}

// The text with one occurrence of `from` (which must be there) replaced.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    // Finds the first occurrence only, so `from` must be long enough to pick out the intended
    // place.
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A redo entry to see whether an edit keeps or clears the redo list.
void leave_a_redo_entry(Project& project) {
    // The snapshot has to be taken before the name changes, as it is the state the undo goes back
    // to. The undo then moves the entry to the redo list, leaving the undo list empty. The tests
    // rename the scene with id 1, which is scenes[0], so this uses the other one.
    Project snapshot = history_snapshot(project);
    project.scenes[1].name = "Later";
    push_history_entry(project, std::move(snapshot), {}, "Rename Scene");
    undo_step(project);
    ASSERT_EQ(project.redo_list.size(), 1u);
}

TEST(NormalizeSceneName, JoinsWordsWithSingleSpaces) {
    EXPECT_EQ(normalize_scene_name("  Two \t  words\n"), "Two words");
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // "b" would become part of \xa0.
    EXPECT_EQ(normalize_scene_name("a\xc2\xa0"
                                   "b\xe3\x80\x80"),
              "a b"); // no-break and ideographic spaces
    // The euro sign starts with the byte e2, as several Unicode spaces do, so spaces must be
    // matched as whole characters and not by single bytes.
    EXPECT_EQ(normalize_scene_name("caf\xc3\xa9 \xe2\x82\xac"), "caf\xc3\xa9 \xe2\x82\xac");
    EXPECT_EQ(normalize_scene_name(" \t "), "");
}

TEST(RenameSceneEdit, StoresTheNormalisedNameAsOneStep) {
    RecordingSession session = fixture_session();
    Project& project = session.project();
    std::string before = manifest_text(project);
    ASSERT_TRUE(rename_scene_edit(session, 1, "  Two   words "));
    // Comparing the whole text also shows that nothing except the name changed.
    EXPECT_EQ(manifest_text(project),
              replaced(before, R"("name": "Intro")", R"("name": "Two words")"));
    ASSERT_EQ(project.undo_list.size(), 1u);
    EXPECT_EQ(project.undo_list[0].label, "Rename Scene");
    EXPECT_EQ(project.undo_list[0].after, (HistoryTarget{{}, 1, 0}));
    EXPECT_EQ(session.refreshes, 1);
}

TEST(RenameSceneEdit, ItsOwnNameRecordsNothingAndKeepsRedo) {
    RecordingSession session = fixture_session();
    Project& project = session.project();
    leave_a_redo_entry(project);
    // The trailing space is dropped before the comparison, so this counts as the name the scene
    // already has.
    ASSERT_TRUE(rename_scene_edit(session, 1, "Intro "));
    EXPECT_TRUE(project.undo_list.empty());
    EXPECT_EQ(project.redo_list.size(), 1u);
    // The session is refreshed even though nothing was recorded.
    EXPECT_EQ(session.refreshes, 1);
}

TEST(RenameSceneEdit, RefusesTakenAndEmptyNames) {
    struct Row {
        const char* name;
        std::int64_t scene;
        const char* requested;
        const char* message; // nullptr: accepted
    };
    // A name is taken if another scene, an element of the same scene, the across-scene layer or
    // one of its elements has it. "Credits" is accepted because its element is in a different
    // scene.
    const Row rows[] = {
        {"element of the same scene", 1, "Box",
         "The scene name already exists.\nPlease enter "
         "another name."},
        {"another scene", 1, "Outro", "The scene name already exists.\nPlease enter another name."},
        {"the across-scene layer", 1, "Across",
         "The scene name already exists.\nPlease enter another name."},
        {"an across-scene element", 1, "Badge",
         "The scene name already exists.\nPlease enter another name."},
        {"element of another scene", 1, "Credits", nullptr},
        {"blank", 1, " \t", "Enter a scene name"},
        {"unknown scene", 9, "New", "Unknown scene"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSession session = fixture_session();
        Project& project = session.project();
        leave_a_redo_entry(project);
        std::string before = manifest_text(project);
        auto result = rename_scene_edit(session, row.scene, row.requested);
        if (!row.message) {
            EXPECT_TRUE(result);
            EXPECT_EQ(project.scenes[0].name, row.requested);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, row.message);
        EXPECT_EQ(manifest_text(project), before);
        // A refusal comes before the redo list is cleared and before any refresh.
        EXPECT_EQ(project.redo_list.size(), 1u);
        EXPECT_EQ(session.refreshes, 0);
    }
}

TEST(ChangeOpacityEdit, RewritesTheKeyNumbersOnly) {
    RecordingSession session = fixture_session();
    Project& project = session.project();
    std::string before = manifest_text(project);
    ASSERT_TRUE(change_opacity_edit(session, 1, 1002, 1000, 0.25));
    // The key stores its number twice, under "val" and "valueMinus", and both must change
    // together. The pattern covers the pair, so a change to only one of them fails the comparison.
    std::string expected = replaced(before, R"({"val": 0.5}, "valueMinus": {"val": 0.5})",
                                    R"({"val": 0.25}, "valueMinus": {"val": 0.25})");
    EXPECT_EQ(manifest_text(project), expected);
    ASSERT_EQ(project.undo_list.size(), 1u);
    EXPECT_EQ(project.undo_list[0].label, "Change Opacity");
    // The history target carries the edited element, the scene and the key's time, 1000.
    EXPECT_EQ(project.undo_list[0].before, (HistoryTarget{{{1002, 0}}, 1, 1000}));

    // The same value again records nothing.
    ASSERT_TRUE(change_opacity_edit(session, 1, 1002, 1000, 0.25));
    EXPECT_EQ(project.undo_list.size(), 1u);
}

TEST(ChangeOpacityEdit, AcceptsTheRangeEndsAndRefusesTheRest) {
    struct Row {
        double value;
        std::uint32_t time;
        const char* message; // nullptr: accepted
    };
    // Both ends of the range are allowed. NaN needs its own row because every ordered comparison
    // with it is false, so a test for "below 0 or above 1" would let it through. Time 999 shows
    // that a key must be hit exactly: the one at 1000 is not used instead.
    const Row rows[] = {
        {0, 1000, nullptr},
        {1, 1000, nullptr},
        {1.0001, 1000, "Opacity must be in the range 0..1"},
        {-0.0001, 1000, "Opacity must be in the range 0..1"},
        {std::numeric_limits<double>::quiet_NaN(), 1000, "Opacity must be in the range 0..1"},
        {0.5, 999, "Unsupported keyframe"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        RecordingSession session = fixture_session();
        auto result = change_opacity_edit(session, 1, 1002, row.time, row.value);
        if (!row.message) {
            EXPECT_TRUE(result);
            // The key holds 0.5 in the fixture, so 0 and 1 are both real changes and each records
            // an entry.
            EXPECT_EQ(session.project().undo_list.size(), 1u);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, row.message);
        EXPECT_TRUE(session.project().undo_list.empty());
    }
}

TEST(InPlaceEdits, AFailedRefreshUndoesTheChangeWithoutATrace) {
    RecordingSession session = fixture_session();
    Project& project = session.project();
    leave_a_redo_entry(project);
    std::string before = manifest_text(project);
    // Stays set for both edits below, so each one makes its change, fails in the refresh and has
    // to take the change back.
    session.refresh_failure = "Canvas unavailable";

    auto renamed = rename_scene_edit(session, 1, "Elsewhere");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().message, "Canvas unavailable");
    auto faded = change_opacity_edit(session, 1, 1002, 0, 0.1);
    ASSERT_FALSE(faded);
    EXPECT_EQ(faded.error().message, "Canvas unavailable");

    EXPECT_EQ(manifest_text(project), before);
    EXPECT_TRUE(project.undo_list.empty());
    // Exactly one entry shows that the rollback did not go through the ordinary undo, which would
    // have put the failed edit on the redo list. The label alone could not tell, as a failed
    // rename has the same one.
    ASSERT_EQ(project.redo_list.size(), 1u);
    EXPECT_EQ(project.redo_list[0].label, "Rename Scene");
}

} // namespace
} // namespace kesmo::project
