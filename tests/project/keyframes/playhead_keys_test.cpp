// Keys at the playhead from the keyframe button, and channel keys that
// change unit.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/elements/element_creation.hpp>
#include <kesmo/project/keyframes/playhead_keys.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// A rectangle 1000 in the base layout and breakpoint (1, 0); rectangle 1001
// whose motion path is keyed; a locked rectangle 1002. `current` is the
// current horizontal breakpoint.
std::string manifest(int current, const char* scene_extra = "") {
    json::Array children;
    for (int id : {1000, 1001, 1002}) {
        json::Value element = element_template(5);
        element.as_object().set("id", json::Value::integer(id));
        element.as_object().set("name", json::Value("R" + std::to_string(id)));
        if (id == 1002)
            element.as_object().set("isLocked", json::Value(true));
        // A visible border, whose width can be keyed.
        *element.at_pointer("/respProps/0/values/border/style") = json::Value::integer(1);
        json::Value base = element.at_pointer("/respProps")->as_array()[0];
        json::Value breakpoint = base;
        breakpoint.as_object().set("hLayoutId", json::Value::integer(1));
        element.at_pointer("/respProps")->as_array().push_back(breakpoint);
        children.push_back(std::move(element));
    }
    const std::string layouts =
        R"("respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":800,"h":600},"opacity":1}},{"hLayoutId":1,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":800,"h":600},"opacity":1}}])";
    return R"({"document":{"docVersion":4,"width":800,"height":600,"layoutBreakpoints":{"responsiveMode":true,"hCurrentId":)" +
           std::to_string(current) +
           R"(,"vCurrentId":0,"nextId":2,"h":[[1,600]],"v":[]},"scenes":[{"id":1,"type":8,"name":"S",)" +
           scene_extra + R"("children":)" + json::write_compact(json::Value(std::move(children))) +
           "," + layouts +
           R"(,"timelines":{"current_timeline":1,"timelines":[{"id":1,"duration":1000,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":1001,"inherit":[],"keyframes":[{"type":6,"unit":"","keyValues":[{"time":0,"value":{"x":0,"y":0}}],"keyframeSegments":[]}],"preset_anims":[]}]},{"hLayoutId":1,"vLayoutId":0,"animations":[]}]}]}}]}})";
}

OperationRun key(Project& project, std::vector<KeyTarget> targets, const char* field,
                 std::uint32_t time = 500) {
    return testing::run_document_operation(
        project,
        [&](json::Value& document) -> Result<json::Value> {
            const std::size_t count =
                KESMO_TRY(add_property_keyframe_to(document, project, 1, 1, time, targets, field));
            return json::Value::integer(static_cast<std::int64_t>(count));
        },
        "Add Keyframe");
}

const json::Value& animations(const OperationRun& run, int layout) {
    return *run.document_after.at_pointer("/scenes/0/timelines/timelines/0/respAnims/" +
                                          std::to_string(layout) + "/animations");
}

TEST(PropertyKeyframe, InABreakpointLayoutTheKeyAndTheInheritFlagStayThere) {
    KESMO_PARSE_OK(project, manifest(1));
    const OperationRun run = key(project, {{1000, 0}}, "border.width");
    expect_changes_below(run, {"/scenes/0/timelines/timelines/0/respAnims/1/animations"});
    EXPECT_EQ(text_of(*run.result), "1");
    ASSERT_EQ(animations(run, 1).as_array().size(), 1u);
    const json::Value& entry = animations(run, 1).as_array()[0];
    EXPECT_EQ(text_of(*entry.find("element_id")), "1000");
    EXPECT_EQ(text_of(*entry.find("inherit")), "[16]");
    EXPECT_EQ(text_of(*entry.at_pointer("/keyframes/0/type")), "16");
    EXPECT_EQ(text_of(*entry.at_pointer("/keyframes/0/keyValues/0/time")), "500");
}

TEST(PropertyKeyframe, FromTheBaseLayoutTheKeyReachesEveryFollowingLayout) {
    KESMO_PARSE_OK(project, manifest(0));
    const OperationRun run = key(project, {{1000, 0}, {1001, 0}}, "x", 2500);
    // 1001 moves on its motion path, which position keys would fight.
    EXPECT_EQ(text_of(*run.result), "1");
    const json::Value& base = animations(run, 0);
    ASSERT_EQ(base.as_array().size(), 2u);
    EXPECT_EQ(text_of(*base.at_pointer("/1/element_id")), "1000");
    EXPECT_EQ(text_of(*base.at_pointer("/1/keyframes/0/type")), "0");
    EXPECT_EQ(text_of(*animations(run, 1).at_pointer("/0/inherit")), "[]");
    // Keyed past the end, the duration reaches the key.
    EXPECT_EQ(text_of(*run.document_after.at_pointer("/scenes/0/timelines/timelines/0/duration")),
              "2500");

    // The same key again adds nothing.
    const OperationRun again = key(project, {{1000, 0}}, "x", 2500);
    EXPECT_EQ(text_of(*again.result), "0");
    expect_changes_below(again, {});
}

TEST(PropertyKeyframe, TheSceneItselfTakesTheKeyWhenNothingIsSelected) {
    KESMO_PARSE_OK(project, manifest(0));
    const OperationRun run = key(project, {}, "width");
    ASSERT_TRUE(run.result) << run.result.error().message;
    EXPECT_EQ(text_of(*run.result), "1");
    EXPECT_NE(run.document_after.at_pointer(
                  "/scenes/0/timelines/timelines/0/respAnims/0/scene_animation/keyframes/0"),
              nullptr);

    KESMO_PARSE_OK(locked, manifest(0, R"("isLocked":true,)"));
    expect_refusal(key(locked, {}, "width"), "The scene is locked");
    expect_refusal(key(project, {{1002, 0}}, "opacity"), "Unknown or locked element");
    expect_refusal(key(project, {{1000, 1}}, "opacity"), "Unknown or locked element");
    expect_refusal(key(project, {{1000, 3}}, "opacity"), "Unknown or locked element");
}

TEST(ConvertChannelKeys, RewritesEveryKeySideOfTheChannel) {
    const json::Value animation = parse(R"({"inherit":[],"keyframes":[
        {"type":35,"unit":"px","keyValues":[{"time":0,"value":{"val":50}},{"time":9,"value":{"val":100},"valueMinus":{"val":100}}]},
        {"type":36,"unit":"%","keyValues":[{"time":0,"value":{"val":0.5}}]}]})");
    json::Value converted = animation;
    const ChannelUnitConversion to_percent[] = {{35, true, 200}, {36, true, 200}};
    ASSERT_TRUE(convert_channel_keys(converted, to_percent, true));
    EXPECT_EQ(
        text_of(*converted.at_pointer("/keyframes/0")),
        R"({"keyValues":[{"time":0,"value":{"val":0.25}},{"time":9,"value":{"val":0.5},"valueMinus":{"val":0.5}}],"type":35,"unit":"%"})");
    // Already in percent: left alone, and not listed.
    EXPECT_EQ(text_of(*converted.at_pointer("/keyframes/1/keyValues/0/value/val")), "0.5");
    EXPECT_EQ(text_of(*converted.find("inherit")), "[35]");

    struct Refusal {
        const char* animation;
        ChannelUnitConversion request;
        const char* message;
    };
    const Refusal refusals[] = {
        {R"({"keyframes":[{"type":35,"unit":"px","keyValues":[{"time":0,"value":{"val":5}}]}]})",
         {35, true, 0},
         "Cannot convert keyframes for this dimension"},
        {R"({"keyframes":[{"type":35,"unit":"px","keyValues":[{"time":0,"value":{"val":"5"}}]}]})",
         {35, true, 10},
         "Expected numeric keyframes"},
        {R"({"keyframes":[{"type":35,"unit":"px","keyValues":3}]})",
         {35, true, 10},
         "Invalid keyframes"},
        {R"({"keyframes":[{"type":35,"unit":"%","keyValues":[{"time":0,"value":{"val":1e300}}]}]})",
         {35, false, 1e300},
         "Keyframe conversion produced a non-finite value"},
        {R"({"inherit":3,"keyframes":[{"type":35,"unit":"px","keyValues":[]}]})",
         {35, true, 10},
         "Invalid inheritance flags"},
    };
    for (const Refusal& r : refusals) {
        json::Value target = parse(r.animation);
        auto refused = convert_channel_keys(target, std::span(&r.request, 1), true);
        ASSERT_FALSE(refused) << r.message;
        EXPECT_EQ(refused.error().message, r.message);
    }
}

} // namespace
} // namespace kesmo::project
