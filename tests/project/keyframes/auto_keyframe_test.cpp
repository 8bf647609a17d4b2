/*
 * Checks the auto-keyframe switch, the lookup of keyed properties at a playhead time, and the
 * range switch with its per-timeline anchor. The toggle tests run on a whole project, where the
 * stored text, the flag in memory and the canvas refresh have to agree even when the refresh
 * fails. The lookup tests pass an element, its values and a timeline as plain JSON and compare
 * names with keyed flags. The range tests edit the document first through an operation run that
 * lists the changed paths, then through the driver that produces new manifest text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/keyframes/auto_keyframe_mode.hpp>
#include <kesmo/project/model/animation/keyable_channels.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

// A manifest that fails to parse is reported here and replaced by a default Project, so later
// failures in the same test may only be consequences of this one.
Project project_of(const std::string& text) {
    auto project = parse_manifest(text);
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project{};
}

// A stage refresh that records its calls and the flag it saw.
struct Stage {
    explicit Stage(Project& project, std::optional<std::string> refusal = std::nullopt)
        : session(&project), failure(std::move(refusal)) {}

    // Not owned, and read at the time of the call rather than copied, so the stage sees the flag
    // as it stands in the middle of a toggle.
    Project* session;
    std::vector<bool> seen;
    std::optional<std::string> failure;

    CanvasRefresh refresh() {
        // The callback captures this, so the Stage has to stay in place and outlive each use of
        // the returned refresh.
        return [this]() -> Result<void> {
            // Recorded before the refusal is looked at, so a refused refresh still shows which
            // flag it was asked to draw.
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
    // The blanks in the texts matter. A stored flag has only its value replaced, so the spacing
    // around it stays, while a new flag goes in as the first member of the document object,
    // without blanks and with its own comma.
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
    // Asking for the state the project already has must succeed without calling the refresh at
    // all.
    EXPECT_TRUE(stage.seen.empty());
}

TEST(ToggleAutoKeyframeMode, AFailedRefreshPutsTheProjectBack) {
    const std::string text =
        R"({"document": {"autoKeyframeMode": false, "docVersion": 4, "scenes": []}})";
    Project session = project_of(text);
    Stage stage(session, "Canvas unavailable");
    auto result = toggle_auto_keyframe_mode(session, true, stage.refresh());
    // The refresh runs after the flag is set, so its failure has to undo both the text and the
    // flag. The caller gets the refresh's own message, and the stage is not asked a second time.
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
    // The last name is no known property. It must be left out of the answer without an error,
    // unlike a known property without keys, which is listed as false.
    const std::vector<std::string> names{"x", "y", "motion_path", "opacity", "no_such_channel"};
    using Keys = std::vector<std::pair<std::string, bool>>;

    const json::Value located = timeline_with(R"([{"type":6,"keyValues":[{"time":0}]},
        {"type":14,"keyValues":[{"time":0},{"time":500}]}])");
    // Keys of type 6 take x and y off the list and leave motion_path. It is false because its only
    // key is at 0, while opacity has a key at exactly 500.
    EXPECT_EQ(collect_property_keys(names, element, values, located, {}, ElementLayer::Main, 500),
              (Keys{{"motion_path", false}, {"opacity", true}}));
    // 250 lies between the opacity keys at 0 and 500. Only a key at the asked time counts, so the
    // flag is false although the property is animated.
    EXPECT_EQ(collect_property_keys(names, element, values, located, {}, ElementLayer::Main, 250),
              (Keys{{"motion_path", false}, {"opacity", false}}));

    const json::Value placed =
        timeline_with(R"([{"type":0,"keyValues":[{"time":0},{"time":500}]}])");
    // The reverse case: a keyed x removes motion_path, but y stays on the list as false because
    // the two coordinates do not exclude each other.
    EXPECT_EQ(collect_property_keys(names, element, values, placed, {}, ElementLayer::Main, 500),
              (Keys{{"x", true}, {"y", false}, {"opacity", false}}));
    // The across-scene element of the same id has no keys there.
    EXPECT_EQ(collect_property_keys(names, element, values, placed, {}, ElementLayer::Across, 500),
              (Keys{{"x", false}, {"y", false}, {"motion_path", false}, {"opacity", false}}));
}

TEST(KeyframesByProperty, ListsEveryKeyablePropertyByName) {
    const json::Value element = parse(R"({"id":5,"type":5})");
    const json::Value values =
        parse(R"({"opacity":1,"path":{"l":0,"t":0,"w":10,"h":10},"transform":{}})");
    const json::Value timeline = parse(R"({"respAnims":[{"hLayoutId":0,"vLayoutId":0,
        "animations":[{"element_id":5,"keyframes":[{"type":14,"keyValues":[{"time":500}]}]}]}]})");
    // Pins the size of the catalogue, so adding or removing an animatable property means changing
    // this number too.
    EXPECT_EQ(animatable_property_names().size(), 68u);
    const json::Value keys =
        keyframes_by_property(timeline, {}, ElementLayer::Main, element, values, 500);
    ASSERT_TRUE(keys.is_object());
    // The same answers as one call over the whole catalogue, as members.
    const auto listed = collect_property_keys(animatable_property_names(), element, values,
                                              timeline, {}, ElementLayer::Main, 500);
    ASSERT_FALSE(listed.empty());
    // The loop below reads a missing member as false, so it would not notice an unkeyed property
    // that was left out. Comparing the sizes catches that.
    EXPECT_EQ(keys.as_object().size(), listed.size());
    for (const auto& [name, keyed] : listed)
        EXPECT_EQ(keys.find(name) && keys.find(name)->is_true(), keyed) << name;
    EXPECT_TRUE(keys.find("opacity")->is_true());
    EXPECT_FALSE(keys.find("x")->is_true());
    EXPECT_EQ(keys.find("no_such_channel"), nullptr);
}

TEST(ChannelAllowed, EmptyChannelsExcludeNothing) {
    // Type 6 has an empty key list and type 2 has none, so neither counts as animated. Below, one
    // key on type 3 is enough to rule out type 6, while type 1 stays allowed.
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

namespace kesmo::project {
namespace {

// Scene 1 has one timeline with a cleared anchor of -1 and one anchored at 300. Timeline id 7
// exists only in scene 2, which the refusal checks rely on.
constexpr const char* range_text =
    R"({"document":{"docVersion":4,"autoKeyframeMode":false,"scenes":[
  {"id":1,"name":"A","timelines":{"timelines":[{"id":1,"auto_keyframe_time":-1},{"id":2,"auto_keyframe_time":300}]}},
  {"id":2,"name":"B","timelines":{"timelines":[{"id":7}]}}]}})";

testing::OperationRun set_range(Project& project, std::int64_t scene, std::int64_t timeline,
                                RangeSwitch range, std::optional<json::Value> anchor) {
    return testing::run_document_operation(
        project,
        [&](json::Value& document) -> Result<json::Value> {
            // Passes a refusal out of the edit, so the run ends with that message and the default
            // value below is returned only on success.
            KESMO_TRY(set_auto_keyframe_in(document, scene, timeline, range, anchor));
            return json::Value();
        },
        "Auto-Keyframe Range");
}

TEST(SetAutoKeyframe, TheRangeTurnsAutoKeyframeOnAndSetsOneTimelinesAnchor) {
    KESMO_PARSE_OK(project, range_text);
    // Clearing an anchor that is already cleared records nothing.
    testing::expect_changes_below(
        set_range(project, 1, 1, RangeSwitch::Keep, json::Value::integer(-1)), {});
    // Turning the range on also turns on auto-keyframe mode, which was false, and sets the anchor
    // of timeline 1 from -1 to 1500. The anchor of timeline 2 is not among the changed paths.
    const testing::OperationRun on =
        set_range(project, 1, 1, RangeSwitch::On, json::Value::integer(1500));
    testing::expect_changes_below(on, {"/autoKeyframeMode", "/autoKeyframeRange",
                                       "/scenes/0/timelines/timelines/0/auto_keyframe_time"});
    EXPECT_EQ(testing::text_of(*on.document_after.find("autoKeyframeMode")), "true");
    EXPECT_EQ(testing::text_of(*on.document_after.at_pointer(
                  "/scenes/0/timelines/timelines/0/auto_keyframe_time")),
              "1500");

    // This run continues from the result of the previous one, so the order matters. Switching the
    // range off leaves the mode on, and without an anchor argument the 1500 is not touched.
    const testing::OperationRun off = set_range(project, 1, 1, RangeSwitch::Off, std::nullopt);
    testing::expect_changes_below(off, {"/autoKeyframeRange"});
    EXPECT_EQ(testing::text_of(*off.document_after.find("autoKeyframeMode")), "true");

    // Timeline 7 belongs to scene 2, so asking for it in scene 1 is refused: timelines are looked
    // up inside the given scene only.
    testing::expect_refusal(set_range(project, 1, 7, RangeSwitch::On, std::nullopt),
                            "Unknown timeline");
    testing::expect_refusal(set_range(project, 3, 1, RangeSwitch::On, std::nullopt),
                            "Unknown scene");
}

TEST(SetAutoKeyframe, ThroughTheDriverNewSwitchesAreInsertedIntoTheDocument) {
    KESMO_PARSE_OK(project, range_text);
    auto outcome = set_auto_keyframe(project, 1, 2, RangeSwitch::On, std::nullopt);
    ASSERT_TRUE(outcome) << outcome.error().message;
    // The changed manifest is dereferenced below, so an outcome without a change has to stop the
    // test here.
    ASSERT_TRUE(outcome->is_changed());
    const std::string text = testing::manifest_text(*outcome->changed);
    // The scenes keep their bytes.
    EXPECT_NE(text.find(R"({"id":1,"name":"A","timelines")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("autoKeyframeRange":true)"), std::string::npos) << text;
}

TEST(ScalarKeyValue, ReadsOnlyNumbers) {
    auto number = scalar_key_value(parse(R"({"val":12.5})"));
    ASSERT_TRUE(number);
    EXPECT_EQ(*number, 12.5);
    // A numeric string, a missing value and an object are refused with one message; nothing is
    // converted to a number.
    for (const char* key : {R"({"val":"12"})", R"({})", R"({"val":{"x":1}})"}) {
        auto refused = scalar_key_value(parse(key));
        ASSERT_FALSE(refused) << key;
        EXPECT_EQ(refused.error().message, "Unsupported scalar key value");
    }
}

} // namespace
} // namespace kesmo::project
