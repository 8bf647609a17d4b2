// Morph and auto-orient switches through the edit driver.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/timelines/animation_switches.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// Three freeforms with path tracks (morph on, off, missing), a preset with a
// path track on the first, a box whose motion path sits in a preset, and an
// across-scene element with a motion path; two layouts.
constexpr std::string_view manifest = R"({"document":{"docVersion":4,"width":800,"height":600,
  "layoutBreakpoints":{"responsiveMode":false,"hCurrentId":0,"vCurrentId":0,"nextId":2,"h":[[1,0]],"v":[]},
  "resources":[],
  "scenes":[{"id":1,"name":"Intro","nextChildId":1010,"children":[
      {"id":1001,"type":11,"name":"A"},{"id":1002,"type":11,"name":"B"},{"id":1003,"type":11,"name":"C"},
      {"id":1004,"type":5,"name":"Box"},{"id":1005,"type":11,"name":"Locked","isLocked":true}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":1001,"auto_morph":true,"keyframes":[{"type":60}],
         "preset_anims":[{"effectId":7,"auto_morph":true,"keyframes":[{"type":60}]},{"effectId":8,"keyframes":[{"type":1}]}]},
        {"element_id":1002,"auto_morph":false,"keyframes":[{"type":60}]},
        {"element_id":1003,"keyframes":[{"type":60}]},
        {"element_id":1004,"keyframes":[],"preset_anims":[{"effectId":3,"keyframes":[{"type":6}]}]},
        {"element_id":[2001],"keyframes":[{"type":6}]}]},
      {"hLayoutId":1,"vLayoutId":0,"animations":[
        {"element_id":1002,"auto_morph":false,"keyframes":[{"type":60}]},
        {"element_id":1004,"auto_orient":true,"keyframes":[],"preset_anims":[{"effectId":3,"keyframes":[{"type":6}]}]}]}]}]}}],
  "acrossScenes":[{"id":100,"name":"Across","nextChildId":2002,"children":[{"id":2001,"type":5,"name":"Over"}]}]},
  "locations":{}})";

// A manifest that does not parse is reported here, and the caller goes on with an empty project.
Project open() {
    auto project = parse_manifest(std::string(manifest));
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project();
}

using Targets = std::vector<AnimationTarget>;
using Effects = std::vector<SelectedEffect>;

// Runs either switch setter, since both take the project and an AnimationSwitch. The setter
// returns an outcome that still has to be committed, so this helper does the commit and takes the
// snapshots around it itself. The scene and the timeline are both number 1.
template <class Switch>
OperationRun run_switch(Project& project, Switch&& operation, const Targets& targets,
                        const Effects& effects, bool enabled) {
    // The initialisers go by position: the texts and documents from before the edit are filled in
    // now, and the empty places get their values after the commit.
    OperationRun run{
        json::Value(), testing::manifest_text(project), {}, testing::document_of(project), {}, 0};
    // Several tests run more than one switch on the same project, so the steps are counted as a
    // difference and not as the length of the list.
    const std::size_t steps = project.undo_list.size();
    auto outcome = operation(project, AnimationSwitch{1, 1, targets, effects, enabled});
    // A refused switch commits nothing, so the later snapshots show whether the setter itself
    // touched the project.
    if (!outcome) {
        run.result = fail(outcome.error());
    } else {
        run.result = json::Value();
        commit_undoable(project, *outcome, undo_record({}, "Change Switch"));
    }
    run.text_after = testing::manifest_text(project);
    run.document_after = testing::document_of(project);
    run.undo_steps = project.undo_list.size() - steps;
    return run;
}

// The number appended is the position of the animation in its layout, not an element id. In the
// base, 0 to 4 are 1001, 1002, 1003, 1004 and 2001; in the other layout, 0 is 1002 and 1 is 1004.
constexpr std::string_view base = "/scenes/0/timelines/timelines/0/respAnims/0/animations/";
constexpr std::string_view other = "/scenes/0/timelines/timelines/0/respAnims/1/animations/";

// The timeline must be held by value, because the parsed document is a temporary that ends with
// the statement. The pointer starts with /document here since it goes into the whole manifest
// text.
TEST(AnimationSwitches, MorphStateReadsEachObservation) {
    const json::Value timeline =
        *parse(manifest).at_pointer("/document/scenes/0/timelines/timelines/0");
    // 1001 is on and 1002 is off, which gives mixed; 1003 has a path track but no switch and
    // counts as on. A selected effect is read in place of its animation: effect 8 has no path
    // track, so the state is none although 1001 itself is on. 1004 has no path track either.
    const struct {
        Targets targets;
        Effects effects;
        PathMorphState state;
    } rows[] = {
        {{{1001}, {1002}}, {}, PathMorphState::mixed},
        {{{1003}}, {}, PathMorphState::on},
        {{{1002}}, {}, PathMorphState::off},
        {{{1001}}, {{1001, LayerKind::Main, 7}}, PathMorphState::on},
        {{{1001}}, {{1001, LayerKind::Main, 8}}, PathMorphState::none},
        {{{1004}}, {}, PathMorphState::none},
        {{}, {}, PathMorphState::none},
    };
    for (const auto& row : rows)
        EXPECT_EQ(path_morph_state(timeline, {}, row.targets, row.effects), row.state);
}

TEST(AnimationSwitches, ShapePathLayoutsAreThoseWithAPathAnimation) {
    const json::Value timeline =
        *parse(manifest).at_pointer("/document/scenes/0/timelines/timelines/0");
    using Layouts = std::vector<LayoutPair>;
    // 1002 has a path track in both layouts, 1001 in the base alone, and 1004 has a motion path
    // but no shape path. The layer is part of the lookup, so 1002 finds nothing among the
    // across-scene elements.
    EXPECT_EQ(shape_path_layouts(timeline, 1002, LayerKind::Main), (Layouts{{0, 0}, {1, 0}}));
    EXPECT_EQ(shape_path_layouts(timeline, 1001, LayerKind::Main), (Layouts{{0, 0}}));
    EXPECT_EQ(shape_path_layouts(timeline, 1004, LayerKind::Main), Layouts{});
    EXPECT_EQ(shape_path_layouts(timeline, 1002, LayerKind::Across), Layouts{});
}

TEST(AnimationSwitches, MorphChangesOnlyTheSwitchesThatDiffer) {
    // The steps share one project, so each starts from what the step before has committed.
    Project project = open();
    auto run = run_switch(project, set_path_morph, {{1001}, {1002}}, {}, true);
    // 1001 is on already and is not written. 1002 is off in both layouts, and both change although
    // one request was made.
    expect_changes_below(run,
                         {std::string(base) + "1/auto_morph", std::string(other) + "0/auto_morph"});
    EXPECT_TRUE(run.document_after.at_pointer(std::string(other) + "0/auto_morph")->as_bool());

    // A missing switch reads as on.
    expect_changes_below(run_switch(project, set_path_morph, {{1003}}, {}, true), {});
    // Off differs from the implied on, so the missing member is now created.
    run = run_switch(project, set_path_morph, {{1003}}, {}, false);
    expect_changes_below(run, {std::string(base) + "2/auto_morph"});

    // With effect 7 selected, the switch of the preset changes and the animation's own switch
    // stays on.
    run = run_switch(project, set_path_morph, {{1001}}, {{1001, LayerKind::Main, 7}}, false);
    expect_changes_below(run, {std::string(base) + "0/preset_anims/0/auto_morph"});

    // The three refusals differ in cause: an element without a shape path, a locked element, and
    // an effect that belongs to 1002 while only 1001 is targeted.
    expect_refusal(run_switch(project, set_path_morph, {{1004}}, {}, true),
                   "The animation has no shape path");
    expect_refusal(run_switch(project, set_path_morph, {{1005}}, {}, true),
                   "Select an unlocked shape path");
    expect_refusal(
        run_switch(project, set_path_morph, {{1001}}, {{1002, LayerKind::Main, 7}}, true),
        "Select an unlocked shape path");
}

TEST(AnimationSwitches, AutoOrientIsAlwaysWritten) {
    Project project = open();
    // Its path sits in a preset; unselected, the animation's own switch.
    auto run = run_switch(project, set_motion_auto_orient, {{1004}}, {}, true);
    // Layout (1, 0) already has the switch on, so writing it again leaves no difference there and
    // only the base shows up.
    expect_changes_below(run, {std::string(base) + "3/auto_orient"});
    run = run_switch(project, set_motion_auto_orient, {{1004}}, {}, false);
    expect_changes_below(
        run, {std::string(base) + "3/auto_orient", std::string(other) + "1/auto_orient"});

    // A selected effect moves the write into the preset. Neither layout had a switch there, so
    // both report a change.
    run = run_switch(project, set_motion_auto_orient, {{1004}}, {{1004, LayerKind::Main, 3}}, true);
    expect_changes_below(run, {std::string(base) + "3/preset_anims/0/auto_orient",
                               std::string(other) + "1/preset_anims/0/auto_orient"});

    // The across-scene animation has no switch yet. Turning it off still writes an explicit false,
    // where a comparison with a missing value might have skipped it.
    run = run_switch(project, set_motion_auto_orient, {{2001, LayerKind::Across}}, {}, false);
    expect_changes_below(run, {std::string(base) + "4/auto_orient"});
    EXPECT_EQ(text_of(*run.document_after.at_pointer(std::string(base) + "4/auto_orient")),
              "false");

    expect_refusal(run_switch(project, set_motion_auto_orient, {{1001}}, {}, true),
                   "The animation has no motion path");
    // The same id without the across layer is not found as an element of the scene, so it is
    // refused.
    expect_refusal(run_switch(project, set_motion_auto_orient, {{2001}}, {}, true),
                   "Select an unlocked element with a motion path");
}

} // namespace
} // namespace kesmo::project
