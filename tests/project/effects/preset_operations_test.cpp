// Preset operations through the edit driver: applying, changing and
// removing presets across the layouts of an element, several targets, the
// timeline's duration, custom effects and a save and open.

#include <filesystem>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include <kesmo/project/effects/preset_operations.hpp>
#include <kesmo/project/files/loose_writer.hpp>
#include <kesmo/project/files/open_project.hpp>

#include "../operation_run.hpp"
#include "preset_fixture.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;
using namespace testing::presets;

// Parses both texts before the operation runs and passes them on, so a test can write its
// arguments as JSON literals. `custom` must be a JSON list because `as_array` is taken from it.
// The default caller is `Tools`, so tests of dialog behaviour have to pass `Editor`. The edit goes
// into `project`: a second run on the same project starts from the first one's result, which is
// why table tests parse a fresh manifest for each row.
OperationRun run(Project& project, std::string_view operation, std::string_view arguments,
                 PresetCaller caller = PresetCaller::Tools, std::string_view custom = "[]") {
    const json::Value parsed = parse(arguments);
    const json::Value custom_effects = parse(custom);
    return testing::run_document_operation(project, [&](json::Value& document) {
        return preset_operation(document, operation, parsed, custom_effects.as_array(), caller);
    });
}

// Joins name and id as `Fade#2000`, so one comparison checks order, names and ids together.
// `as_string` gives the name without the quotes that `text_of` would keep. Both members have to be
// present, since the pointers from `find` are dereferenced unchecked.
std::vector<std::string> names_and_ids(const json::Value& presets) {
    std::vector<std::string> found;
    for (const json::Value& preset : presets.as_array())
        found.push_back(preset.find("effectName")->as_string() + "#" +
                        text_of(*preset.find("effectId")));
    return found;
}

// Both adds run on the same project, so the second has to work around the first: same effect, same
// element, same time span.
TEST(PresetOperation, AddingTwiceMakesUniqueNamesIdsAndRows) {
    KESMO_PARSE_OK(project, manifest({}));
    // The timeline has no stored preset yet, and the first id handed out is 2000. The counts 13
    // and 3 belong to the element's text in layout (0, 0); the last check of this test finds
    // another word count in (1, 0).
    auto first =
        run(project, "add_timeline_preset_animation", on(3, R"("effect_id":"Entrance/Fade")"));
    expect_changes_below(first, {anims, std::string(timeline_path) + "/duration",
                                 std::string(timeline_path) + "/next_preset_id"});
    EXPECT_EQ(text_of(*first.result), compact(R"({"auto_morph":true,"auto_orient":false,
        "duration_ms":500,"element_id":3,"index":0,"layer":"main","layer_id":0,
        "letter_count":13,"name":"Fade","options":{"animate_element":true,
        "delay_easing_type":"linear","text_animation":"none","text_delay":5,
        "text_direction":"from_start","text_position":0},"preset_id":2000,
        "properties":["opacity","display"],"scene_id":1,"start_time_ms":0,"timeline_id":1,
        "word_count":3})"));

    auto second =
        run(project, "add_timeline_preset_animation", on(3, R"("effect_id":"Entrance/Fade")"));
    // `/duration` is absent from this list: the second Fade also runs from 0 to 500, so the
    // content end stays at 500 and the timeline keeps its length.
    expect_changes_below(second, {anims, std::string(timeline_path) + "/next_preset_id"});
    EXPECT_EQ(text_of(*second.result->find("preset_id")), "2001");
    // Both layouts took both presets, each layout naming them in its list;
    // the second opened a new row as the first holds row 0 then.
    for (int layout : {0, 1}) {
        SCOPED_TRACE(layout);
        const json::Value& presets =
            at(second, anims + "/" + std::to_string(layout) + "/animations/0/preset_anims");
        EXPECT_EQ(names_and_ids(presets), (std::vector<std::string>{"Fade#2000", "Fade_1#2001"}));
        EXPECT_EQ(text_of(*presets.as_array()[1].find("effectLayer")), "1");
    }
    // The counter is left one above the last id given: 2000, then 2001, so 2002 is next.
    EXPECT_EQ(text_of(at(second, std::string(timeline_path) + "/next_preset_id")), "2002");
    EXPECT_EQ(text_of(at(second, std::string(timeline_path) + "/duration")), "500");
    // The copy in (1, 0) counts the text of that layout.
    EXPECT_EQ(text_of(at(second, anims + "/1/animations/0/preset_anims/0/wordCount")), "1");
}

// Element ids are unique within a layer and not across them: here a scene element and an
// across-scene element both have id 3. The animation entries are told apart by the form of
// `element_id`, which is the one-entry list `[3]` for the across element. A lookup that ignored
// the layer would put the new preset beside the stored Fade.
TEST(PresetOperation, AnAcrossSceneElementKeepsApartFromTheSceneElementOfItsId) {
    Fixture fixture;
    fixture.across = R"(,"acrossScenes":[{"id":100,"name":"Across","nextChildId":1000,
        "children":[{"id":3,"type":5,"name":"Over","respProps":[{"hLayoutId":0,"vLayoutId":0,
        "values":{"path":{"l":0,"t":0,"w":10,"h":10,"unitX":0,"unitY":0,"unitW":0,
        "unitH":0}}}]}]}])";
    // The stored preset belongs to the scene element 3, so the list already has an entry that a
    // lookup by bare id would hit.
    fixture.anims = layouts_with(fade(2000, 0, 500), "");
    KESMO_PARSE_OK(project, manifest(fixture));
    auto added = run(project, "add_timeline_preset_animation",
                     on(3, R"("layer":"across","effect_id":"Exit/Fade")"));
    expect_changes_below(added, {anims, std::string(timeline_path) + "/next_preset_id"});
    EXPECT_EQ(text_of(*added.result->find("layer")), "\"across\"");
    const json::Value& animations = at(added, anims + "/0/animations");
    // Two entries show that the across element got an animation of its own. The preset inside
    // repeats the list form of the id, and the scene element's entry still holds just its Fade.
    ASSERT_EQ(animations.as_array().size(), 2u);
    EXPECT_EQ(text_of(*animations.as_array()[1].find("element_id")), "[3]");
    EXPECT_EQ(text_of(*animations.as_array()[1].at_pointer("/preset_anims/0/element_id")), "[3]");
    EXPECT_EQ(names_and_ids(*animations.as_array()[0].find("preset_anims")),
              std::vector<std::string>{"Fade#2000"});

    // Reading goes through the layer as well: the first preset listed is 2001, the new one, and
    // not 2000 of the scene element with the same id.
    auto listed = run(project, "list_timeline_preset_animations", on(3, R"("layer":"across")"));
    ASSERT_TRUE(listed.result) << listed.result.error().message;
    EXPECT_EQ(text_of(*listed.result->at_pointer("/presets/0/preset_id")), "2001");
}

// A new id is the larger of the counter and the highest stored id plus one. With 2003 stored, a
// counter of 5000 gives 5000, while a counter of 2001 gives 2004, since taking 2001 at its word
// would later run into the stored id. Without a counter the stored ids alone decide.
TEST(PresetOperation, NewIdsFollowTheTimelineCounterAndTheHighestId) {
    struct Row {
        const char* name;
        const char* counter;
        const char* expected;
    };
    for (const Row& row : {Row{"counter above the ids", R"(,"next_preset_id":5000)", "5000"},
                           Row{"ids above the counter", R"(,"next_preset_id":2001)", "2004"},
                           Row{"no counter", "", "2004"}}) {
        SCOPED_TRACE(row.name);
        Fixture fixture;
        fixture.timeline = std::string(R"("duration":500)") + row.counter;
        fixture.anims = layouts_with(fade(2003, 0, 500), "");
        KESMO_PARSE_OK(project, manifest(fixture));
        // The add goes to element 4 while preset 2003 sits on element 3, so the search for the
        // highest id has to cover the timeline's other elements, not just the target.
        auto added =
            run(project, "add_timeline_preset_animation", on(4, R"("effect_id":"Emphasis/Pulse")"));
        expect_changes_below(added, {anims, std::string(timeline_path) + "/duration",
                                     std::string(timeline_path) + "/next_preset_id"});
        EXPECT_EQ(text_of(*added.result->find("preset_id")), row.expected);
    }
}

// 2147483647 is the largest signed 32-bit value. With that id in use there is no next one, and the
// operation has to refuse instead of wrapping to a negative id.
TEST(PresetOperation, PresetIdsEndAtTheLargestThirtyTwoBitId) {
    Fixture fixture;
    fixture.timeline = R"("duration":500,"next_preset_id":2147483647)";
    fixture.anims = layouts_with(fade(2147483647, 0, 500), "");
    KESMO_PARSE_OK(project, manifest(fixture));
    expect_refusal(
        run(project, "add_timeline_preset_animation", on(4, R"("effect_id":"Entrance/Fade")")),
        "No remaining preset IDs");
    // An update keeps its preset's id, yet it is refused with the same message once the ids are
    // used up. Callers can therefore meet this error on edits that add nothing.
    expect_refusal(run(project, "update_timeline_preset_animation",
                       on(3, R"("preset_id":2147483647,"changes":{"name":"X"})")),
                   "No remaining preset IDs");
}

// The layout that is current decides how far an add reaches. From the base layout it goes to (0,
// 0) and (1, 0); from the breakpoint layout it stays in (1, 0).
TEST(PresetOperation, AnAddReachesTheLayoutsTheCurrentLayoutGoverns) {
    {
        Fixture fixture;
        fixture.breakpoints = base_current;
        KESMO_PARSE_OK(project, manifest(fixture));
        auto added =
            run(project, "add_timeline_preset_animation", on(3, R"("effect_id":"Entrance/Fade")"));
        expect_changes_below(added, {anims, std::string(timeline_path) + "/duration",
                                     std::string(timeline_path) + "/next_preset_id"});
        for (int layout : {0, 1}) {
            EXPECT_EQ(names_and_ids(at(added, anims + "/" + std::to_string(layout) +
                                                  "/animations/0/preset_anims")),
                      std::vector<std::string>{"Fade#2000"});
            // Despite its name, `inherit` lists the ids a layout defines for itself. It is empty
            // here in both layouts because the preset came from the base, so later base edits
            // still reach (1, 0).
            EXPECT_EQ(
                text_of(at(added, anims + "/" + std::to_string(layout) + "/animations/0/inherit")),
                "[]");
        }
    }
    Fixture fixture;
    fixture.breakpoints = breakpoint_current;
    KESMO_PARSE_OK(project, manifest(fixture));
    auto added =
        run(project, "add_timeline_preset_animation", on(3, R"("effect_id":"Entrance/Fade")"));
    expect_changes_below(added, {anims, std::string(timeline_path) + "/duration",
                                 std::string(timeline_path) + "/next_preset_id"});
    // Only (1, 0) was written; it now defines the preset itself.
    ASSERT_EQ(at(added, anims).as_array().size(), 1u);
    EXPECT_EQ(text_of(at(added, anims + "/0/hLayoutId")), "1");
    EXPECT_EQ(names_and_ids(at(added, anims + "/0/animations/0/preset_anims")),
              std::vector<std::string>{"Fade#2000"});
    EXPECT_EQ(text_of(at(added, anims + "/0/animations/0/inherit")), "[2000]");
}

// An add made in a breakpoint layout has to record the new id in that layout's `inherit`. The
// fixture stores an object there instead of a list, so there is nowhere to append the id, and the
// edit is refused rather than replacing the stored value.
TEST(PresetOperation, ABreakpointLayoutWhoseOverridesAreNoListIsRefused) {
    Fixture fixture;
    fixture.breakpoints = breakpoint_current;
    fixture.anims = layouts_with("", "", R"({"2000":true})");
    KESMO_PARSE_OK(project, manifest(fixture));
    expect_refusal(
        run(project, "add_timeline_preset_animation", on(3, R"("effect_id":"Entrance/Fade")")),
        "Invalid inherited properties");
}

// One update carries two kinds of change. The name belongs to the preset as a whole and is written
// to both layouts, while the timing belongs to the layout being edited. Layout (1, 0) thus ends
// its fade at 1000 while the base still ends at 500.
TEST(PresetOperation, AnUpdateInABreakpointLayoutRetimesThereAndRenamesEverywhere) {
    Fixture fixture;
    fixture.breakpoints = breakpoint_current;
    fixture.timeline = R"("duration":500)";
    fixture.anims = layouts_with(fade(2000, 0, 500), fade(2000, 0, 500));
    KESMO_PARSE_OK(project, manifest(fixture));
    auto updated = run(project, "update_timeline_preset_animation",
                       on(3, R"("preset_id":2000,"changes":{"name":"Glow","duration_ms":1000})"));
    expect_changes_below(updated, {anims, std::string(timeline_path) + "/duration"});
    EXPECT_EQ(text_of(*updated.result->find("changed")), "true");
    EXPECT_EQ(text_of(*updated.result->find("duration_ms")), "1000");
    const std::string base_fade = anims + "/0/animations/0/preset_anims/0";
    const std::string own_fade = anims + "/1/animations/0/preset_anims/0";
    EXPECT_EQ(text_of(at(updated, base_fade + "/effectName")), "\"Glow\"");
    EXPECT_EQ(text_of(at(updated, own_fade + "/effectName")), "\"Glow\"");
    EXPECT_EQ(text_of(at(updated, base_fade + "/keyframes/0/keyValues/1/time")), "500");
    EXPECT_EQ(text_of(at(updated, own_fade + "/keyframes/0/keyValues/1/time")), "1000");
    // The new timing makes the preset an override, so 2000 enters the list of (1, 0). The base
    // layout's own list stays empty.
    EXPECT_EQ(text_of(at(updated, anims + "/0/animations/0/inherit")), "[]");
    EXPECT_EQ(text_of(at(updated, anims + "/1/animations/0/inherit")), "[2000]");
    // The timeline grows from 500 to 1000 with the content of the current layout, although the
    // base layout's fade still ends at 500.
    EXPECT_EQ(text_of(at(updated, std::string(timeline_path) + "/duration")), "1000");

    // A name alone is shared by every layout: (1, 0) overrides nothing.
    KESMO_PARSE_OK(fresh, manifest(fixture));
    auto renamed = run(fresh, "update_timeline_preset_animation",
                       on(3, R"("preset_id":2000,"changes":{"name":"Glow"})"));
    // The paths go down to the two names on purpose: a change to `inherit`, to a key or to the
    // duration would fall outside them.
    expect_changes_below(renamed, {base_fade + "/effectName", own_fade + "/effectName"});
}

// The counterpart seen from the base: since (1, 0) lists 2000 as its own, a new start time stops
// at the base layout, but the new name still reaches it. Moving the start to 100 puts the base's
// first key at 100, while the key in (1, 0) stays at 0.
TEST(PresetOperation, AnUpdateInTheBaseLayoutSparesLayoutsThatOverrideThePreset) {
    Fixture fixture;
    fixture.breakpoints = base_current;
    fixture.timeline = R"("duration":500)";
    fixture.anims = layouts_with(fade(2000, 0, 500), fade(2000, 0, 500), "[2000]");
    KESMO_PARSE_OK(project, manifest(fixture));
    auto updated = run(project, "update_timeline_preset_animation",
                       on(3, R"("preset_id":2000,"changes":{"start_time_ms":100,"name":"Late"})"));
    // The whole fade shifts with its start, so the content end moves past 500 and the duration is
    // among the changed paths.
    expect_changes_below(updated, {anims, std::string(timeline_path) + "/duration"});
    const std::string base_fade = anims + "/0/animations/0/preset_anims/0";
    const std::string own_fade = anims + "/1/animations/0/preset_anims/0";
    EXPECT_EQ(text_of(at(updated, base_fade + "/keyframes/0/keyValues/0/time")), "100");
    EXPECT_EQ(text_of(at(updated, own_fade + "/keyframes/0/keyValues/0/time")), "0");
    EXPECT_EQ(text_of(at(updated, own_fade + "/effectName")), "\"Late\"");
}

// Three presets share the time span 0 to 500 on rows 0, 1 and 2. That leaves no free place in rows
// 1 and 2 and makes a list of known length for the index checks.
TEST(PresetOperation, PlacementIndexesAndRowsAreChecked) {
    Fixture fixture;
    fixture.timeline = R"("duration":500)";
    fixture.anims = layouts_with(fade(2000, 0, 500, 0) + "," + fade(2001, 0, 500, 1, "B") + "," +
                                     fade(2002, 0, 500, 2, "C"),
                                 "");
    KESMO_PARSE_OK(project, manifest(fixture));
    // The list without the preset has two entries: 2 is its end.
    auto moved = run(project, "update_timeline_preset_animation",
                     on(3, R"("preset_id":2000,"changes":{"index":2})"));
    expect_changes_below(moved, {anims + "/0/animations/0/preset_anims"});
    EXPECT_EQ(names_and_ids(at(moved, anims + "/0/animations/0/preset_anims")),
              (std::vector<std::string>{"B#2001", "C#2002", "Fade#2000"}));
    EXPECT_EQ(text_of(*moved.result->find("index")), "2");

    struct Row {
        const char* changes;
        const char* message;
    };
    // Each row breaks one rule of the changes. Row 2 collides with C, which fills it from 0 to
    // 500. Row -1 gets the same overlap message although no stored preset has that row, so the
    // message alone does not tell the two cases apart. A name of blanks counts as no name.
    for (const Row& row : {
             Row{R"({"index":3})", "Invalid preset index"},
             Row{R"({"layer_id":-1})", "Effect overlaps another preset in this row"},
             Row{R"({"layer_id":2})", "Effect overlaps another preset in this row"},
             Row{R"({"name":"  "})", "Invalid effect property"},
             Row{R"({"word_count":-1})", "Invalid effect property"},
             Row{R"({"start_time_ms":999999999})",
                 "The effect exceeds the maximum timeline duration"},
             Row{R"({"easing":"wobbly"})", "Unsupported easing"},
         }) {
        SCOPED_TRACE(row.changes);
        // Each case gets its own project, so its outcome cannot depend on the rows before it.
        KESMO_PARSE_OK(fresh, manifest(fixture));
        expect_refusal(run(fresh, "update_timeline_preset_animation",
                           on(3, std::string(R"("preset_id":2000,"changes":)") + row.changes)),
                       row.message);
    }
}

// A new row is normally one above the highest in use. With the largest 64-bit value stored, adding
// one would overflow a signed integer, which is undefined in C++, so the row stays at the maximum.
// The new Fade, 0 to 500, then meets the stored preset on the same span and the add is refused.
TEST(PresetOperation, ANewRowPastTheLargestRowSaturates) {
    // No row above the stored one is left: the add lands on that row, where
    // the stored preset is.
    Fixture fixture;
    fixture.timeline = R"("duration":500)";
    fixture.anims = layouts_with(fade(2000, 0, 500, 0) + "," +
                                     fade(2001, 0, 500, std::numeric_limits<std::int64_t>::max()),
                                 "");
    KESMO_PARSE_OK(project, manifest(fixture));
    expect_refusal(
        run(project, "add_timeline_preset_animation", on(3, R"("effect_id":"Entrance/Fade")")),
        "Effect overlaps another preset in this row");
}

// A duration equal to the old content end follows the content both ways: 3000 grows to 4000 and
// 4000 shrinks to 3000. A longer duration is taken as set by hand and is kept until the content
// passes it: 5000 stays in both directions, while 3500 gives way to a new end of 4000.
TEST(PresetOperation, TheDurationFollowsTheContentEndUnlessSetLonger) {
    struct Row {
        int old_end;
        int new_end;
        int duration;
        int expected;
    };
    for (const Row& row :
         {Row{3000, 4000, 3000, 4000}, Row{3000, 4000, 3500, 4000}, Row{3000, 4000, 5000, 5000},
          Row{4000, 3000, 4000, 3000}, Row{4000, 3000, 5000, 5000}}) {
        SCOPED_TRACE(std::to_string(row.old_end) + " to " + std::to_string(row.new_end) +
                     ", duration " + std::to_string(row.duration));
        Fixture fixture;
        fixture.timeline = R"("duration":)" + std::to_string(row.duration);
        fixture.anims = layouts_with(fade(2000, 0, row.old_end), "");
        KESMO_PARSE_OK(project, manifest(fixture));
        // The fade starts at 0, so its `duration_ms` is also the content end, and one change moves
        // the end from `old_end` to `new_end`.
        auto updated = run(project, "update_timeline_preset_animation",
                           on(3, R"("preset_id":2000,"changes":{"duration_ms":)" +
                                     std::to_string(row.new_end) + "}"));
        const std::string duration = std::string(timeline_path) + "/duration";
        // Where the duration is expected to stay, its path is left out of the list, which checks
        // that it was not written at all. The value is then compared in both cases.
        if (row.expected == row.duration)
            expect_changes_below(updated, {anims});
        else
            expect_changes_below(updated, {anims, duration});
        EXPECT_EQ(text_of(at(updated, duration)), std::to_string(row.expected));
    }
}

// The easing goes into the segments of both tracks, but `hasTransition` keeps its value. The
// second track's segment is a hold and must stay one, or its value would start to blend between
// the keys.
TEST(PresetOperation, AnEasingChangeSetsEverySegmentHoldsIncluded) {
    Fixture fixture;
    fixture.timeline = R"("duration":500)";
    fixture.anims = layouts_with(fade(2000, 0, 500), "");
    KESMO_PARSE_OK(project, manifest(fixture));
    auto updated = run(project, "update_timeline_preset_animation",
                       on(3, R"("preset_id":2000,"changes":{"easing":"out_cubic"})"));
    expect_changes_below(updated, {anims + "/0/animations/0/preset_anims"});
    const std::string fade_path = anims + "/0/animations/0/preset_anims/0/keyframes/";
    EXPECT_EQ(text_of(at(updated, fade_path + "0/keyframeSegments")),
              R"([{"easingCurve":6,"hasTransition":true}])");
    EXPECT_EQ(text_of(at(updated, fade_path + "1/keyframeSegments")),
              R"([{"easingCurve":6,"hasTransition":false}])");
    // The summary reports the easing under the name that was passed in, not as the stored curve
    // number 6.
    EXPECT_EQ(text_of(*updated.result->find("easing")), "\"out_cubic\"");
}

// With the `Editor` caller an add takes a list of targets and answers with `applied` and `skipped`
// instead of one preset. A locked element is passed over and reported. The operation fails as a
// whole when no target is left.
TEST(PresetOperation, SeveralTargetsSkipLockedOnesAndRefuseWhenNoneIsLeft) {
    KESMO_PARSE_OK(project, manifest({}));
    auto added = run(project, "add_timeline_preset_animation",
                     R"({"scene_id":1,"timeline_id":1,"effect_id":"Entrance/Fade",
                         "targets":[{"element_id":4},{"element_id":6},{"element_id":5,
                         "layer":"main"}]})",
                     PresetCaller::Editor);
    expect_changes_below(added, {anims, std::string(timeline_path) + "/duration",
                                 std::string(timeline_path) + "/next_preset_id"});
    const json::Value& applied = *added.result->find("applied");
    ASSERT_EQ(applied.as_array().size(), 2u);
    EXPECT_EQ(text_of(*applied.as_array()[0].find("element_id")), "4");
    EXPECT_EQ(text_of(*applied.as_array()[1].find("element_id")), "5");
    // The skipped entry names the layer `main` although the request left it out, so a missing
    // layer is filled in before the targets are handled.
    EXPECT_EQ(text_of(*added.result->find("skipped")), R"([{"element_id":6,"layer":"main"}])");
    // One id per preset across the targets.
    EXPECT_EQ(text_of(*applied.as_array()[1].find("preset_id")), "2001");

    KESMO_PARSE_OK(locked, manifest({}));
    expect_refusal(run(locked, "add_timeline_preset_animation",
                       R"({"scene_id":1,"timeline_id":1,"effect_id":"Entrance/Fade",
                           "targets":[{"element_id":6},{"element_id":7},{"element_id":8}]})",
                       PresetCaller::Editor),
                   "The effect's properties do not apply to the selected targets");

    struct Row {
        const char* targets;
        const char* message;
    };
    // Unlike a locked target, these refuse the whole request, even when element 4 alone would do.
    // The duplicate is found after the default layer is filled in: `{4}` and `{4, main}` are the
    // same target. A scene cannot be mixed with elements, and an unknown element is an error, not
    // a skip.
    for (const Row& row : {
             Row{"[]", "Choose effect targets"},
             Row{R"([{"element_id":4},{"element_id":4,"layer":"main"}])",
                 "Choose distinct effect targets"},
             Row{R"([{"element_id":4},{"element_id":1,"layer":"scene"}])",
                 "Choose a scene or elements as effect targets"},
             Row{R"([{"element_id":4},{"element_id":9}])", "Unknown element"},
             Row{R"([{"element_id":4},{"element_id":4,"layer":"across"}])", "No across layer"},
         }) {
        SCOPED_TRACE(row.targets);
        KESMO_PARSE_OK(fresh, manifest({}));
        expect_refusal(run(fresh, "add_timeline_preset_animation",
                           std::string(R"({"scene_id":1,"timeline_id":1,
                               "effect_id":"Entrance/Fade","targets":)") +
                               row.targets + "}",
                           PresetCaller::Editor),
                       row.message);
    }
}

// Removal can drop the preset's motion or leave it behind as plain keys. Both runs start in the
// base layout with no overrides stored, so both layouts are changed.
TEST(PresetOperation, RemovingWithKeptKeysTurnsThePresetIntoKeysInEveryLayout) {
    Fixture fixture;
    fixture.breakpoints = base_current;
    fixture.timeline = R"("duration":500)";
    fixture.anims = layouts_with(fade(2000, 0, 500), fade(2000, 0, 500));
    KESMO_PARSE_OK(project, manifest(fixture));
    auto removed = run(project, "remove_timeline_preset_animation",
                       on(3, R"("preset_id":2000,"keep_as_keyframes":true)"));
    // The duration is missing from these paths because the kept keys still end at 500, so the
    // content end does not move.
    expect_changes_below(removed, {anims});
    EXPECT_EQ(text_of(*removed.result),
              compact(R"({"changed":true,"element_id":3,"layer":"main","preset_id":2000,
                          "scene_id":1,"timeline_id":1})"));
    for (int layout : {0, 1}) {
        SCOPED_TRACE(layout);
        // The preset's two tracks move from `preset_anims` to the element's own `keyframes`, in
        // the same order and with their times intact.
        const std::string animation = anims + "/" + std::to_string(layout) + "/animations/0";
        EXPECT_EQ(text_of(at(removed, animation + "/preset_anims")), "[]");
        EXPECT_EQ(text_of(at(removed, animation + "/keyframes/0/type")), "14");
        EXPECT_EQ(text_of(at(removed, animation + "/keyframes/1/type")), "15");
        EXPECT_EQ(text_of(at(removed, animation + "/keyframes/0/keyValues/1/time")), "500");
    }

    KESMO_PARSE_OK(plain, manifest(fixture));
    auto dropped = run(plain, "remove_timeline_preset_animation", on(3, R"("preset_id":2000)"));
    // Without the kept keys nothing is left on the timeline. The content end falls from 500 to 0,
    // and the duration, which was equal to it, goes along.
    expect_changes_below(dropped, {anims, std::string(timeline_path) + "/duration"});
    EXPECT_EQ(text_of(at(dropped, anims + "/1/animations/0/keyframes")), "[]");
    EXPECT_EQ(text_of(at(dropped, anims + "/1/animations/0/preset_anims")), "[]");
}

// A removal in the breakpoint layout takes the preset out of (1, 0) and leaves the base layout's
// copy alone.
TEST(PresetOperation, RemovingInABreakpointLayoutOverridesThePresetThere) {
    Fixture fixture;
    fixture.breakpoints = breakpoint_current;
    fixture.timeline = R"("duration":500)";
    fixture.anims = layouts_with(fade(2000, 0, 500), fade(2000, 0, 500));
    KESMO_PARSE_OK(project, manifest(fixture));
    auto removed = run(project, "remove_timeline_preset_animation", on(3, R"("preset_id":2000)"));
    // The content end of (1, 0) went back to 0, and the duration with it.
    const std::string duration = std::string(timeline_path) + "/duration";
    expect_changes_below(removed, {anims + "/1/animations/0/inherit",
                                   anims + "/1/animations/0/preset_anims", duration});
    // The id stays in `inherit` after the preset itself is gone. Listing 2000 with no matching
    // entry is how (1, 0) records that it differs from the base, here by not having the preset.
    EXPECT_EQ(text_of(at(removed, anims + "/1/animations/0/inherit")), "[2000]");

    // From the base layout, a layout that overrides the preset keeps it.
    fixture.breakpoints = base_current;
    fixture.anims = layouts_with(fade(2000, 0, 500), fade(2000, 0, 500), "[2000]");
    KESMO_PARSE_OK(base, manifest(fixture));
    auto from_base = run(base, "remove_timeline_preset_animation", on(3, R"("preset_id":2000)"));
    // The duration changes even though the fade in (1, 0) still runs to 500: the content end is
    // taken from the current layout, which is now empty.
    expect_changes_below(from_base, {anims + "/0/animations/0/preset_anims", duration});
}

// A pasted preset keeps its keys and timing, while what ties it to its old place is made anew: the
// id 2000 becomes 2001, and the name Fade, already taken here, becomes Fade_1.
TEST(PresetOperation, PastingGivesTheCopyANewIdNameAndTheTargetsCounts) {
    Fixture fixture;
    fixture.timeline = R"("duration":500,"next_preset_id":2001)";
    fixture.anims = layouts_with(fade(2000, 0, 500), "");
    KESMO_PARSE_OK(project, manifest(fixture));
    // The copy comes from another element: its id, name, counts and place
    // are replaced.
    const std::string arguments = on(3, R"("preset":)" + fade(2000, 200, 700));
    auto pasted_run = run(project, "paste_timeline_preset", arguments);
    // The copy ends at 700, beyond the old content end of 500, so the duration is among the
    // changed paths.
    expect_changes_below(pasted_run, {anims, std::string(timeline_path) + "/duration",
                                      std::string(timeline_path) + "/next_preset_id"});
    EXPECT_EQ(text_of(*pasted_run.result->find("preset_id")), "2001");
    EXPECT_EQ(text_of(*pasted_run.result->find("name")), "\"Fade_1\"");
    EXPECT_EQ(text_of(*pasted_run.result->find("start_time_ms")), "200");
    // The copy runs from 200 to 700 and overlaps the stored fade, 0 to 500, on row 0, so it moves
    // to row 1.
    EXPECT_EQ(text_of(*pasted_run.result->find("layer_id")), "1");
    // The base layout held the original; (1, 0) gets its first copy.
    EXPECT_EQ(names_and_ids(at(pasted_run, anims + "/1/animations/0/preset_anims")),
              std::vector<std::string>{"Fade#2001"});
    EXPECT_EQ(text_of(at(pasted_run, anims + "/1/animations/0/preset_anims/0/wordCount")), "1");

    struct Row {
        std::string arguments;
        const char* message;
    };
    // The pasted value comes from the caller, so its shape is checked before use: a name, a list
    // of channels, an integer type in each. A request with no preset at all gets the same message
    // as one without a name. The last row is well formed but holds a channel that a scene cannot
    // take.
    const Row rows[] = {
        {on(3, R"("preset":{"keyframes":[]})"), "Expected string effectName"},
        {on(3), "Expected string effectName"},
        {on(3, R"("preset":{"effectName":"X","keyframes":{}})"), "Invalid preset channels"},
        {on(3, R"("preset":{"effectName":"X","keyframes":[{"type":"14"}]})"),
         "Expected integer type"},
        {on(1, R"("layer":"scene","preset":{"effectName":"X","keyframes":[{"type":14,
             "unit":"%","keyValues":[]}]})"),
         "The effect's properties do not apply to this scene"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        KESMO_PARSE_OK(fresh, manifest(fixture));
        expect_refusal(run(fresh, "paste_timeline_preset", row.arguments), row.message);
    }
}

// The `targets` list is for the dialog. For the `Tools` caller it is ignored, not refused: element
// 4 from the plain arguments gets the effect, element 5 gets nothing, and the answer has the
// single-preset form.
TEST(PresetOperation, WithoutTheDialogAnAddTakesItsOneTargetOnly) {
    KESMO_PARSE_OK(project, manifest({}));
    auto added = run(project, "add_timeline_preset_animation",
                     on(4, R"("effect_id":"Entrance/Fade","targets":[{"element_id":5}])"));
    expect_changes_below(added, {anims, std::string(timeline_path) + "/duration",
                                 std::string(timeline_path) + "/next_preset_id"});
    EXPECT_EQ(text_of(*added.result->find("element_id")), "4");
    EXPECT_EQ(at(added, anims + "/0/animations").as_array().size(), 1u);
}

// A scene's presets live in `scene_animation`, an object beside the `animations` list of the same
// layout, and that list stays empty. The custom effect is needed because the built-in Fade is
// refused for a scene, as the refusal table shows.
TEST(PresetOperation, TheSceneTakesEffectsInItsOwnAnimation) {
    const std::string custom = R"([{"category":"Mine","effects":[{"name":"Widen",
        "effectOrg":[[4,0,400]],"anims":[{"type":4,"unit":"px","keyValues":[
          {"time":0,"value":{"val":800}},{"time":400,"value":{"val":900}}],
          "keyframeSegments":[{"easingCurve":0,"hasTransition":true}]}]}]}])";
    KESMO_PARSE_OK(project, manifest({}));
    // Custom effects are addressed like the built-in ones, by category and name, here
    // `Mine/Widen`.
    auto added =
        run(project, "add_timeline_preset_animation",
            on(1, R"("layer":"scene","effect_id":"Mine/Widen")"), PresetCaller::Tools, custom);
    expect_changes_below(added, {anims, std::string(timeline_path) + "/duration",
                                 std::string(timeline_path) + "/next_preset_id"});
    for (int layout : {0, 1}) {
        SCOPED_TRACE(layout);
        const std::string scene_animation =
            anims + "/" + std::to_string(layout) + "/scene_animation";
        EXPECT_EQ(text_of(at(added, scene_animation + "/element_id")), "1");
        EXPECT_EQ(text_of(at(added, scene_animation + "/preset_anims/0/effectName")), "\"Widen\"");
        EXPECT_EQ(text_of(at(added, anims + "/" + std::to_string(layout) + "/animations")), "[]");
    }

    Fixture fixture;
    fixture.anims = R"([{"hLayoutId":0,"vLayoutId":0,"animations":[]}])";
    std::string text = manifest(fixture);
    // Inserts the lock right after the scene's type by text replacement. The 9 is the length of
    // the searched text and must change with it. If the fixture stops writing that text, `find`
    // returns `npos` and `replace` throws `std::out_of_range`, so the test cannot pass by accident
    // with an unlocked scene.
    text.replace(text.find(R"("type":8,)"), 9, R"("type":8,"isLocked":true,)");
    KESMO_PARSE_OK(locked, text);
    // A locked scene refuses even a listing, which would change nothing.
    expect_refusal(run(locked, "list_timeline_preset_animations", on(1, R"("layer":"scene")")),
                   "The scene is locked");
}

// Target and preset are resolved against the current state before an edit starts. The breakpoint
// layout is current here, so a preset found in the base layout alone counts as unknown.
TEST(PresetOperation, RefusalsOfTargetsAndPresets) {
    Fixture fixture;
    fixture.breakpoints = breakpoint_current;
    fixture.timeline = R"("duration":500)";
    // Preset 2001 lives only in the base layout.
    fixture.anims =
        layouts_with(fade(2000, 0, 500) + "," + fade(2001, 600, 900, 0, "B"), fade(2000, 0, 500));
    struct Row {
        const char* operation;
        std::string arguments;
        const char* message;
    };
    // Ids must be integers, so the text `"2000"` is refused although it spells a stored id. For
    // the layer `scene` the element id must be the scene's own, which is 1 here; 2 is refused as a
    // changed target and not as an unknown element.
    const Row rows[] = {
        {"update_timeline_preset_animation", on(3, R"("preset_id":2001)"),
         "Unknown preset animation"},
        {"remove_timeline_preset_animation", on(3, R"("preset_id":"2000")"),
         "Expected integer preset_id"},
        {"add_timeline_preset_animation", on(3, R"("effect_id":"Entrance/Nothing")"),
         "Unknown preset effect"},
        {"add_timeline_preset_animation", on(3, R"("effect_id":7)"), "Expected string effect_id"},
        {"add_timeline_preset_animation", on(1, R"("layer":"scene","effect_id":"Entrance/Fade")"),
         "The effect's properties do not apply to this element"},
        {"add_timeline_preset_animation", on(2, R"("layer":"scene","effect_id":"Entrance/Fade")"),
         "The scene target changed"},
        {"add_timeline_preset_animation", on(3, R"("layer":"top","effect_id":"Entrance/Fade")"),
         "Unknown layer"},
        {"list_timeline_preset_animations", on(9), "Unknown element"},
        {"list_timeline_preset_animations", R"({"scene_id":1,"timeline_id":2,"element_id":3})",
         "Unknown object ID"},
        {"list_timeline_preset_animations", R"({"scene_id":1,"element_id":3})",
         "Expected integer timeline_id"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        KESMO_PARSE_OK(project, manifest(fixture));
        expect_refusal(run(project, row.operation, row.arguments), row.message);
    }
}

// An empty path list requires that the document stays as it was.
TEST(PresetOperation, ListingsChangeNothing) {
    Fixture fixture;
    fixture.timeline = R"("duration":500)";
    fixture.anims = layouts_with(fade(2000, 0, 500), "");
    KESMO_PARSE_OK(project, manifest(fixture));
    auto listed = run(project, "list_timeline_preset_animations", on(3));
    expect_changes_below(listed, {});
    EXPECT_EQ(text_of(*listed.result->find("presets")->as_array()[0].find("name")), "\"Fade\"");
    // No animation in the current layout: an empty list.
    auto empty = run(project, "list_timeline_preset_animations", on(4));
    EXPECT_EQ(text_of(*empty.result->find("presets")), "[]");
    // No scene is needed to list the effects.
    auto effects = run(project, "list_preset_effects", "{}");
    expect_changes_below(effects, {});
    // No custom effects are passed, so the 99 are the built-in ones. The number has to be updated
    // when a built-in effect is added or dropped.
    EXPECT_EQ(effects.result->find("effects")->as_array().size(), 99u);
}

// Saving an effect from plain channels moves it to the start of time: the first key, at 1200,
// becomes 0 and the one at 1500 becomes 300. The points of the motion path carry times of their
// own and must shift by the same 1200, or path and keys would drift apart.
TEST(PresetOperation, CustomEffectsAreCutFromChannelsKeysFromZero) {
    Fixture fixture;
    fixture.timeline = R"("duration":1500)";
    fixture.anims = R"([{"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":3,
        "auto_orient":true,"auto_morph":true,"inherit":[],"preset_anims":[],"keyframes":[
        {"type":6,"unit":"","keyValues":[{"time":1200,"type":26,"value":{"x":0,"y":0}},
                                         {"time":1500,"type":26,"value":{"x":30,"y":0}}],
         "keyframeSegments":[{"easingCurve":0,"hasTransition":true}],
         "motionPath":{"pathW":0,"pathH":0,"points":[
           {"time":1200,"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0,"startpoint":true,
            "closepath":false},
           {"time":1500,"x":30,"y":0,"x1":30,"y1":0,"x2":30,"y2":0,"startpoint":false,
            "closepath":false}]}}]}]}])";
    KESMO_PARSE_OK(project, manifest(fixture));
    const json::Value arguments =
        parse(on(3, R"("name":"Slide","category":"Mine","properties":["motion_path"])"));
    // Called directly instead of through `run`, because the answer of interest is the edit itself:
    // `is_changed` must be false, since saving an effect reads the project and leaves its document
    // alone.
    auto saved =
        custom_effect_edit(project, "save_custom_effect", arguments, {}, PresetCaller::Tools);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_FALSE(saved->is_changed());
    const json::Value& effect = *saved->result.find("effect");
    EXPECT_EQ(text_of(*effect.at_pointer("/anims/0/keyValues/0/time")), "0");
    EXPECT_EQ(text_of(*effect.at_pointer("/anims/0/keyValues/1/time")), "300");
    EXPECT_EQ(text_of(*effect.at_pointer("/anims/0/motionPath/points/1/time")), "300");
    // Each entry of `effectOrg` gives a channel's type with its first and last key time, here type
    // 6 from 0 to 300, after the shift.
    EXPECT_EQ(text_of(*effect.find("effectOrg")), "[[6,0,300]]");

    // The source must be exactly one of the two: property channels or a preset. The first choice
    // names both and the empty one names neither, and both get the same message.
    for (const char* choice : {R"("properties":["motion_path"],"preset_id":2000)", ""}) {
        SCOPED_TRACE(choice);
        // The comma is added only when there is a choice to follow it; a trailing comma would not
        // be valid JSON.
        expect_refusal(run(project, "save_custom_effect",
                           on(3, std::string(R"("name":"Slide","category":"Mine")") +
                                     (*choice ? "," : "") + choice)),
                       "Choose property channels or one preset");
    }
}

// The dialog converts an effect's lengths to the unit in which the target is placed, using the
// parent's size; the tools apply them as stored. The same small effect is therefore run through
// both callers and in both units.
TEST(PresetOperation, TheDialogFitsLengthsAndRefusesAZeroReference) {
    // A custom effect moving `left` by a quarter of the parent's width, and
    // one moving it by 200 px.
    auto custom = [](std::string_view unit, std::string_view end) {
        return R"([{"category":"Mine","effects":[{"name":"Nudge","bitmap":"",
            "autoOrient":false,"autoMorph":true,"effectOrg":[[0,0,500]],
            "opts":{"animObject":true,"delayEasing":0,"textAnim":0,"textAnimDelay":5,
                    "textDirection":-3,"textPosition":0},
            "anims":[{"type":0,"unit":")" +
               std::string(unit) + R"(","keyValues":[
              {"time":0,"type":6,"value":{"val":0},"valueMinus":{"val":0}},
              {"time":500,"type":6,"value":{"val":)" +
               std::string(end) + R"(},"valueMinus":{"val":0}}],
              "keyframeSegments":[{"easingCurve":0,"hasTransition":true}]}]}]}])";
    };
    // The effect is named as `@profile/0/0` here and as `Mine/Nudge` in the tools' calls. The list
    // holds one category with one effect, so both reach the same one.
    auto add_to = [](int element) {
        return R"({"scene_id":1,"timeline_id":1,"effect_id":"@profile/0/0",
                   "targets":[{"element_id":)" +
               std::to_string(element) + "}]}";
    };
    const std::string track = anims + "/0/animations/0/preset_anims/0/keyframes/0";

    // Box 4 is placed in pixels on the 800 px stage, box 5 in percent.
    KESMO_PARSE_OK(project, manifest({}));
    auto to_pixels = run(project, "add_timeline_preset_animation", add_to(4), PresetCaller::Editor,
                         custom("%", "0.25"));
    expect_changes_below(to_pixels, {anims, std::string(timeline_path) + "/duration",
                                     std::string(timeline_path) + "/next_preset_id"});
    EXPECT_EQ(text_of(at(to_pixels, track + "/unit")), "\"px\"");
    // A quarter of the 800 px stage is 0.25 * 800 = 200. The opposite case below gives 200 / 800 =
    // 0.25. These numbers have exact binary forms, so comparing doubles for equality is sound
    // here.
    EXPECT_EQ(at(to_pixels, track + "/keyValues/1/value/val").as_double(), 200.0);

    auto to_percent = run(project, "add_timeline_preset_animation", add_to(5), PresetCaller::Editor,
                          custom("px", "200"));
    expect_changes_below(to_percent, {anims, std::string(timeline_path) + "/next_preset_id"});
    // Index 1, because the project already holds the animation of element 4 from the add before.
    const std::string other = anims + "/0/animations/1/preset_anims/0/keyframes/0";
    EXPECT_EQ(text_of(at(to_percent, other + "/unit")), "\"%\"");
    EXPECT_EQ(at(to_percent, other + "/keyValues/1/value/val").as_double(), 0.25);

    // Without the dialog the tracks stay as stored.
    auto stored =
        run(project, "add_timeline_preset_animation", on(4, R"("effect_id":"Mine/Nudge")"),
            PresetCaller::Tools, custom("%", "0.25"));
    expect_changes_below(stored, {anims, std::string(timeline_path) + "/next_preset_id"});
    // This is the second preset on element 4, hence index 1 in its list. Its unit is still percent
    // although the box is placed in pixels.
    EXPECT_EQ(text_of(at(stored, anims + "/0/animations/0/preset_anims/1/keyframes/0/unit")),
              "\"%\"");

    // The dialog leaves out a layout that animates the channel in another
    // unit; an add from the tools does not ask.
    auto one_layout = run(project, "add_timeline_preset_animation", add_to(10),
                          PresetCaller::Editor, custom("%", "0.25"));
    ASSERT_TRUE(one_layout.result) << one_layout.result.error().message;
    const json::Value& layouts = at(one_layout, anims);
    // The project has taken the earlier adds to elements 4 and 5 as well, so a single entry means
    // that none of the adds so far has written to (1, 0).
    ASSERT_EQ(layouts.as_array().size(), 1u);
    EXPECT_EQ(text_of(*layouts.as_array()[0].find("hLayoutId")), "0");
    auto both_layouts =
        run(project, "add_timeline_preset_animation", on(10, R"("effect_id":"Mine/Nudge")"),
            PresetCaller::Tools, custom("%", "0.25"));
    ASSERT_TRUE(both_layouts.result) << both_layouts.result.error().message;
    // The same effect on the same element now reaches both layouts, so it was the dialog's unit
    // check, not the element, that kept (1, 0) out.
    EXPECT_EQ(at(both_layouts, anims).as_array().size(), 2u);

    // A stage of no width has no percent of it.
    Fixture flat;
    flat.stage = R"("width":0,"height":600)";
    KESMO_PARSE_OK(empty_stage, manifest(flat));
    // Element 5 is placed in percent, so fitting 200 px means dividing by the parent's width. With
    // a width of 0 there is no result, and the add is refused before an infinite value can reach
    // the keys.
    expect_refusal(run(empty_stage, "add_timeline_preset_animation", add_to(5),
                       PresetCaller::Editor, custom("px", "200")),
                   "Parent has zero size");
}

// Compares the listing before the save with the one after opening, as text, so a member that is
// lost or changed on the way through the file shows up if the listing carries it.
TEST(PresetOperation, AnAppliedEffectSurvivesSaveAndOpen) {
    // The process id keeps test processes that run at the same time out of each other's folder. A
    // failed assertion returns before the cleanup at the end, so the folder is also cleared first
    // in case an earlier run left one behind.
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                         ("preset_round_trip_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    KESMO_PARSE_OK(project, manifest({}));
    // The text delay is set to 12, not the 5 that the plain Fade gets in the first test, so the
    // effect carries an option of its own through the save.
    auto added = run(project, "add_timeline_preset_animation",
                     on(3, R"("effect_id":"Motion Paths/Arc Down","options":{"text_delay":12})"));
    ASSERT_TRUE(added.result) << added.result.error().message;
    auto listed = run(project, "list_timeline_preset_animations", on(3));
    ASSERT_TRUE(listed.result);

    auto saved = write_loose_project(project, folder / "Untitled.kesmo", folder / "Show.kesmo");
    ASSERT_TRUE(saved) << saved.error().message;
    auto opened = open_project_file(folder / "Show.kesmo", nullptr);
    ASSERT_TRUE(opened) << opened.error().message;
    auto relisted = run(*opened, "list_timeline_preset_animations", on(3));
    ASSERT_TRUE(relisted.result) << relisted.result.error().message;
    EXPECT_EQ(text_of(*relisted.result), text_of(*listed.result));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace kesmo::project
