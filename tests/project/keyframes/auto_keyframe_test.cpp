#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/keyframes/auto_keyframe_mode.hpp>
#include <kesmo/project/keyframes/keyable_channels.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

Project project_of(const std::string& text) {
    auto project = parse_manifest(text);
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project{};
}

// A stage refresh that records its calls and the flag it saw.
struct Stage {
    explicit Stage(Project& project, std::optional<std::string> refusal = std::nullopt)
        : session(&project), failure(std::move(refusal)) {}

    Project* session;
    std::vector<bool> seen;
    std::optional<std::string> failure;

    CanvasRefresh refresh() {
        return [this]() -> Result<void> {
            seen.push_back(session->auto_keyframe_mode);
            if (failure)
                return fail(*failure);
            return {};
        };
    }
};

TEST(ToggleAutoKeyframeMode, PatchesOnlyTheFlagsBytes) {
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    } rows[] = {
        {"a stored false",
         R"({"document": {"autoKeyframeMode": false, "docVersion": 4, "scenes": []}})",
         R"({"document": {"autoKeyframeMode": true, "docVersion": 4, "scenes": []}})"},
        {"no flag yet", R"({"document": {"docVersion": 4, "scenes": []}, "locations": {}})",
         R"({"document": {"autoKeyframeMode":true,"docVersion": 4, "scenes": []}, "locations": {}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Project session = project_of(row.text);
        HistoryEntry earlier;
        earlier.label = "Move";
        session.undo_list.push_back(std::move(earlier));
        Stage stage(session);
        auto result = toggle_auto_keyframe_mode(session, true, stage.refresh());
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(session.text, row.expected);
        EXPECT_TRUE(session.auto_keyframe_mode);
        EXPECT_EQ(stage.seen, std::vector<bool>{true});
        ASSERT_EQ(session.undo_list.size(), 1u) << "no history entry, and the old ones stay";
        EXPECT_EQ(session.undo_list[0].label, "Move");
    }
}

TEST(ToggleAutoKeyframeMode, TheCurrentStateChangesNothing) {
    const std::string text =
        R"({"document": {"autoKeyframeMode": true, "docVersion": 4, "scenes": []}})";
    Project session = project_of(text);
    Stage stage(session);
    ASSERT_TRUE(toggle_auto_keyframe_mode(session, true, stage.refresh()));
    EXPECT_EQ(session.text, text);
    EXPECT_TRUE(stage.seen.empty());
}

TEST(ToggleAutoKeyframeMode, AFailedRefreshPutsTheProjectBack) {
    const std::string text =
        R"({"document": {"autoKeyframeMode": false, "docVersion": 4, "scenes": []}})";
    Project session = project_of(text);
    Stage stage(session, "Canvas unavailable");
    auto result = toggle_auto_keyframe_mode(session, true, stage.refresh());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Canvas unavailable");
    EXPECT_EQ(stage.seen, std::vector<bool>{true}); // the stage was asked with the new flag
    EXPECT_EQ(session.text, text);
    EXPECT_FALSE(session.auto_keyframe_mode);
}

TEST(CollectPropertyKeys, LocationAndPositionsExcludeEachOther) {
    const json::Value element = parse(R"({"id":5,"type":5})");
    const json::Value values =
        parse(R"({"opacity":1,"path":{"l":0,"t":0,"w":10,"h":10},"transform":{}})");
    auto timeline_with = [](std::string_view channels) {
        return parse(R"({"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
            {"element_id":5,"keyframes":)" +
                     std::string(channels) + "}]}]}");
    };
    const std::vector<std::string> names{"x", "y", "motion_path", "opacity", "no_such_channel"};
    using Keys = std::vector<std::pair<std::string, bool>>;

    const json::Value located = timeline_with(R"([{"type":6,"keyValues":[{"time":0}]},
        {"type":14,"keyValues":[{"time":0},{"time":500}]}])");
    EXPECT_EQ(collect_property_keys(names, element, values, located, {}, ElementLayer::Main, 500),
              (Keys{{"motion_path", false}, {"opacity", true}}));
    EXPECT_EQ(collect_property_keys(names, element, values, located, {}, ElementLayer::Main, 250),
              (Keys{{"motion_path", false}, {"opacity", false}}));

    const json::Value placed =
        timeline_with(R"([{"type":0,"keyValues":[{"time":0},{"time":500}]}])");
    EXPECT_EQ(collect_property_keys(names, element, values, placed, {}, ElementLayer::Main, 500),
              (Keys{{"x", true}, {"y", false}, {"opacity", false}}));
    // The across-scene element of the same id has no keys there.
    EXPECT_EQ(collect_property_keys(names, element, values, placed, {}, ElementLayer::Across, 500),
              (Keys{{"x", false}, {"y", false}, {"motion_path", false}, {"opacity", false}}));
}

TEST(ChannelAllowed, EmptyChannelsExcludeNothing) {
    const json::Value entry = parse(R"({"keyframes":[{"type":6,"keyValues":[]},{"type":2}]})");
    EXPECT_TRUE(channel_allowed(&entry, 0));
    EXPECT_TRUE(channel_allowed(&entry, 6));
    EXPECT_TRUE(channel_allowed(nullptr, 6));
    const json::Value keyed = parse(R"({"keyframes":[{"type":3,"keyValues":[{"time":0}]}]})");
    EXPECT_FALSE(channel_allowed(&keyed, 6));
    EXPECT_TRUE(channel_allowed(&keyed, 1));
}

} // namespace
} // namespace kesmo::project
