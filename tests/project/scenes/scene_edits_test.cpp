/*
 * Covers the rename, opacity and position edits that change a session's project in place, record
 * an undo step and refresh the session. The edit tests load one fixture into a RecordingSession,
 * which counts refreshes and can be told to fail them. They mostly compare the whole manifest
 * text, so a change to any other byte shows up too. The last tests mix these edits with driver
 * edits, undo, redo, project copies and failed refreshes, because a project's text, indexes and
 * history lists have to stay in step through all of them.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/scenes/scene_edits.hpp>

#include "../project_test_support.hpp"
#include "../recording_session.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;
using testing::read_fixture;
using testing::RecordingSession;

// The parse is checked with EXPECT because a fatal ASSERT cannot be used in a function that
// returns a value. After a failed parse the test goes on with an empty project.
RecordingSession fixture_session() {
    auto project = parse_manifest(read_fixture("elements/scene_edits.kesmo"));
    EXPECT_TRUE(project) << project.error().message;
    return RecordingSession(project ? std::move(*project) : Project());
}

// The text with one occurrence of `from` (which must be there) replaced.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    // Finds the first occurrence only, so `from` has to be long enough to be unique or to come
    // first in the text. The guard below matters because replacing at npos would throw.
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A redo entry to see whether an edit keeps or clears the redo list.
void leave_a_redo_entry(Project& project) {
    // The snapshot has to be taken before the name changes, since it is the state that undo goes
    // back to. The undo then moves the entry to the redo list, so a test starts with its old
    // names, no undo entry and one redo entry.
    Project snapshot = history_snapshot(project);
    project.scenes.change()[1].name = "Later";
    push_history_entry(project, std::move(snapshot), {}, "Rename Scene");
    undo_step(project);
    ASSERT_EQ(project.redo_list.size(), 1u);
}

TEST(NormalizeSceneName, JoinsWordsWithSingleSpaces) {
    EXPECT_EQ(normalize_scene_name("  Two \t  words\n"), "Two words");
    // The literal is split after \xa0 because a hex escape takes in all hex digits that follow,
    // and the letter b is one of them. The ideographic space at the end is dropped like any other
    // outer space.
    EXPECT_EQ(normalize_scene_name("a\xc2\xa0"
                                   "b\xe3\x80\x80"),
              "a b"); // no-break and ideographic spaces
    // The euro sign begins with the byte e2, as several Unicode spaces do, so characters must be
    // compared whole and not by their first byte.
    EXPECT_EQ(normalize_scene_name("caf\xc3\xa9 \xe2\x82\xac"), "caf\xc3\xa9 \xe2\x82\xac");
    // A blank name becomes empty, which is what the rename edit then refuses.
    EXPECT_EQ(normalize_scene_name(" \t "), "");
}

TEST(RenameSceneEdit, StoresTheNormalisedNameAsOneStep) {
    RecordingSession session = fixture_session();
    Project& project = session.project();
    std::string before = manifest_text(project);
    ASSERT_TRUE(rename_scene_edit(session, 1, "  Two   words "));
    // Comparing against the old text with one replacement shows that spacing, key order and number
    // formats elsewhere are left alone.
    EXPECT_EQ(manifest_text(project),
              replaced(before, R"("name": "Intro")", R"("name": "Two words")"));
    ASSERT_EQ(project.undo_list.size(), 1u);
    EXPECT_EQ(project.undo_list[0].label, "Rename Scene");
    // A history target holds the selected elements, the scene and the time. A rename selects no
    // element, so only the scene is set.
    EXPECT_EQ(project.undo_list[0].after, (HistoryTarget{{}, 1, 0}));
    EXPECT_EQ(session.refreshes, 1);
}

// "Intro " is normalised to the name the scene already has. The edit succeeds and refreshes, but
// records no step and so leaves the redo entry in place.
TEST(RenameSceneEdit, ItsOwnNameRecordsNothingAndKeepsRedo) {
    RecordingSession session = fixture_session();
    Project& project = session.project();
    leave_a_redo_entry(project);
    ASSERT_TRUE(rename_scene_edit(session, 1, "Intro "));
    EXPECT_TRUE(project.undo_list.empty());
    EXPECT_EQ(project.redo_list.size(), 1u);
    EXPECT_EQ(session.refreshes, 1);
}

TEST(RenameSceneEdit, RefusesTakenAndEmptyNames) {
    struct Row {
        const char* name;
        std::int64_t scene;
        const char* requested;
        const char* message; // nullptr: accepted
    };
    // A scene name must differ from the other scenes, the scene's own elements, the across-scene
    // layer and that layer's elements. Elements of other scenes do not count, which is why
    // "Credits" is accepted for scene 1.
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
        // With a redo entry in place, a refused rename can be seen to leave the history alone as
        // well as the text.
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
        EXPECT_EQ(project.redo_list.size(), 1u);
        // A refusal comes before any refresh, unlike a rename to the same name, which refreshes
        // once.
        EXPECT_EQ(session.refreshes, 0);
    }
}

TEST(ChangeOpacityEdit, RewritesTheKeyNumbersOnly) {
    RecordingSession session = fixture_session();
    Project& project = session.project();
    std::string before = manifest_text(project);
    // Changes the key of element 1002 at time 1000. The key stores its value twice, under `value`
    // and `valueMinus`, and both go from 0.5 to 0.25 together.
    ASSERT_TRUE(change_opacity_edit(session, 1, 1002, 1000, 0.25));
    std::string expected = replaced(before, R"({"val": 0.5}, "valueMinus": {"val": 0.5})",
                                    R"({"val": 0.25}, "valueMinus": {"val": 0.25})");
    EXPECT_EQ(manifest_text(project), expected);
    ASSERT_EQ(project.undo_list.size(), 1u);
    EXPECT_EQ(project.undo_list[0].label, "Change Opacity");
    // The target carries the time of the key, 1000, along with the selected element.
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
    // Both ends of the range are allowed. NaN needs its own row because it compares false with
    // either bound, so a test for values outside the range would let it through. Time 999 is next
    // to the key at 1000 and is still refused, as a key is matched by its exact time.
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
            // The key holds 0.5 in the fixture, so 0 and 1 are both real changes and each leaves
            // one step.
            EXPECT_EQ(session.project().undo_list.size(), 1u);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, row.message);
        EXPECT_TRUE(session.project().undo_list.empty());
    }
}

// The fixture with layout 2 (a horizontal breakpoint) current.
RecordingSession breakpoint_session() {
    // The text is altered before it is parsed, so the project is built with layout 2 as the
    // current one from the start.
    std::string text = read_fixture("elements/scene_edits.kesmo");
    text = replaced(text, R"("responsiveMode": false, "hCurrentId": 0)",
                    R"("responsiveMode": true, "hCurrentId": 2)");
    auto project = parse_manifest(text);
    EXPECT_TRUE(project) << project.error().message;
    return RecordingSession(project ? std::move(*project) : Project());
}

TEST(ChangePositionEdit, RewritesThePositionNumbersOfEveryFollowingLayout) {
    RecordingSession session = fixture_session();
    Project& project = session.project();
    std::string before = manifest_text(project);
    // The x of 57 is written as 57.0 in the base layout and as 0.57 in layout 2. The y of 20.5
    // equals the stored 20.50, so that number is not rewritten and keeps its trailing zero.
    ASSERT_TRUE(change_position_edit(session, 1, 1001, 57, 20.5));
    // Layout 2 keeps the base position as a percent fraction; `t` stays as written.
    std::string expected = replaced(before, R"("l": 10, "t": 20.50)", R"("l": 57.0, "t": 20.50)");
    expected = replaced(expected, R"("l": 0.25)", R"("l": 0.57)");
    EXPECT_EQ(manifest_text(project), expected);
    ASSERT_EQ(project.undo_list.size(), 1u);
    EXPECT_EQ(project.undo_list[0].label, "Change Position");
    EXPECT_EQ(project.undo_list[0].after, (HistoryTarget{{{1001, 0}}, 1, 0}));

    // The same position again records nothing.
    ASSERT_TRUE(change_position_edit(session, 1, 1001, 57, 20.5));
    EXPECT_EQ(project.undo_list.size(), 1u);
    // The second call still refreshes, although it added no undo step.
    EXPECT_EQ(session.refreshes, 2);
}

TEST(ChangePositionEdit, RefusesWhatCannotBeMovedInPlace) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        bool breakpoint;
        std::int64_t element;
        double x;
        double y;
        const char* message;
    };
    // Infinity is tried in x and NaN in y, so both coordinates have to be checked. Element 1001
    // can be moved in the base layout, as the test above shows, but not while layout 2 is current,
    // where its position is a percentage.
    const Row rows[] = {
        {"not finite", false, 1001, inf, 0, "Invalid position"},
        {"not a number", false, 1001, 0, std::nan(""), "Invalid position"},
        {"no box in the current layout", false, 4040, 1, 1, "Unsupported element or layout"},
        {"percent in the breakpoint", true, 1001, 1, 1, "Unsupported element or layout"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The session is built anew for each row, with the current layout that the row asks for.
        RecordingSession session = row.breakpoint ? breakpoint_session() : fixture_session();
        std::string before = manifest_text(session.project());
        auto result = change_position_edit(session, 1, row.element, row.x, row.y);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, row.message);
        EXPECT_EQ(manifest_text(session.project()), before);
        EXPECT_TRUE(session.project().undo_list.empty());
    }
}

TEST(ChangePositionEdit, WithABreakpointCurrentWritesItsOverrideOnly) {
    RecordingSession session = breakpoint_session();
    Project& project = session.project();
    std::string before = manifest_text(project);
    // Only the top differs from what layout 2 already shows for element 1003, so only the top
    // should become a value of its own there.
    ASSERT_TRUE(change_position_edit(session, 1, 1003, 300, 90));
    ASSERT_EQ(project.undo_list.size(), 1u);
    EXPECT_EQ(project.undo_list[0].label, "Change Position");
    EXPECT_TRUE(project.undo_list[0].has_scene);
    EXPECT_EQ(project.undo_list[0].before, (HistoryTarget{{{1003, 0}}, 1, 0}));

    auto document = json::parse(manifest_text(project));
    // Child 2 of the first scene is element 1003. Entry 0 of its respProps is the base layout and
    // entry 1 is layout 2.
    const json::Value* panel = document->at_pointer("/document/scenes/0/children/2/respProps");
    ASSERT_TRUE(panel);
    // The base layout is untouched; layout 2 keeps its own top (slot 2) only.
    EXPECT_EQ(json::write_compact(*panel->at_pointer("/0/values/path/t")), "40");
    EXPECT_EQ(json::write_compact(*panel->at_pointer("/1/values/path/t")), "90.0");
    EXPECT_EQ(json::write_compact(*panel->at_pointer("/1/values/path/l")), "300");
    EXPECT_EQ(json::write_compact(*panel->at_pointer("/1/values/inherit")), "[2]");
    // The fresh index holds the new position.
    auto record =
        std::find_if(project.positions.begin(), project.positions.end(),
                     [](const PositionRecord& entry) { return entry.element_id == 1003; });
    ASSERT_NE(record, project.positions.end());
    EXPECT_EQ(record->y, 90);

    // Undo brings the layout back byte for byte.
    undo_step(project);
    EXPECT_EQ(manifest_text(project), before);
}

TEST(InPlaceEdits, ALaterDriverEditSeesThemAndUndoRedoRestoreEveryState) {
    RecordingSession session = fixture_session();
    Project& project = session.project();
    // Holds the text after each recorded step, with the starting text at index 0, so step i leads
    // from states[i - 1] to states[i].
    std::vector<std::string> states{manifest_text(project)};

    ASSERT_TRUE(rename_scene_edit(session, 1, "Opening"));
    states.push_back(manifest_text(project));
    // "Opening" is two characters longer than "Intro", so the text behind the name has moved by
    // the time this edit looks for its numbers.
    ASSERT_TRUE(change_position_edit(session, 1, 1001, 12.25, -3));
    states.push_back(manifest_text(project));

    // A driver edit starts from the current manifest, with both changes in it.
    auto outcome = apply_manifest_edit(project, [](json::Value& document) -> Result<void> {
        // The callback is given the document object itself, so its paths start at /scenes and not
        // at /document.
        document.at_pointer("/scenes/1/children/0")->as_object().set("name", "Thanks");
        return {};
    });
    ASSERT_TRUE(outcome && outcome->changed);
    EXPECT_EQ(outcome->changed->text,
              replaced(states.back(), R"("name": "Credits")", R"("name": "Thanks")"));
    // The driver only returns an outcome; committing it puts the changed project in place and adds
    // the undo step that the in-place edits add by themselves.
    commit_undoable(project, *outcome, undo_record({}, "Rename Element"));
    states.push_back(manifest_text(project));

    ASSERT_TRUE(change_opacity_edit(session, 1, 1002, 0, 0.75));
    states.push_back(manifest_text(project));
    ASSERT_TRUE(change_position_edit(session, 1, 1001, 1, 2));
    states.push_back(manifest_text(project));
    // Six texts stand for five steps. An edit that recorded nothing, or recorded twice, would
    // throw off the loops below.
    ASSERT_EQ(project.undo_list.size(), states.size() - 1);

    // Counts down to 1 and not to 0, as the unsigned index would wrap around and states[i - 1] has
    // to exist. The first undo returns to states[4] and the last to states[0].
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        undo_step(project);
        EXPECT_EQ(manifest_text(project), states[i - 1]) << "after undoing step " << i;
    }
    for (std::size_t i = 1; i < states.size(); ++i) {
        redo_step(project);
        EXPECT_EQ(manifest_text(project), states[i]) << "after redoing step " << i;
    }
}

// Copies share the text and indexes until one changes: a copy taken at any
// point keeps its own state through every later in-place edit of the
// session, and the session through edits of a copy.
TEST(InPlaceEdits, LeaveEveryCopyOfTheProjectAsItWas) {
    RecordingSession session = fixture_session();
    Project& project = session.project();
    // The text is stored next to the project as a separate string, so it cannot change along with
    // it.
    struct Copy {
        Project project;
        std::string text;
    };
    std::vector<Copy> copies;
    // Called before the first edit and after each of the next three, so copy i is taken after i
    // edits.
    auto keep_a_copy = [&] {
        copies.push_back(Copy{clone_project(project), manifest_text(project)});
    };
    keep_a_copy();
    ASSERT_TRUE(rename_scene_edit(session, 1, "Opening"));
    keep_a_copy();
    ASSERT_TRUE(change_position_edit(session, 1, 1001, 12.25, -3));
    keep_a_copy();
    ASSERT_TRUE(change_opacity_edit(session, 1, 1002, 0, 0.75));
    keep_a_copy();
    // These edits change the same position, name and opacity again, now that all four copies
    // exist. If a copy still shared them with the session, it would change here.
    ASSERT_TRUE(change_position_edit(session, 1, 1001, 40, 41));
    ASSERT_TRUE(rename_scene_edit(session, 1, "Later"));
    ASSERT_TRUE(change_opacity_edit(session, 1, 1002, 0, 0.5));

    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE("copy " + std::to_string(i));
        EXPECT_EQ(manifest_text(copies[i].project), copies[i].text);
        // Each edit added one step, so copy 2, for example, must still have two entries while the
        // session has six.
        EXPECT_EQ(copies[i].project.undo_list.size(), i);
    }
    EXPECT_EQ(project.scenes[0].name, "Later");
    EXPECT_EQ(copies[1].project.scenes[0].name, "Opening");
    // The indexes are checked besides the text: copy 2 keeps x at 12.25 although the session has
    // since moved the element to 40.
    EXPECT_EQ(copies[2].project.positions[0].x, 12.25);
    EXPECT_EQ(copies[3].project.opacity_keys[0].value, 0.75);

    // The other way round: the copy is edited, the session stays.
    std::string session_text = manifest_text(project);
    // Only the project is moved out of copy 3; its text stays in place for the comparisons below.
    RecordingSession other(std::move(copies[3].project));
    ASSERT_TRUE(rename_scene_edit(other, 1, "Elsewhere"));
    ASSERT_TRUE(change_position_edit(other, 1, 1003, 1, 1));
    ASSERT_TRUE(change_opacity_edit(other, 1, 1002, 1000, 0.125));
    EXPECT_EQ(manifest_text(project), session_text);
    EXPECT_NE(manifest_text(other.project()), copies[3].text);
    // One undo for each of the three edits made on the copy. The three steps it inherited from the
    // session stay in its list, so the text returns to the moment of copying and not to the
    // fixture.
    undo_step(other.project());
    undo_step(other.project());
    undo_step(other.project());
    EXPECT_EQ(manifest_text(other.project()), copies[3].text);
}

TEST(InPlaceEdits, AFailedRefreshUndoesTheChangeWithoutATrace) {
    RecordingSession session = fixture_session();
    Project& project = session.project();
    leave_a_redo_entry(project);
    std::string before = manifest_text(project);
    // Set after the redo entry and the text are in place, so the failure concerns only the three
    // edits that follow.
    session.refresh_failure = "Canvas unavailable";

    auto renamed = rename_scene_edit(session, 1, "Elsewhere");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().message, "Canvas unavailable");
    auto faded = change_opacity_edit(session, 1, 1002, 0, 0.1);
    ASSERT_FALSE(faded);
    EXPECT_EQ(faded.error().message, "Canvas unavailable");
    auto moved = change_position_edit(session, 1, 1001, 99, 99);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message, "Canvas unavailable");

    // By the time the refresh fails the change has been made, so it has to be taken back in full.
    // The redo entry must survive too: an edit that dropped the redo list for good before its
    // refresh succeeded would fail here.
    EXPECT_EQ(manifest_text(project), before);
    EXPECT_TRUE(project.undo_list.empty());
    ASSERT_EQ(project.redo_list.size(), 1u);
    EXPECT_EQ(project.redo_list[0].label, "Rename Scene");
}

} // namespace
} // namespace kesmo::project
