// Removing single property overrides from breakpoint layouts.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/properties/override_removal.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// Flag 6 covers both translations, 84 and 85. Dropping one of them from a list with 6 removes the
// 6 and appends the other, so [6,12] without 84 becomes [12,85]; if the other is listed already,
// as in [6,85], it is not added twice. Repeats of the dropped flag all go, and dropping a flag
// that is not listed changes nothing.
TEST(DropInheritFlag, KeepsTheOtherTranslationWhenTheLocationSlotGoes) {
    struct Row {
        const char* inherit;
        int slot;
        const char* expected;
    };
    const Row rows[] = {
        {"[6,12]", 84, "[12,85]"}, {"[6,85]", 84, "[85]"}, {"[6,12]", 85, "[12,84]"},
        {"[14,14,3]", 14, "[3]"},  {"[6]", 12, "[6]"},
    };
    for (const Row& row : rows) {
        json::Value values = parse(std::string(R"({"inherit":)") + row.inherit + "}");
        drop_inherit_flag(values, row.slot);
        EXPECT_EQ(text_of(*values.find("inherit")), row.expected) << row.inherit;
    }
    // An inherit that is no list is left alone, even when it equals the slot.
    json::Value damaged = parse(R"({"inherit":3})");
    drop_inherit_flag(damaged, 3);
    EXPECT_EQ(text_of(damaged), R"({"inherit":3})");
}

TEST(LayoutPropertyInherited, AsksOneLayoutOrAny) {
    const json::Value record = parse(R"({"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"inherit":[14]}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[14]}}]})");
    // With false the given layout does not matter; with true only that one is asked. The base
    // layout does not count as overriding then: it lists opacity's flag 14 as well, yet the answer
    // for (0, 0) is false. An unknown name also gives false, not an error.
    EXPECT_TRUE(layout_property_inherited(record, false, {}, "opacity"));
    EXPECT_TRUE(layout_property_inherited(record, true, {1, 0}, "opacity"));
    EXPECT_FALSE(layout_property_inherited(record, true, {}, "opacity"));
    EXPECT_FALSE(layout_property_inherited(record, false, {}, "no such property"));
}

// Element 1000 with a base layout pinned top left and a breakpoint layout
// (1, 0) pinned bottom right that overrides the opacity, the pin, x and y.
std::string manifest(bool responsive, int current) {
    // In the element's inherit list 14 is the opacity, 40 the pin, 0 x and 2 y; 50 in the scene's
    // list is the background. The two layouts differ in each of these properties, so a test can
    // tell which side a resulting value came from.
    return std::string(
               R"({"document":{"docVersion":4,"width":800,"height":600,"layoutBreakpoints":{"responsiveMode":)") +
           (responsive ? "true" : "false") + R"(,"hCurrentId":)" + std::to_string(current) +
           R"(,"vCurrentId":0,"nextId":2,"h":[[1,600]],"v":[]},"scenes":[{"id":1,"type":8,"name":"S","children":[
             {"id":1000,"type":5,"name":"Box","respProps":[
               {"hLayoutId":0,"vLayoutId":0,"values":{"opacity":1,"path":{"l":10,"t":20,"w":100,"h":50,"unitX":0,"unitY":0,"unitW":0,"unitH":0,"coordinateType":0},"inherit":[]}},
               {"hLayoutId":1,"vLayoutId":0,"values":{"opacity":0.5,"path":{"l":30,"t":40,"w":100,"h":50,"unitX":0,"unitY":0,"unitW":0,"unitH":0,"coordinateType":2},"inherit":[14,40,0,2]}}]}],
           "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":800,"h":600},"background":{"fillStyle":1}}},{"hLayoutId":1,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":600,"h":600},"background":{"fillStyle":2},"inherit":[50]}}],
           "timelines":{"current_timeline":1,"timelines":[{"id":1,"duration":1000,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[]}]}]}}]}})";
}

OperationRun remove(Project& project, const char* name) {
    return testing::run_document_operation(
        project,
        [&](json::Value& document) -> Result<json::Value> {
            const std::vector<KeyTarget> targets{{1000, 0}};
            const OverrideRemoval removal =
                KESMO_TRY(remove_property_override_in(document, project, 1, 1, 0, targets, name));
            // The number of cleared overrides becomes the operation's result, which lets the tests
            // tell a removal that found nothing to clear, 0, from a refusal.
            return json::Value::integer(static_cast<std::int64_t>(removal.cleared));
        },
        "Remove Property Override");
}

TEST(RemovePropertyOverride, APlainPropertyTakesTheBaseValueBack) {
    KESMO_PARSE_OK(project, manifest(false, 0));
    const OperationRun run = remove(project, "opacity");
    expect_changes_below(run, {"/scenes/0/children/0/respProps/1/values/opacity",
                               "/scenes/0/children/0/respProps/1/values/inherit"});
    EXPECT_EQ(text_of(*run.result), "1");
    const json::Value& values =
        *run.document_after.at_pointer("/scenes/0/children/0/respProps/1/values");
    EXPECT_EQ(text_of(*values.find("opacity")), "1");
    EXPECT_EQ(text_of(*values.find("inherit")), "[40,0,2]");

    // With responsive mode on and the base layout current, nothing is cleared.
    KESMO_PARSE_OK(base_current, manifest(true, 0));
    const OperationRun none = remove(base_current, "opacity");
    EXPECT_EQ(text_of(*none.result), "0");
    expect_changes_below(none, {});
    expect_refusal(remove(project, "glow"), "Unknown property override");
}

TEST(RemovePropertyOverride, RemovingXReExpressesTheOtherAxisAgainstTheBasePin) {
    KESMO_PARSE_OK(project, manifest(true, 1));
    const OperationRun run = remove(project, "x");
    ASSERT_TRUE(run.result) << run.result.error().message;
    EXPECT_EQ(text_of(*run.result), "1");
    const json::Value& values =
        *run.document_after.at_pointer("/scenes/0/children/0/respProps/1/values");
    const json::Value& path = *values.find("path");
    // x goes back to the base's distance from the left, since the pin it was measured against is
    // dropped along with it.
    EXPECT_EQ(text_of(*path.find("l")), "10");
    // 40 from the bottom of a 600 high stage is 510 from the top.
    EXPECT_EQ(text_of(*path.find("t")), "510.0");
    // The pin belongs to both axes, so losing it changes what y means as well. 600 - 40 - 50 = 510
    // keeps the box at the same height on the stage, and y stays an override: 40 and 0 leave the
    // list, 14 and 2 remain.
    EXPECT_EQ(text_of(*path.find("coordinateType")), "0");
    EXPECT_EQ(text_of(*values.find("inherit")), "[14,2]");
}

TEST(RemoveScenePropertyOverride, TakesSceneNamesOnly) {
    KESMO_PARSE_OK(project, manifest(false, 0));
    // The target is scene 1 on layout (1, 0). Responsive mode is off in this manifest, so the base
    // layout being current does not stop the removal.
    auto run_scene = [&](const char* name) {
        return testing::run_document_operation(
            project, [&](json::Value& document) -> Result<json::Value> {
                const std::vector<SceneTarget> targets{{1, 1, 0}};
                const OverrideRemoval removal =
                    KESMO_TRY(remove_scene_property_override_in(document, project, targets, name));
                return json::Value::integer(static_cast<std::int64_t>(removal.cleared));
            });
    };
    const OperationRun fill = run_scene("background.fill");
    expect_changes_below(
        fill, {"/scenes/0/respProps/1/values/background", "/scenes/0/respProps/1/values/inherit"});
    EXPECT_EQ(text_of(*fill.document_after.at_pointer("/scenes/0/respProps/1/values/background")),
              R"({"fillStyle":1})");
    // x can be removed from an element, as the test before shows, but a scene does not take the
    // name.
    expect_refusal(run_scene("x"), "Unknown property override");
}

} // namespace
} // namespace kesmo::project
