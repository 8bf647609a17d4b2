// Removing animation overrides through the edit driver.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/timelines/animation_override_removal.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// The track fades from 1 at 0 ms to 0 at 1000 ms. The segment list is one shorter than the key
// list: two keys have one segment between them here, and the single key of own_opacity has none.
constexpr const char* base_opacity =
    R"({"type":14,"unit":"%","keyValues":[{"time":0,"type":6,"value":{"val":1}},{"time":1000,"type":6,"value":{"val":0}}],"keyframeSegments":[{"easingCurve":0,"hasTransition":true}]})";
// It holds 0.5 from a single key, so a track restored from the base and a track the layout kept
// cannot compare equal.
constexpr const char* own_opacity =
    R"({"type":14,"unit":"%","keyValues":[{"time":0,"type":6,"value":{"val":0.5}}],"keyframeSegments":[]})";

// Box (5) animates opacity and left in the base layout. Layout (1, 0)
// overrides opacity, left, right and width with tracks of its own (its
// stored width is 300, the base's 100); layout (2, 0) overrides opacity.
std::string manifest(std::string_view current, std::string_view width_slots = "[]") {
    // The current argument is spliced in as bare members followed by a comma, so it must not be
    // empty or carry braces. width_slots becomes the inherit list in the stored values of layout
    // (1, 0). The exact wording and the order of the layouts matter to the later tests: they patch
    // this text by searching for substrings and take the first hit, which is the base layout
    // wherever the layouts share a wording.
    return R"({"document":{"docVersion":4,"width":800,"height":600,
      "layoutBreakpoints":{)" +
           std::string(current) + R"(,"h":[[1,0],[2,600]],"v":[]},
      "scenes":[{"id":1,"name":"S","type":8,"children":[{"id":5,"type":5,"name":"Box","respProps":[
          {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":100,"h":50,"unitX":0,"unitY":0,"unitW":0,"unitH":0}}},
          {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":)" +
           std::string(width_slots) +
           R"(,"path":{"l":0,"t":0,"w":300,"h":50,"unitX":0,"unitY":0,"unitW":0,"unitH":0}}},
          {"hLayoutId":2,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":100,"h":50,"unitX":0,"unitY":0,"unitW":0,"unitH":0}}}]}],
        "timelines":{"timelines":[{"id":1,"name":"T","duration":1000,"respAnims":[
          {"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":5,"inherit":[],"keyframes":[)" +
           base_opacity + R"(,
             {"type":0,"unit":"px","keyValues":[{"time":0,"type":6,"value":{"val":0}}],"keyframeSegments":[]}]}]},
          {"hLayoutId":1,"vLayoutId":0,"animations":[{"element_id":5,"inherit":[14,0,1,4],"keyframes":[)" +
           own_opacity + R"(,
             {"type":0,"unit":"px","keyValues":[{"time":0,"type":6,"value":{"val":9}}],"keyframeSegments":[]},
             {"type":1,"unit":"px","keyValues":[{"time":0,"type":6,"value":{"val":9}}],"keyframeSegments":[]},
             {"type":4,"unit":"px","keyValues":[{"time":0,"type":6,"value":{"val":9}}],"keyframeSegments":[]}]}]},
          {"hLayoutId":2,"vLayoutId":0,"animations":[{"element_id":5,"inherit":[14],"keyframes":[)" +
           own_opacity + R"(]}]}]}]}}]}})";
}

// The current layout decides how far a removal reaches. With (1, 0) current, the opacity of that
// layout alone goes back; with the base current, the overrides of both breakpoints do.
constexpr const char* on_first = R"("responsiveMode":true,"hCurrentId":1,"vCurrentId":0)";
constexpr const char* on_base = R"("responsiveMode":true,"hCurrentId":0,"vCurrentId":0)";
// The layouts stand in respAnims in the order of their ids, so the index appended to this pointer
// equals the hLayoutId.
const std::string anims = "/scenes/0/timelines/timelines/0/respAnims";

// The rest text continues an open object, so it must start with a comma or be empty. One refusal
// row repeats element_id in it and expects the second value, 6, to count.
OperationRun run(Project& project, std::string_view rest) {
    const json::Value arguments =
        parse(R"({"scene_id":1,"timeline_id":1,"element_id":5)" + std::string(rest) + "}");
    return testing::run_document_operation(project, [&](json::Value& document) {
        return remove_animation_override(document, arguments);
    });
}

// The layout's track of a channel, or "missing".
std::string track(const OperationRun& outcome, int layout, int code) {
    // The animation of element 5 is the first one in each layout. It must still be there after the
    // edit: a removal takes codes and tracks out of it but leaves the animation itself, even when
    // its inherit list ends up empty.
    const json::Value* tracks = outcome.document_after.at_pointer(
        anims + "/" + std::to_string(layout) + "/animations/0/keyframes");
    for (const json::Value& t : tracks->as_array())
        if (t.find("type")->as_integer() == code)
            return text_of(t);
    return "missing";
}

// An absent pointer turns into text instead of a null dereference, so a lost member shows up as a
// readable mismatch.
std::string at(const OperationRun& outcome, const std::string& pointer) {
    const json::Value* found = outcome.document_after.at_pointer(pointer);
    return found ? text_of(*found) : "missing";
}

TEST(AnimationOverrideRemoval, ABreakpointTakesTheBaseChannelBack) {
    KESMO_PARSE_OK(project, manifest(on_first));
    OperationRun outcome = run(project, R"(,"target":{"property":"opacity"})");
    expect_changes_below(outcome, {anims + "/1/animations/0"});
    // The inherit list names the channels the layout overrides. Code 14, opacity, leaves
    // [14,0,1,4] and the others keep their order.
    EXPECT_EQ(at(outcome, anims + "/1/animations/0/inherit"), "[0,1,4]");
    EXPECT_EQ(track(outcome, 1, 14), compact(base_opacity));
    // Layout (2, 0) overrides opacity as well, but it is not the current layout and so keeps its
    // 0.5 track.
    EXPECT_EQ(track(outcome, 2, 14), compact(own_opacity));
    EXPECT_EQ(text_of(*outcome.result), R"({"changed":true,"items":[],"keys":[]})");
}

TEST(AnimationOverrideRemoval, FromTheBaseEveryBreakpointGoesBack) {
    KESMO_PARSE_OK(project, manifest(on_base));
    OperationRun outcome = run(project, R"(,"target":{"property":"opacity"})");
    // The base animation is not among the changed places: it is the source that both breakpoints
    // copy from.
    expect_changes_below(outcome, {anims + "/1/animations/0", anims + "/2/animations/0"});
    EXPECT_EQ(at(outcome, anims + "/2/animations/0/inherit"), "[]");
}

TEST(AnimationOverrideRemoval, LeftAndRightGoBackTogether) {
    KESMO_PARSE_OK(project, manifest(on_first));
    OperationRun outcome = run(project, R"(,"target":{"property":"left"})");
    ASSERT_TRUE(outcome.result) << outcome.result.error().message;
    // Left is code 0 and right is code 1. Asking for left removes both, so [14,0,1,4] becomes
    // [14,4]. The track text expected next has its members in alphabetical order, unlike the
    // manifest, because that is how the compact text comes out.
    EXPECT_EQ(at(outcome, anims + "/1/animations/0/inherit"), "[14,4]");
    // the base's left comes back; the base has no right
    EXPECT_EQ(
        track(outcome, 1, 0),
        R"({"keyValues":[{"time":0,"type":6,"value":{"val":0}}],"keyframeSegments":[],"type":0,"unit":"px"})");
    EXPECT_EQ(track(outcome, 1, 1), "missing");
    EXPECT_EQ(track(outcome, 1, 14), compact(own_opacity));
}

TEST(AnimationOverrideRemoval, AStaticValueReturnsUnlessTheLayoutKeepsIt) {
    const std::string width = "/scenes/0/children/0/respProps/1/values/path/w";
    {
        KESMO_PARSE_OK(project, manifest(on_first));
        OperationRun outcome = run(project, R"(,"target":{"property":"width"})");
        // Besides the track, the stored width of the layout changes from 300 to the base's 100,
        // since its inherit list is empty.
        expect_changes_below(outcome, {anims + "/1/animations/0", width});
        EXPECT_EQ(at(outcome, width), "100");
    }
    {
        // With 4, the code of width, in the inherit list of the stored values, the layout owns its
        // static width. The animation override still goes, but the 300 stays.
        KESMO_PARSE_OK(project, manifest(on_first, "[4]"));
        OperationRun outcome = run(project, R"(,"target":{"property":"width"})");
        expect_changes_below(outcome, {anims + "/1/animations/0"});
        EXPECT_EQ(at(outcome, width), "300");
    }
}

// Replaces the first occurrence only. The searched text must be present: otherwise find returns
// npos and replace throws std::out_of_range, so a reworded manifest stops the test instead of
// leaving it unpatched.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The layout's own box: its stored left is what `left` edits there.
constexpr std::string_view own_box = R"("l":0,"t":0,"w":300,"h":50,"unitX":0)";

TEST(AnimationOverrideRemoval, AnimatedLengthsTakeTheBaseUnit) {
    // The search text hits layout (1, 0) because no other box has a width of 300.
    KESMO_PARSE_OK(project, replaced(manifest(on_first), own_box,
                                     R"("l":0.25,"t":0,"w":300,"h":50,"unitX":1)"));
    OperationRun outcome = run(project, R"(,"target":{"property":"left"})");
    ASSERT_TRUE(outcome.result) << outcome.result.error().message;
    // The restored track is in the base's unit, pixels, so the stored left has to follow: 0.25 of
    // the parent's 800 is 200.
    EXPECT_EQ(at(outcome, "/scenes/0/children/0/respProps/1/values/path/l"), "200.0");
    EXPECT_EQ(at(outcome, "/scenes/0/children/0/respProps/1/values/path/unitX"), "0");

    // Measured from the right in the layout, from the left in the base: the
    // layout's box is measured again from the left.
    KESMO_PARSE_OK(corner, replaced(manifest(on_first, "[40]"), own_box,
                                    std::string(R"("coordinateType":1,)") + std::string(own_box)));
    OperationRun swapped = run(corner, R"(,"target":{"property":"right"})");
    ASSERT_TRUE(swapped.result) << swapped.result.error().message;
    // The box lies 0 from the right edge and is 300 wide in a parent of 800, so its distance from
    // the left is 800 - 300 - 0 = 500.
    EXPECT_EQ(at(swapped, "/scenes/0/children/0/respProps/1/values/path/l"), "500.0");
    EXPECT_EQ(at(swapped, "/scenes/0/children/0/respProps/1/values/path/coordinateType"), "0");
    // The entry 40 goes away together with the layout's own coordinateType.
    EXPECT_EQ(at(swapped, "/scenes/0/children/0/respProps/1/values/inherit"), "[]");

    // A base in percent of a parent without width cannot take the length.
    std::string zero = replaced(manifest(on_first), R"("width":800)", R"("width":0)");
    // Layout (2, 0) has the same box text, but the base comes first and is the one patched.
    zero = replaced(zero, R"("l":0,"t":0,"w":100,"h":50,"unitX":0)",
                    R"("l":0,"t":0,"w":100,"h":50,"unitX":1)");
    // The layout keeps 40 pixels, which would have to become a share of a width of 0. No such
    // share exists, so the removal is refused as a whole.
    KESMO_PARSE_OK(flat, replaced(zero, own_box, R"("l":40,"t":0,"w":300,"h":50,"unitX":0)"));
    expect_refusal(run(flat, R"(,"target":{"property":"left"})"), "Parent has zero size");
}

// The base fills with a colour it animates; layout (1, 0) has a gradient
// and animates its colour and angle.
TEST(AnimationOverrideRemoval, ARestoredFillDropsTheTracksItLeavesWithoutMeaning) {
    // The trailing comma lets the track be spliced in front of the first track of an existing
    // keyframes array.
    constexpr std::string_view colour_track =
        R"({"type":18,"unit":"color","keyValues":[{"time":0,"type":67,"value":{"rgba":-1}}],"keyframeSegments":[]},)";
    std::string text = manifest(on_first);
    // The first hit is the end of the base's values, so the solid fill lands in the base layout.
    text = replaced(text, R"("unitH":0}}},)",
                    R"("unitH":0},"background":{"fillStyle":1,"solidColor":-1}}},)");
    text = replaced(text, R"({"inherit":[],"path")",
                    R"({"inherit":[],"background":{"fillStyle":2,"gradientType":0},"path")");
    text = replaced(text, R"("inherit":[],"keyframes":[)",
                    std::string(R"("inherit":[],"keyframes":[)") + std::string(colour_track));
    // The codes 18 and 19 join the inherit list together with their tracks, so both count as
    // overrides of the layout.
    text = replaced(
        text, R"("inherit":[14,0,1,4],"keyframes":[)",
        std::string(R"("inherit":[14,0,1,4,18,19],"keyframes":[)") + std::string(colour_track) +
            R"({"type":19,"unit":"deg","keyValues":[{"time":0,"type":6,"value":{"val":90}}],"keyframeSegments":[]},)");
    KESMO_PARSE_OK(project, text);
    OperationRun outcome = run(project, R"(,"target":{"property":"background.color"})");
    ASSERT_TRUE(outcome.result) << outcome.result.error().message;
    EXPECT_EQ(at(outcome, "/scenes/0/children/0/respProps/1/values/background"),
              R"({"fillStyle":1,"solidColor":-1})");
    // The request names the colour only, but with the gradient replaced by a solid fill the angle
    // has nothing to act on. Its track and its code 19 go too.
    EXPECT_EQ(track(outcome, 1, 19), "missing");
    EXPECT_NE(track(outcome, 1, 18), "missing");
    EXPECT_EQ(at(outcome, anims + "/1/animations/0/inherit"), "[14,0,1,4]");
}

TEST(AnimationOverrideRemoval, NothingToRemoveAndRefusals) {
    KESMO_PARSE_OK(project, manifest(on_first));
    // No animation in the manifest stores playback settings, so this is a success that reports
    // changed as false and leaves the document alone, not a refusal.
    OperationRun nothing = run(project, R"(,"target":{"playback":true})");
    expect_changes_below(nothing, {});
    EXPECT_EQ(text_of(*nothing.result->find("changed")), "false");

    struct Row {
        const char* rest;
        const char* message;
    };
    // An empty target is refused rather than taken as everything. The layer rows ask for all
    // overrides, which shows that a wrong layer is refused even with a valid target.
    const Row rows[] = {
        {R"(,"target":{})", "Choose the animation override to remove"},
        {R"(,"target":{"property":"glow"})", "Unknown keyframe channel"},
        {R"(,"layer":"scene","target":{"all":true})", "Invalid timeline layer"},
        {R"(,"layer":"top","target":{"all":true})", "Invalid timeline layer"},
        {R"(,"element_id":6,"target":{"all":true})", "A selected element no longer exists"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rest);
        KESMO_PARSE_OK(fresh, manifest(on_first));
        expect_refusal(run(fresh, row.rest), row.message);
    }
}

} // namespace
} // namespace kesmo::project
