// Searches by name, trigger choices and the easing choice of timelines.

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

TEST(ElementSearch, DepthFirstAndParentsFirst) {
    // Id 6 and the name Deep both occur twice, so the searches show which one they meet first. The
    // group wins over its own child, and the nested Deep with id 4 wins over the later sibling 5.
    json::Value scene = parse(R"({"children": [
      {"id": 1, "name": "A", "children": [{"id": 2, "name": "B", "children": [
        {"id": 3, "name": "C", "children": [{"id": 4, "name": "Deep"}]}]}]},
      {"id": 5, "name": "Deep"},
      {"id": 6, "name": "G", "children": [{"id": 6, "name": "G child"}]}
    ]})");
    const json::Value* deep = find_element_by_id(scene, 4);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->find("name")->as_string(), "Deep");
    EXPECT_EQ(find_element_by_id(scene, 6)->find("name")->as_string(), "G");
    const json::Array& children = scene.find("children")->as_array();
    EXPECT_EQ(json::integer_at(*find_element_by_name(children, "Deep"), "id"), 4);
    EXPECT_EQ(find_element_by_name(children, json::Value::integer(1)), nullptr);
    EXPECT_EQ(find_element_by_name(children, "None"), nullptr);
    EXPECT_EQ(find_element_path(scene, 4)->path, "/children/0/children/0/children/0/children/0");
}

TEST(TriggerLookups, GroupIndexArgument) {
    // A missing group_index and a null one are different choices: the first gives the default
    // TriggerGroup, the second Kind::Null.
    EXPECT_EQ(trigger_group_index(parse("{}")), TriggerGroup{});
    EXPECT_EQ(trigger_group_index(parse(R"({"group_index": null})")),
              (TriggerGroup{TriggerGroup::Kind::Null, 0}));
    EXPECT_EQ(trigger_group_index(parse(R"({"group_index": 2})")),
              (TriggerGroup{TriggerGroup::Kind::Index, 2}));
    // 1.0 is refused as well as 1.5, because the index has to be a JSON integer and not just a
    // whole number.
    for (std::string_view bad : {R"({"group_index": 1.5})", R"({"group_index": "1"})",
                                 R"({"group_index": -1})", R"({"group_index": 1.0})"}) {
        auto group = trigger_group_index(parse(bad));
        ASSERT_FALSE(group) << bad;
        EXPECT_EQ(group.error().message, "Invalid timeline trigger group");
    }
}

TEST(TriggerLookups, ChoosingTriggers) {
    json::Value timeline = parse(R"({"triggers": [
      [{"action": 2, "event_value": {"action_time": 500}}, {"action": 4, "event_value": {"action_time": 500}}],
      [{"action": 7, "event_value": {"action_time": 800}}],
      [{"action": 6, "event_value": {"action_time": 500}}]
    ]})");
    auto triggers = timeline_trigger_groups(timeline);
    ASSERT_TRUE(triggers);
    // Joins the action codes in order, so one string checks both which triggers came back and
    // their sequence. It dereferences the result unchecked, so it suits only successful lookups.
    auto actions = [](const Result<std::vector<json::Value>>& records) {
        std::string codes;
        for (const json::Value& record : *records)
            codes += std::to_string(*json::integer_at(record, "action"));
        return codes;
    };
    // The default group searches across the groups for time 500 and skips the 800 of group 1; the
    // Null group succeeds with an empty list.
    EXPECT_EQ(actions(find_trigger(TriggerGroup{}, *triggers, 500)), "246");
    EXPECT_EQ(actions(find_trigger({TriggerGroup::Kind::Index, 1}, *triggers, 800)), "7");
    EXPECT_EQ(actions(find_trigger({TriggerGroup::Kind::Null, 0}, *triggers, 500)), "");
    // Index 3 is past the three groups, and index 1 exists but holds only a trigger at 800, so
    // both fail for time 500 instead of returning an empty list.
    for (TriggerGroup group :
         {TriggerGroup{TriggerGroup::Kind::Index, 3}, TriggerGroup{TriggerGroup::Kind::Index, 1}}) {
        auto chosen = find_trigger(group, *triggers, 500);
        ASSERT_FALSE(chosen);
        EXPECT_EQ(chosen.error().message, "The selected timeline trigger changed");
    }
    EXPECT_TRUE(timeline_trigger_groups(parse("{}"))->empty());
    EXPECT_EQ(timeline_trigger_groups(parse(R"({"triggers": [[], {}]})")).error().message,
              "Invalid trigger list");
}

TEST(TimelineEasing, ChoicesAreKeptPerSceneTimeline) {
    ProjectState project;
    EXPECT_TRUE(set_timeline_easing(project, 1, 2, 40));
    EXPECT_TRUE(set_timeline_easing(project, 1, 3, 5));
    // Setting the pair {1, 3} again replaces 5 with 7.
    EXPECT_TRUE(set_timeline_easing(project, 1, 3, 7));
    // 40 is accepted and 41 is not, so 40 is the highest choice; the refused calls leave the 40
    // stored for {1, 2} in place.
    for (std::int64_t bad : {41, -1}) {
        auto refused = set_timeline_easing(project, 1, 2, bad);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "Invalid easing curve");
    }
    EXPECT_EQ(project.timeline_easings,
              (decltype(project.timeline_easings){{{1, 2}, 40}, {{1, 3}, 7}}));
}

TEST(ShapeCatalogue, ComesFromTheBuiltInData) {
    json::Value shapes = shape_catalog_entries();
    // Only the outer kind of the data is checked; the text in the message is cut to 80 characters
    // to keep a failure short.
    ASSERT_TRUE(shapes.is_object() || shapes.is_array()) << text_of(shapes).substr(0, 80);
    EXPECT_FALSE(text_of(shapes).empty());
}

} // namespace
} // namespace kesmo::project
