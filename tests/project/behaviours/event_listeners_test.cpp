#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/event_listeners.hpp>
#include <kesmo/project/behaviours/script_functions.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/files/loose_writer.hpp>
#include <kesmo/project/files/open_project.hpp>

#include "../project_test_support.hpp"
#include "../test_json.hpp"
#include "manifest_spans.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;
namespace msg = listener_messages;

struct Listeners : ::testing::Test {
    std::string text = testing::read_fixture("behaviours/behaviours.kesmo");
    Project project = *parse_manifest(text);

    // Runs the operation as one edit; on success the project takes the
    // change, and only the owner's `events` may differ in the manifest.
    Result<json::Value> run(std::string_view operation, std::string_view arguments,
                            DocumentRole role = DocumentRole::Project,
                            std::string_view owner = {}) {
        json::Value args = parse(arguments);
        std::string before = testing::manifest_text(project);
        auto outcome = apply_manifest_edit(project, [&](json::Value& document) {
            return event_listener_operation(document, operation, args, role);
        });
        if (!outcome)
            return std::unexpected(outcome.error());
        if (outcome->changed) {
            std::string after = testing::manifest_text(*outcome->changed);
            if (!owner.empty())
                testing::expect_change_only_at(before, after, std::string(owner) + "/events");
            project = std::move(*outcome->changed);
        }
        return outcome->result;
    }
    // The message of an operation that must fail; the manifest stays.
    std::string refusal(std::string_view operation, std::string_view arguments,
                        DocumentRole role = DocumentRole::Project) {
        std::string before = testing::manifest_text(project);
        auto result = run(operation, arguments, role);
        EXPECT_FALSE(result) << arguments;
        EXPECT_EQ(testing::manifest_text(project), before);
        return result ? std::string() : result.error().message;
    }
    json::Value document() { return *parse(testing::manifest_text(project)).find("document"); }
};

constexpr std::string_view scene_target = R"("target": {"kind": "scene", "scene_id": 1})";

std::string with_target(std::string_view rest) {
    return "{" + std::string(scene_target) + (rest.empty() ? "" : ", ") + std::string(rest) + "}";
}

// Each listing item as "event index action".
std::string summary(const json::Value& result, std::string_view key = "listeners") {
    std::string items;
    for (const json::Value& item : json::array_at_key(&result, key)) {
        if (!items.empty())
            items += ", ";
        items += item.find("event")->as_string() + " " + text_of(*item.find("index")) + " " +
                 item.find("action")->as_string();
    }
    return items;
}

TEST_F(Listeners, ListingsInEventsOrderWithIndexesPerEvent) {
    auto listed = run("list_event_listeners", with_target(""));
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_EQ(summary(*listed),
              "click 0 element_show, scroll 0 timeline_pause, click 1 timeline_pause_at");
    EXPECT_EQ(text_of(*listed->find("target")), R"({"kind":"scene","layer":"main","scene_id":1})");
    // Events 57, 200, 0 and 6 have no name: not listed, still stored.
    EXPECT_EQ(document().at_pointer("/scenes/0/events")->as_array().size(), 7u);
    auto clicks = run("list_event_listeners", with_target(R"("event": "click")"));
    EXPECT_EQ(summary(*clicks), "click 0 element_show, click 1 timeline_pause_at");
    EXPECT_EQ(refusal("list_event_listeners", with_target(R"("event": "Click")")), "Unknown event");
}

TEST_F(Listeners, PreloaderEventsListOnlyInAPreloaderDocument) {
    constexpr std::string_view document_target = R"({"target": {"kind": "document"}})";
    EXPECT_EQ(summary(*run("list_event_listeners", document_target)), "doc_ready 0 timeline_play");
    EXPECT_EQ(summary(*run("list_event_listeners", document_target, DocumentRole::Preloader)),
              "doc_ready 0 timeline_play, preloader_start 0 go_to_url");
    EXPECT_EQ(refusal("add_event_listener",
                      R"({"target": {"kind": "document"}, "event": "preloader_start",
                          "action": "media_mute_all"})"),
              "Event does not apply to this target");
}

TEST_F(Listeners, TargetsThatDoNotResolve) {
    struct Case {
        std::string_view target;
        std::string message;
    };
    const Case cases[] = {
        {R"({})", "Expected string kind"},
        {R"({"kind": "preloader"})", "Expected integer scene_id"},
        {R"({"kind": "preloader", "scene_id": 1})", std::string(msg::unknown_target)},
        {R"({"kind": "scene", "scene_id": 9})", "Unknown object ID"},
        {R"({"kind": "scene", "scene_id": 1, "layer": "top"})", std::string(msg::unknown_layer)},
        {R"({"kind": "element", "scene_id": 1, "element_id": 5})",
         std::string(msg::unknown_element)},
        {R"({"kind": "element", "scene_id": 1})", "Expected integer element_id"},
        {R"({"kind": "timeline", "scene_id": 1, "timeline_id": 3})", "Unknown object ID"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal("list_event_listeners", "{\"target\": " + std::string(c.target) + "}"),
                  c.message)
            << c.target;
}

TEST_F(Listeners, AddingAtAnIndexOfTheEvent) {
    // Before the first scroll, which comes after a click in `events`.
    auto added = run("add_event_listener",
                     with_target(R"("event": "scroll", "index": 0, "action": "media_mute_all")"),
                     DocumentRole::Project, "/scenes/0");
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(summary(*added), "scroll 0 media_mute_all, scroll 1 timeline_pause");
    EXPECT_EQ(json::integer_at(*document().at_pointer("/scenes/0/events/1"), "action"), 48);
    // Past the event's listeners: at the very end of `events`.
    ASSERT_TRUE(run("add_event_listener",
                    with_target(R"("event": "click", "index": 7, "action": "element_hide",
                                   "action_params": {"element_id": 1004})")));
    json::Value doc = document();
    const json::Array& events = doc.at_pointer("/scenes/0/events")->as_array();
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(text_of(events[8]),
              R"({"action":70,"action_data":{"element_id":1004},"event":100,"event_value":{}})");
    EXPECT_EQ(json::integer_at(events[5], "event"), 200);
}

TEST_F(Listeners, RefusalsLeaveTheManifest) {
    EXPECT_EQ(refusal("remove_event_listener", with_target(R"("event": "click")")),
              msg::unknown_index);
    EXPECT_EQ(refusal("remove_event_listener", with_target(R"("event": "click", "index": 2)")),
              msg::unknown_index);
    EXPECT_EQ(refusal("add_event_listener", with_target(R"("action": "media_mute_all")")),
              msg::missing_event);
    EXPECT_EQ(refusal("add_event_listener", with_target(R"("event": "click", "action": "nope")")),
              "Unknown action");
    EXPECT_EQ(refusal("rename_event_listener", with_target(R"("event": "click")")),
              msg::unknown_operation);
    // The page showed the clicks in another order.
    EXPECT_EQ(refusal("remove_event_listener", with_target(R"("event": "click", "index": 0,
        "expected": [{"action": "timeline_pause_at", "action_params": {"target_time_ms": 250, "timeline_id": 4}},
                     {"action": "element_show", "action_params": {"element_id": 1001, "layer": "main"}}])")),
              msg::actions_changed);
    EXPECT_EQ(refusal("remove_event_listener",
                      with_target(R"("event": "click", "index": 0, "expected": {})")),
              msg::actions_changed);
    auto removed = run("remove_event_listener", with_target(R"("event": "click", "index": 0,
        "expected": [{"action": "element_show", "action_params": {"element_id": 1001, "layer": "main"}},
                     {"action": "timeline_pause_at", "action_params": {"target_time_ms": 250, "timeline_id": 4}}])"),
                       DocumentRole::Project, "/scenes/0");
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(summary(*removed), "click 0 timeline_pause_at");
    EXPECT_TRUE(removed->find("changed")->is_true());
}

TEST_F(Listeners, OwnersWithoutASceneNameAcrossLayerElementsOnly) {
    const std::string across = R"("target": {"kind": "scene", "scene_id": 1, "layer": "across"})";
    EXPECT_EQ(refusal("add_event_listener",
                      "{" + across + R"(, "event": "click", "action": "element_hide",
                          "action_params": {"element_id": 5}})"),
              "Invalid action_params: across-layer listeners can refer to across-layer elements "
              "only. Give layer across or another target.");
    auto added = run("add_event_listener", "{" + across + R"(, "event": "click",
        "action": "element_hide", "action_params": {"element_id": 5, "layer": "across"}})",
                     DocumentRole::Project, "/acrossScenes/0");
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(text_of(*document().at_pointer("/acrossScenes/0/events/0/action_data")),
              R"({"element_id":[5]})");

    EXPECT_EQ(refusal("add_event_listener", R"({"target": {"kind": "document"}, "event": "click",
        "action": "element_hide", "action_params": {"element_id": 1004}})"),
              "Invalid action_params: document listeners can refer to across-layer elements only. "
              "Give layer across or another target.");
    EXPECT_TRUE(run("add_event_listener", R"({"target": {"kind": "document", "scene_id": 1},
        "event": "click", "action": "element_hide", "action_params": {"element_id": 1004}})",
                    DocumentRole::Project, ""));
    EXPECT_EQ(refusal("add_event_listener", R"({"target": {"kind": "document", "scene_id": 7},
        "event": "click", "action": "media_mute_all"})"),
              "Unknown object ID");
}

TEST_F(Listeners, UpdatingParametersReplacesWholeGroups) {
    auto updated = run("update_event_listener", with_target(R"("event": "click", "index": 1,
        "changes": {"action_params": {"target_label": "start"}})"),
                       DocumentRole::Project, "/scenes/0");
    ASSERT_TRUE(updated) << updated.error().message;
    EXPECT_EQ(
        text_of(*document().at_pointer("/scenes/0/events/2")),
        R"({"action":5,"action_data":{"time":"start","timeline_id":4},"event":100,"event_value":{}})");
    EXPECT_EQ(text_of(*updated->find("index")), "1");
    EXPECT_TRUE(updated->find("changed")->is_true());
    EXPECT_EQ(updated->find("previous_event"), nullptr);

    // A new action starts from empty parameters; members of the stored
    // record the API does not know stay.
    auto replaced = run("update_event_listener", with_target(R"("event": "click", "index": 0,
        "changes": {"action": "media_mute_all"})"));
    ASSERT_TRUE(replaced) << replaced.error().message;
    EXPECT_EQ(
        text_of(*document().at_pointer("/scenes/0/events/0")),
        R"({"action":48,"action_data":{},"event":100,"event_value":{},"note":"first click"})");
    auto same = run("update_event_listener", with_target(R"("event": "click", "index": 0)"));
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->find("changed")->is_true());
}

TEST_F(Listeners, MovingToAnotherEvent) {
    auto element = [](std::string_view rest) {
        return R"({"target": {"kind": "element", "scene_id": 1, "element_id": 1004}, )" +
               std::string(rest) + "}";
    };
    // Build: double_click, click, double_click, focus.
    for (std::string_view event : {"double_click", "click", "double_click", "focus"}) {
        auto added = run("add_event_listener", element(R"("action": "media_mute_all", "event": ")" +
                                                       std::string(event) + "\""));
        ASSERT_TRUE(added) << added.error().message;
    }
    auto moved =
        run("update_event_listener",
            element(R"("event": "click", "index": 0, "changes": {"event": "double_click"})"),
            DocumentRole::Project, "/scenes/0/children/3");
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(moved->find("event")->as_string(), "double_click");
    EXPECT_EQ(text_of(*moved->find("index")), "2");
    EXPECT_EQ(moved->find("previous_event")->as_string(), "click");
    EXPECT_EQ(text_of(*moved->find("previous_listeners")), "[]");
    std::string order;
    json::Value doc = document();
    for (const json::Value& listener : doc.at_pointer("/scenes/0/children/3/events")->as_array())
        order += text_of(*listener.find("event")) + " ";
    EXPECT_EQ(order, "101 101 101 109 ");

    // To a place among the double clicks, and an order that does not exist.
    auto placed = run("update_event_listener",
                      element(R"("event": "double_click", "index": 2, "changes": {"index": 0})"));
    ASSERT_TRUE(placed);
    EXPECT_EQ(text_of(*placed->find("index")), "0");
    EXPECT_EQ(refusal("update_event_listener",
                      element(R"("event": "double_click", "index": 0, "changes": {"index": 3})")),
              msg::invalid_order);
    EXPECT_EQ(refusal("update_event_listener",
                      element(R"("event": "focus", "index": 0, "changes": {"event": "tap"})")),
              "Unknown event");
}

TEST_F(Listeners, TriggerActionsKeepWhatDidNotChange) {
    json::Value doc = document();
    const json::Value& trigger = *doc.at_pointer("/scenes/0/timelines/timelines/0/triggers/0");
    const json::Value* scene = doc.at_pointer("/scenes/0");
    json::Value actions = parse(R"([
      {"action": "timeline_play", "action_params": {"speed_percent": 100}},
      {"action": "go_to_url", "action_params": {"url": "a.html", "new_window": true, "use_click_tag": true}}
    ])");
    auto same = update_trigger_actions(doc, scene, "update_timeline_trigger", trigger.as_array(),
                                       actions.as_array(), 500, DocumentRole::Project);
    ASSERT_TRUE(same) << same.error().message;
    EXPECT_EQ(json::Value(*same), trigger);

    actions.as_array()[1] = parse(R"({"action": "go_to_url", "action_params": {"url": "b.html"}})");
    auto merged = update_trigger_actions(doc, scene, "update_timeline_trigger", trigger.as_array(),
                                         actions.as_array(), 600, DocumentRole::Project);
    ASSERT_TRUE(merged) << merged.error().message;
    EXPECT_EQ(text_of((*merged)[0]), text_of(trigger.as_array()[0]));
    EXPECT_EQ(text_of((*merged)[1]),
              R"({"action":101,"action_data":{"new_window":true,"target":"_top","url":"b.html"},)"
              R"("event":200,"event_value":{"action_time":600}})");

    // Adding builds every record anew; the first failure ends the list.
    auto built = update_trigger_actions(doc, scene, "add_timeline_trigger", trigger.as_array(),
                                        actions.as_array(), 700, DocumentRole::Project);
    ASSERT_TRUE(built);
    EXPECT_EQ(
        text_of((*built)[0]),
        R"({"action":2,"action_data":{"speed":100,"timeline_id":-1},"event":200,"event_value":{"action_time":700}})");
    actions.as_array().push_back(
        parse(R"({"action": "go_to_url", "action_params": {"url": " "}})"));
    auto failed = update_trigger_actions(doc, scene, "add_timeline_trigger", trigger.as_array(),
                                         actions.as_array(), 700, DocumentRole::Project);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Enter a URL");
}

TEST_F(Listeners, ListenersAndFunctionsSurviveALooseSaveAndOpen) {
    // Without the resources, whose files the fixture does not carry.
    json::Value manifest = parse(text);
    manifest.find("document")->as_object().set("resources", json::Array{});
    project = *parse_manifest(json::write_compact(manifest));
    ASSERT_TRUE(run("add_event_listener", with_target(R"("event": "key_down", "action": "go_to_url",
        "action_params": {"url": " next.html ", "new_window": false})")));
    auto script = apply_manifest_edit(project, [](json::Value& document) {
        return script_function_operation(
            document, "add_script",
            parse(R"({"name": "later", "params": ["x"], "body": "return x;"})"));
    });
    ASSERT_TRUE(script && script->changed) << (script ? "" : script.error().message);
    project = std::move(*script->changed);

    auto folder =
        std::filesystem::temp_directory_path() / ("kesmo-listeners-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto saved = write_loose_project(project, folder / "Source.kesmo", folder / "Show.kesmo");
    ASSERT_TRUE(saved) << saved.error().message;
    auto opened = open_project_file(folder / "Show.kesmo", nullptr);
    ASSERT_TRUE(opened) << opened.error().message;
    Project reopened = std::move(*opened);
    std::filesystem::remove_all(folder);

    std::string before = text_of(*run("list_event_listeners", with_target("")));
    json::Value functions_before = *script_function_operation(
        *parse(testing::manifest_text(project)).find("document"), "list_scripts", json::Object{});
    project = std::move(reopened);
    EXPECT_EQ(text_of(*run("list_event_listeners", with_target(""))), before);
    EXPECT_NE(before.find("next.html"), std::string::npos);
    json::Value functions_after = *script_function_operation(
        *parse(testing::manifest_text(project)).find("document"), "list_scripts", json::Object{});
    EXPECT_EQ(functions_after, functions_before);
    EXPECT_NE(text_of(functions_after).find("later"), std::string::npos);
}

} // namespace
} // namespace kesmo::project
