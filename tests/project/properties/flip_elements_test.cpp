// Flipping elements through the edit driver.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/properties/flip_elements.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::run_operation;
using testing::text_of;

// A box with every flipped member in its own number form, a box whose
// transform lacks scaleX, a text with a by-letter effect and a plain effect
// on its rotation, a box keeping its transform in transform2d, an
// across-scene box keyed in the scene's and the across layer's timelines,
// and a locked group.
constexpr std::string_view plain_manifest = R"({"document":{"docVersion":4,"width":800,"height":600,
  "layoutBreakpoints":{"responsiveMode":false,"hCurrentId":0,"vCurrentId":0,"nextId":1,"h":[],"v":[]},
  "resources":[],
  "scenes":[{"id":1,"name":"Intro","nextChildId":1010,"children":[
      {"id":1001,"type":5,"name":"Box","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{
        "path":{"unitX":0,"unitY":0,"l":10,"t":10,"w":100,"h":50},
        "transform":{"scaleX":1,"scaleY":2,"rotate":30.5,"skewX":0.0,"skewY":-0.1,"rotateX":7,
                     "rotateY":-9223372036854775808}}}]},
      {"id":1002,"type":5,"name":"Bare","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{
        "transform":{"rotate":45}}}]},
      {"id":1003,"type":4,"name":"Title","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{
        "text":{"html":"<p>Hi</p>"},"transform":{"scaleX":1,"rotate":0}}}]},
      {"id":1004,"type":5,"name":"Flat","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{
        "transform2d":{"scaleX":0.5,"skewX":12}}}]},
      {"id":1005,"type":6,"name":"Held","isLocked":true,"children":[{"id":1006,"type":5,"name":"In"}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":1001,"keyframes":[
          {"type":11,"keyValues":[{"time":0,"value":{"val":90},"valueMinus":{"val":-1.25}},
                                  {"time":500,"value":{"val":0.0},"value_minus":{"val":3e2}}]},
          {"type":8,"keyValues":[{"time":0,"value":{"val":4}}]}]},
        {"element_id":1003,"keyframes":[],"preset_anims":[
          {"effectId":2000,"effectOptions":{"textAnim":1},"keyframes":[{"type":11,"keyValues":[{"time":0,"value":{"val":15}}]}]},
          {"effectId":2001,"effectOptions":{"textAnim":0},"keyframes":[{"type":11,"keyValues":[{"time":0,"value":{"val":15}}]}]}]},
        {"element_id":[2001],"keyframes":[{"type":9,"keyValues":[{"time":0,"value":{"val":6}}]}]}]}]}]}}],
  "acrossScenes":[{"id":100,"type":8,"name":"Across","nextChildId":2002,
    "children":[{"id":2001,"type":5,"name":"Over","transform":{"scaleX":1,"skewY":3}}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Across","respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":2001,"keyframes":[{"type":10,"keyValues":[{"time":0,"value":{"val":8}}]}]}]}]}]}}]},
  "locations":{}})";

// A fatal assertion cannot be used in a function that returns a value, so a parse failure is
// recorded with EXPECT and an empty project is returned. The test then carries on, already marked
// as failed.
Project open(std::string_view text) {
    auto project = parse_manifest(std::string(text));
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project();
}

// The scene is fixed to 1. The second number of a selection entry is the layer: 0 for the scene's
// own elements, 1 for the across-scene ones. Each call works on what the previous one left in
// project.
OperationRun flip(Project& project, std::vector<SelectedEntry> selection,
                  FlipAxis axis = FlipAxis::Horizontal) {
    return run_operation(project, [&] { return flip_elements(project, 1, selection, axis); });
}

// A path that leads nowhere gives "(none)", which is not valid JSON text, so it shows up as a
// failed comparison and not as a null dereference.
std::string at(const OperationRun& run, std::string_view pointer) {
    const json::Value* value = run.document_after.at_pointer(pointer);
    return value ? text_of(*value) : "(none)";
}

// Working on the text keeps the number's form and range. The negative of -9223372036854775808 is
// one more than a signed 64-bit integer can hold, so negating it as an integer would overflow. 3e2
// keeps its exponent and is not rewritten as 300. Zeros stay as written, so 0 does not turn into
// -0, and a string or null comes back unchanged.
TEST(NegatedNumber, TogglesTheSignOfTheStoredText) {
    const struct {
        const char* text;
        const char* expected;
    } rows[] = {
        {"30", "-30"},
        {"-9223372036854775808", "9223372036854775808"},
        {"9223372036854775808", "-9223372036854775808"},
        {"0.1", "-0.1"},
        {"-1.25", "1.25"},
        {"3e2", "-3e2"},
        {"0", "0"},
        {"0.0", "0.0"},
        {"-0", "-0"},
        {"\"7\"", "\"7\""},
        {"null", "null"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // The comparison is on text because equal values such as 0 and -0 would hide a changed
        // sign.
        EXPECT_EQ(text_of(negated_number(parse(row.text))), row.expected);
    }
}

// A horizontal flip negates scaleX and rotateY, a vertical one scaleY and rotateX; rotate and
// skewY change sign on both.
TEST(FlipElements, NegatesTheMembersAndKeysOfTheAxis) {
    Project project = open(plain_manifest);
    const OperationRun run = flip(project, {{1001, 0}});
    expect_changes_below(run, {"/scenes/0/children/0/respProps/0/values/transform",
                               "/scenes/0/timelines/timelines/0/respAnims/0/animations/0"});
    constexpr std::string_view transform = "/scenes/0/children/0/respProps/0/values/transform";
    // The members are expected in alphabetical order, although the manifest lists scaleX first.
    // rotateX and scaleY keep their values on this axis.
    EXPECT_EQ(at(run, std::string(transform)),
              R"({"rotate":-30.5,"rotateX":7,"rotateY":9223372036854775808,"scaleX":-1,)"
              R"("scaleY":2,"skewX":0.0,"skewY":0.1})");
    // Both spellings, valueMinus and value_minus, are negated along with val. The track of type 8
    // belongs to the other axis and keeps its 4.
    EXPECT_EQ(at(run, "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes"),
              compact(R"([{"type":11,"keyValues":[
                  {"time":0,"value":{"val":-90},"valueMinus":{"val":1.25}},
                  {"time":500,"value":{"val":0.0},"value_minus":{"val":-3e2}}]},
                  {"type":8,"keyValues":[{"time":0,"value":{"val":4}}]}])"));

    // This flip starts from the result of the first, so rotate goes from -30.5 back to 30.5 and
    // skewY from 0.1 back to -0.1, while scaleX stays at -1.
    const OperationRun vertical = flip(project, {{1001, 0}}, FlipAxis::Vertical);
    EXPECT_EQ(at(vertical, std::string(transform)),
              R"({"rotate":30.5,"rotateX":-7,"rotateY":9223372036854775808,"scaleX":-1,)"
              R"("scaleY":-2,"skewX":0.0,"skewY":-0.1})");
    EXPECT_EQ(at(vertical, "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes/1"),
              compact(R"({"type":8,"keyValues":[{"time":0,"value":{"val":-4}}]})"));
}

// This holds only for elements that already store their scale. Element 1002 is left out because
// its first flip adds a scaleX member, which the second flip turns to 1 but does not remove.
TEST(FlipElements, TwoFlipsGiveBackTheManifestByteForByte) {
    Project project = open(plain_manifest);
    const std::string before = testing::manifest_text(project);
    const std::vector<SelectedEntry> all = {{1001, 0}, {1003, 0}, {1004, 0}, {2001, 1}};
    const OperationRun once = flip(project, all);
    ASSERT_TRUE(once.result) << once.result.error().message;
    // Without this check, two flips that did nothing would also satisfy the comparison with the
    // original text.
    EXPECT_NE(once.text_after, before);
    const OperationRun twice = flip(project, all);
    ASSERT_TRUE(twice.result) << twice.result.error().message;
    EXPECT_EQ(twice.text_after, before);
    // Each flip adds one undo entry, however many elements it covers.
    EXPECT_EQ(project.undo_list.size(), 2u);
}

// A missing scaleX counts as 1 and is written as -1, since there is no stored number to negate.
// The second flip leaves an explicit 1, so the record does not return to its first form.
TEST(FlipElements, AMissingScaleStartsAtOne) {
    Project project = open(plain_manifest);
    const OperationRun once = flip(project, {{1002, 0}});
    expect_changes_below(once, {"/scenes/0/children/1/respProps/0/values/transform"});
    EXPECT_EQ(at(once, "/scenes/0/children/1/respProps/0/values/transform"),
              R"({"rotate":-45,"scaleX":-1})");
    const OperationRun twice = flip(project, {{1002, 0}});
    EXPECT_NE(twice.text_after.find(R"("transform":{"rotate":45,"scaleX":1})"), std::string::npos)
        << twice.text_after;
}

// An effect whose textAnim is 1 keeps its key of 15, while the one with 0 gets -15. The element's
// own rotate is 0 and stays 0, which is why scaleX is the only transform member expected to
// change.
TEST(FlipElements, TextEffectsByLetterKeepTheirKeys) {
    Project project = open(plain_manifest);
    const OperationRun run = flip(project, {{1003, 0}});
    constexpr std::string_view presets =
        "/scenes/0/timelines/timelines/0/respAnims/0/animations/1/preset_anims/";
    expect_changes_below(run, {"/scenes/0/children/2/respProps/0/values/transform/scaleX",
                               std::string(presets) + "1/keyframes/0/keyValues/0/value/val"});
    EXPECT_EQ(at(run, std::string(presets) + "0/keyframes/0/keyValues/0/value/val"), "15");
    EXPECT_EQ(at(run, std::string(presets) + "1/keyframes/0/keyValues/0/value/val"), "-15");
}

// The transform is changed in whichever place holds it: in transform2d among the layout values for
// 1004, and directly on the element, with no respProps, for 2001. The keys of 2001 are spread over
// two timelines, the scene's and the across layer's, and both must be negated or the element would
// be animated by keys of opposite signs. The scene's entry gives element_id as an array, [2001],
// the other as a plain number.
TEST(FlipElements, Transform2dAndTheAcrossLayerAreFlippedWhereTheyLive) {
    Project project = open(plain_manifest);
    const OperationRun run = flip(project, {{1004, 0}, {2001, 1}});
    expect_changes_below(
        run, {"/scenes/0/children/3/respProps/0/values/transform2d",
              "/scenes/0/timelines/timelines/0/respAnims/0/animations/2/keyframes/0/keyValues",
              "/acrossScenes/0/children/0/transform",
              "/acrossScenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes"});
    EXPECT_EQ(at(run, "/scenes/0/children/3/respProps/0/values/transform2d"),
              R"({"scaleX":-0.5,"skewX":-12})");
    EXPECT_EQ(at(run, "/acrossScenes/0/children/0/transform"), R"({"scaleX":-1,"skewY":-3})");
    EXPECT_EQ(at(run, "/scenes/0/timelines/timelines/0/respAnims/0/animations/2/keyframes/0/"
                      "keyValues/0/value/val"),
              "-6");
    EXPECT_EQ(at(run, "/acrossScenes/0/timelines/timelines/0/respAnims/0/animations/0/"
                      "keyframes/0/keyValues/0/value/val"),
              "-8");
}

// One bad entry refuses the whole selection: 1001 could be flipped alone, but not together with
// 1006. Element 1006 has no lock flag itself and is refused because its parent group is locked. An
// id is looked up only in the layer given with it, so 2001 is not found in layer 0.
TEST(FlipElements, RefusalsLeaveTheProjectAsItWas) {
    const struct {
        const char* name;
        std::int64_t scene;
        std::vector<SelectedEntry> selection;
        const char* message;
    } rows[] = {
        {"nothing selected", 1, {}, "Select the elements to flip"},
        {"unknown scene", 9, {{1001, 0}}, "Unknown scene"},
        {"locked group", 1, {{1005, 0}}, "Unknown or locked element"},
        {"inside a locked group", 1, {{1001, 0}, {1006, 0}}, "Unknown or locked element"},
        {"missing element", 1, {{4242, 0}}, "Unknown or locked element"},
        {"wrong layer", 1, {{2001, 0}}, "Unknown or locked element"},
        {"no such layer", 1, {{1001, 2}}, "Unknown or locked element"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row opens its own project, so no row depends on the state another one leaves.
        Project project = open(plain_manifest);
        expect_refusal(run_operation(project,
                                     [&] {
                                         // The operation is called directly because the flip
                                         // helper always passes scene 1 and one row needs scene 9.
                                         return flip_elements(project, row.scene, row.selection,
                                                              FlipAxis::Horizontal);
                                     }),
                       row.message);
    }
}

// Breakpoint layout 1 with its own scale (slot 7 inherited) and layout 2
// following the base; the timeline animates the rotation in the base only.
constexpr std::string_view responsive_manifest =
    R"({"document":{"docVersion":4,"width":800,"height":600,
  "layoutBreakpoints":{"responsiveMode":true,"hCurrentId":CURRENT,"vCurrentId":0,"nextId":3,"h":[[1,0],[2,500]],"v":[]},
  "resources":[],
  "scenes":[{"id":1,"name":"Intro","nextChildId":1010,"children":[
      {"id":1001,"type":5,"name":"Box","respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"transform":{"scaleX":1,"rotate":30,"skewY":0}}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[7],"transform":{"scaleX":2,"rotate":30}}},
        {"hLayoutId":2,"vLayoutId":0,"values":{"transform":{"scaleX":1,"rotate":30}}}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":1001,"inherit":[],"keyframes":[{"type":11,"keyValues":[{"time":0,"value":{"val":10}}]}]}]},
      {"hLayoutId":1,"vLayoutId":0,"animations":[
        {"element_id":1001,"inherit":[7],"keyframes":[{"type":11,"keyValues":[{"time":0,"value":{"val":20}}]}]}]}]}]}}]},
  "locations":{}})";

// The manifest is not valid JSON until the placeholder, 7 characters long, is replaced by the id
// of the current horizontal layout.
Project open_responsive(std::string_view current) {
    std::string text(responsive_manifest);
    text.replace(text.find("CURRENT"), 7, current);
    return open(text);
}

// Layout 2 has no inherit list, so it takes the flipped values: rotate -30 and scaleX -1. Layout 1
// lists slot 7 and keeps its own transform, scaleX 2 and rotate 30. Slot 11 is added to its list
// because its rotation now differs from the base's -30 and must not be taken for a value that
// follows the base.
TEST(FlipElements, TheBaseLayoutMarksLayoutsWithTheirOwnScale) {
    Project project = open_responsive("0");
    const OperationRun run = flip(project, {{1001, 0}});
    expect_changes_below(run, {"/scenes/0/children/0/respProps/0/values/transform",
                               "/scenes/0/children/0/respProps/1/values/inherit",
                               "/scenes/0/children/0/respProps/2/values/transform",
                               "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes",
                               "/scenes/0/timelines/timelines/0/respAnims/1/animations/0/inherit"});
    EXPECT_EQ(at(run, "/scenes/0/children/0/respProps/1/values"),
              R"({"inherit":[7,11],"transform":{"rotate":30,"scaleX":2}})");
    EXPECT_EQ(at(run, "/scenes/0/children/0/respProps/2/values/transform"),
              R"({"rotate":-30,"scaleX":-1})");
    // The same rule applies to the animation entry: layout 1 gains the mark for slot 11, while its
    // key stays at 20.
    EXPECT_EQ(at(run, "/scenes/0/timelines/timelines/0/respAnims/1/animations/0"),
              compact(R"({"element_id":1001,"inherit":[7,11],
                  "keyframes":[{"type":11,"keyValues":[{"time":0,"value":{"val":20}}]}]})"));
}

// With layout 2 current, the base and layout 1 are left alone. Both members that changed, scale
// and rotation, are marked in the new inherit list as slots 7 and 11.
TEST(FlipElements, ABreakpointLayoutFlipsItselfAndMarksWhatItChanged) {
    Project project = open_responsive("2");
    const OperationRun run = flip(project, {{1001, 0}});
    // Layout 2 had no animation entry: it starts from a copy of the base's.
    expect_changes_below(run, {"/scenes/0/children/0/respProps/2/values",
                               "/scenes/0/timelines/timelines/0/respAnims"});
    EXPECT_EQ(at(run, "/scenes/0/children/0/respProps/2/values"),
              R"({"inherit":[7,11],"transform":{"rotate":-30,"scaleX":-1}})");
    // The base's key of 10 is copied and then negated to -10. Only slot 11 is marked here, as the
    // entry has keys for the rotation and none for the scale. The new entry goes at the end, at
    // index 2, after those of the base and layout 1.
    EXPECT_EQ(at(run, "/scenes/0/timelines/timelines/0/respAnims/2"),
              compact(R"({"hLayoutId":2,"vLayoutId":0,"animations":[{"element_id":1001,
                  "inherit":[11],"keyframes":[{"type":11,"keyValues":[{"time":0,"value":{"val":-10}}]}]}]})"));
    // The base entry must match its earlier text, which shows that the negation was applied to the
    // copy and not to the source.
    EXPECT_EQ(
        at(run, "/scenes/0/timelines/timelines/0/respAnims/0"),
        text_of(*run.document_before.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0")));
}

} // namespace
} // namespace kesmo::project
