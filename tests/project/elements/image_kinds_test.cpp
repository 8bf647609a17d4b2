// Image kinds: what a selection can become, and converting it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/elements/image_kinds.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::run_operation;
using testing::text_of;

// A sprite-animated PNG background (crop tracks 30 and 31 ending at 333 ms,
// box tracks 4 and 5 at 200 ms, a crop preset and an opacity preset; the
// breakpoint layout sets crop slots, the crop preset and the width apart),
// an SVG image tag, an SVG named in capitals, a text, a PNG image tag still
// holding a crop track, and an across-scene PNG with crop keys in both
// scenes. The first timeline's duration follows its content.
constexpr std::string_view manifest = R"({"document":{"docVersion":4,"width":800,"height":600,
  "layoutBreakpoints":{"responsiveMode":true,"hCurrentId":0,"vCurrentId":0,"nextId":2,"h":[[1,0]],"v":[]},
  "resources":[{"id":5,"type":0,"fileName":"sheet.png"},{"id":6,"type":0,"fileName":"art/b.svg"},
               {"id":7,"type":0,"fileNames":["LOGO.SVG"]},{"id":8,"type":0,"fileName":"c.png"},
               {"id":9,"type":0,"fileName":"gone.png","deleted":true}],
  "scenes":[{"id":1,"name":"Intro","nextChildId":1010,"children":[
      {"id":1001,"type":0,"name":"Sprite","resourceId":5},
      {"id":1002,"type":0,"name":"Vector","resourceId":6,"imageType":1},
      {"id":1003,"type":0,"name":"Logo","resourceId":7},
      {"id":1004,"type":4,"name":"Words"},
      {"id":1005,"type":0,"name":"Tag","resourceId":8,"imageType":1},
      {"id":1006,"type":0,"name":"Lost","resourceId":9}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":333,"respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":1001,"inherit":[],"keyframes":[
          {"type":30,"keyValues":[{"time":0,"value":{"val":0}},{"time":333,"value":{"val":-100}}]},
          {"type":31,"keyValues":[{"time":0,"value":{"val":0}},{"time":333,"value":{"val":0}}]},
          {"type":4,"keyValues":[{"time":0,"value":{"val":100}},{"time":200,"value":{"val":100}}]},
          {"type":5,"keyValues":[{"time":0,"value":{"val":150}},{"time":200,"value":{"val":150}}]}],
         "preset_anims":[
          {"effectId":2000,"keyframes":[{"type":32,"keyValues":[{"time":100,"value":{"val":5}}]}]},
          {"effectId":2001,"keyframes":[{"type":12,"keyValues":[{"time":100,"value":{"val":1}}]}]}]},
        {"element_id":1005,"inherit":[],"keyframes":[{"type":33,"keyValues":[{"time":50,"value":{"val":5}}]}]},
        {"element_id":[2001],"inherit":[],"keyframes":[{"type":30,"keyValues":[{"time":150,"value":{"val":5}}]}]}]},
      {"hLayoutId":1,"vLayoutId":0,"animations":[
        {"element_id":1001,"inherit":[30,2000,4,31],"keyframes":[
          {"type":30,"keyValues":[{"time":0,"value":{"val":-7}}]}],
         "preset_anims":[{"effectId":2000,"keyframes":[{"type":32,"keyValues":[{"time":100,"value":{"val":6}}]}]}]}]}]}]}},
   {"id":2,"name":"Outro","nextChildId":1000,"children":[],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":900,"respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":[2001],"inherit":[],"keyframes":[{"type":31,"keyValues":[{"time":10,"value":{"val":5}}]}]}]}]}]}}],
  "acrossScenes":[{"id":100,"type":8,"name":"Across","nextChildId":2002,
    "children":[{"id":2001,"type":0,"name":"Over","resourceId":5}]}]},
  "locations":{}})";

// Parses a fresh project on each call, so that a conversion in one test or table row cannot reach
// the next. The check is an EXPECT because ASSERT needs a function returning void; a parse failure
// is recorded and an empty project returned.
Project open() {
    auto project = parse_manifest(std::string(manifest));
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project();
}

// Runs a conversion in scene 1. In a selection entry the second number names the layer: {1001, 0}
// is a child of the scene, {2001, 1} one of the across layer.
OperationRun convert(Project& project, std::vector<SelectedEntry> selection,
                     std::string_view kind) {
    return run_operation(project, [&] { return convert_images(project, 1, selection, kind); });
}

// JSON pointers from the document's root, ending in a slash so that a test can append an animation
// index. In the base layout 0 is element 1001, 1 is 1005 and 2 is the across element [2001].
constexpr std::string_view base_animations =
    "/scenes/0/timelines/timelines/0/respAnims/0/animations/";
constexpr std::string_view layout_animations =
    "/scenes/0/timelines/timelines/0/respAnims/1/animations/";

// Joins the two parts into one pointer. A missing value becomes "(none)", which lets a test assert
// that something is gone without dereferencing null.
std::string at(const OperationRun& run, std::string_view a, std::string_view b = {}) {
    const json::Value* value = run.document_after.at_pointer(std::string(a) + std::string(b));
    return value ? text_of(*value) : "(none)";
}

// The current kind is null once the images disagree: 1001 has no imageType and counts as a
// background, 1002 has 1 and counts as an image tag. One fitting SVG is enough to offer inline
// SVG, whatever lies beside it. Element 1003 is not offered it, although its file name ends in
// SVG. Text 1004 is passed over, which leaves the kind of 1005.
TEST(ImageConversion, ListsTheCommonKindAndWhetherInlineSvgFits) {
    Project project = open();
    const struct {
        const char* name;
        std::vector<SelectedEntry> selection;
        const char* expected;
    } rows[] = {
        {"PNG and SVG", {{1001, 0}, {1002, 0}}, R"({"current":null,"inline_svg":true})"},
        {"two PNG backgrounds",
         {{1001, 0}, {2001, 1}},
         R"({"current":"background","inline_svg":false})"},
        {"SVG named in capitals", {{1003, 0}}, R"({"current":"background","inline_svg":false})"},
        {"an SVG image tag", {{1002, 0}}, R"({"current":"img","inline_svg":true})"},
        {"a text among images", {{1004, 0}, {1005, 0}}, R"({"current":"img","inline_svg":false})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto listed = list_image_conversion(project, 1, row.selection);
        ASSERT_TRUE(listed) << listed.error().message;
        EXPECT_EQ(text_of(*listed), row.expected);
    }
}

// One bad entry refuses the whole selection: 4444 does so although 1001 beside it is valid. A
// resource marked deleted counts as missing, as resource 9 does for element 1006. A text is
// refused only when no image accompanies it.
TEST(ImageConversion, Refusals) {
    const struct {
        const char* name;
        std::int64_t scene;
        std::vector<SelectedEntry> selection;
        std::string_view kind;
        const char* message;
    } rows[] = {
        {"unknown kind", 1, {{1001, 0}}, "svg", "Unknown image type"},
        {"unknown scene", 9, {{1001, 0}}, "img", "Unknown scene"},
        {"gone element", 1, {{1001, 0}, {4444, 0}}, "img", "The selection changed"},
        {"deleted resource", 1, {{1006, 0}}, "img", "Missing image resource"},
        {"text only", 1, {{1004, 0}}, "img", "Select an image"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Project project = open();
        expect_refusal(run_operation(project,
                                     [&] {
                                         return convert_images(project, row.scene, row.selection,
                                                               row.kind);
                                     }),
                       row.message);
        // Listing takes no kind, so the row with the unknown kind has nothing to refuse there. The
        // other rows must give the same message from both functions.
        if (row.kind != "svg") {
            auto listed = list_image_conversion(project, row.scene, row.selection);
            ASSERT_FALSE(listed);
            EXPECT_EQ(listed.error().message, row.message);
        }
    }
}

TEST(ImageConversion, LeavingTheBackgroundKindDropsTheCropAnimation) {
    Project project = open();
    const OperationRun run = convert(project, {{1001, 0}}, "img");
    expect_changes_below(
        run, {"/scenes/0/children/0/imageType", std::string(base_animations) + "0/keyframes",
              std::string(base_animations) + "0/preset_anims", std::string(layout_animations) + "0",
              "/scenes/0/timelines/timelines/0/duration"});
    EXPECT_EQ(at(run, "/scenes/0/children/0/imageType"), "1");
    std::string kept;
    for (const json::Value& track :
         run.document_after.at_pointer(std::string(base_animations) + "0/keyframes")->as_array())
        kept += text_of(*track.find("type")) + " ";
    EXPECT_EQ(kept, "4 5 ");
    // Preset 2001 moves up from index 1 to 0 when 2000 goes; the missing index 1 shows that 2000
    // was removed and not merely emptied.
    EXPECT_EQ(at(run, base_animations, "0/preset_anims/0/effectId"), "2001");
    EXPECT_EQ(at(run, base_animations, "0/preset_anims/1"), "(none)");
    // The layout keeps its own width and still sets the base's crop preset
    // apart, so that the base preset does not reach it.
    EXPECT_EQ(
        at(run, layout_animations, "0"),
        compact(R"({"element_id":1001,"inherit":[4,2000],"keyframes":[],"preset_anims":[]})"));
    // The crop tracks held the duration at 333 ms. Without them the latest key is at 200, on
    // tracks 4 and 5; the remaining animations end at 150, 100 and 50.
    EXPECT_EQ(at(run, "/scenes/0/timelines/timelines/0/duration"), "200");
}

// Element 1005 goes from 1 to 0 and keeps its crop track 33. Element 1001 is a background without
// having an imageType, and none is written for it.
TEST(ImageConversion, TheBackgroundKindTouchesNoAnimation) {
    Project project = open();
    const OperationRun run = convert(project, {{1005, 0}, {1001, 0}}, "background");
    expect_changes_below(run, {"/scenes/0/children/4/imageType"});
    EXPECT_EQ(at(run, "/scenes/0/children/4/imageType"), "0");
}

// Element 1005 is an image tag already, so its imageType does not change, yet its crop track 33 is
// removed. The animation entry stays with an empty list, and the duration stays at 333 because
// 1001 still has keys there.
TEST(ImageConversion, AnImageOfTheKindAlreadyIsStillCleaned) {
    Project project = open();
    const OperationRun run = convert(project, {{1005, 0}}, "img");
    expect_changes_below(run, {std::string(base_animations) + "1/keyframes"});
    EXPECT_EQ(at(run, base_animations, "1/keyframes"), "[]");
}

// Images that do not fit are skipped, not refused: of the three only 1002, whose file is
// art/b.svg, changes, from 1 to 2.
TEST(ImageConversion, OnlySvgFilesBecomeInline) {
    Project project = open();
    const OperationRun run = convert(project, {{1001, 0}, {1002, 0}, {1003, 0}}, "inline_svg");
    expect_changes_below(run, {"/scenes/0/children/1/imageType"});
    EXPECT_EQ(at(run, "/scenes/0/children/1/imageType"), "2");

    // With no fitting image selected, the document stays as it was. This needs a second project
    // because the first has already been changed.
    Project pngs = open();
    expect_changes_below(convert(pngs, {{1001, 0}, {1003, 0}}, "inline_svg"), {});
}

// The call names scene 1, but scene 2 animates the same across-layer image and must be cleaned
// too. Both scenes own these keys through the array form [2001]: track 30 goes from the first and
// track 31 from the second.
TEST(ImageConversion, AnAcrossLayerImageIsCleanedInEveryScene) {
    Project project = open();
    const OperationRun run = convert(project, {{2001, 1}}, "img");
    expect_changes_below(
        run, {"/acrossScenes/0/children/0/imageType", std::string(base_animations) + "2/keyframes",
              "/scenes/1/timelines/timelines/0/respAnims/0/animations/0/keyframes"});
    // The first scene's duration followed its content, which still ends at
    // 333 ms; the second's was longer and stays.
    EXPECT_EQ(at(run, "/scenes/0/timelines/timelines/0/duration"), "333");
    EXPECT_EQ(at(run, "/scenes/1/timelines/timelines/0/duration"), "900");
}

} // namespace
} // namespace kesmo::project
