/*
 * Checks the path of a copied action: build_action_params wraps a stored record with the names of
 * what it points at, and rebind_copied_action looks those names up in the destination and writes
 * the ids found there into the record. Both steps run on a manifest loaded afresh for each fixture
 * test, and several tests edit the document between them to show that pasting reads it as it is at
 * that moment. The last test hands a whole packet to check_action_clipboard, which takes the names
 * again from a given project.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/action_clipboard.hpp>
#include <kesmo/project/editing/edit.hpp>

#include "../project_test_support.hpp"
#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

struct CopiedActions : ::testing::Test {
    json::Value manifest = parse(testing::read_fixture("behaviours/behaviours.kesmo"));
    // A reference into manifest, so manifest has to be declared first, and edits made through
    // document change it.
    json::Value& document = *manifest.find("document");
    json::Value& scene(std::size_t index) { return document.find("scenes")->as_array()[index]; }

    // A failed copy is reported and gives a default value, so the calling test runs on. The scene
    // is chosen by index, not by id.
    json::Value copy(std::string_view stored, std::size_t from = 0) {
        auto copied = build_action_params(document, &scene(from), parse(stored));
        EXPECT_TRUE(copied) << (copied ? "" : copied.error().message);
        return copied ? *copied : json::Value();
    }
    // Pastes as a listener, with event code 100 and no trigger time. A null scene stands for a
    // destination outside any scene.
    std::optional<json::Value> paste(const json::Value& copied, const json::Value* into,
                                     DocumentRole role = DocumentRole::Project) {
        return rebind_copied_action(document, into, copied, 100, std::nullopt, role);
    }
};

TEST_F(CopiedActions, RecordsNameWhatTheActionsPointAt) {
    // The record travels whole under "wire", while the names and source_scene sit beside it.
    // source_scene is the scene's id, 1, although the helper took index 0.
    EXPECT_EQ(
        text_of(copy(
            R"({"event": 100, "action": 71, "event_value": {}, "action_data": {"element_id": 1004}})")),
        R"({"element_name":"Button","source_scene":1,"wire":{"action":71,"action_data":{"element_id":1004},"event":100,"event_value":{}}})");
    json::Value seek = copy(
        R"({"event": 100, "action": 7, "event_value": {}, "action_data": {"timeline_id": 4, "time": 0}})");
    EXPECT_EQ(seek.find("timeline_name")->as_string(), "Side");
    json::Value jump =
        copy(R"({"event": 100, "action": 100, "event_value": {}, "action_data": {"scene_id": 2}})");
    EXPECT_EQ(jump.find("scene_name")->as_string(), "Outro");
    json::Value script = copy(
        R"({"event": 100, "action": 103, "event_value": {}, "action_data": {"function_id": 2}})");
    EXPECT_EQ(script.find("script_name")->as_string(), "onTap");
    // The kind is copied along with the name because a name alone does not settle which function
    // is meant when pasting.
    EXPECT_EQ(json::integer_at(script, "script_kind"), 4);
    json::Value image = copy(
        R"({"event": 100, "action": 104, "event_value": {}, "action_data": {"element_id": 1001, "resourceId": 1}})");
    EXPECT_EQ(image.find("resource_name")->as_string(), "photo.png");
    EXPECT_EQ(image.find("element_name")->as_string(), "Photo");
    // An id inside a list points at an element across scenes, so 5 is found although it is no
    // element of the scene itself.
    json::Value across = copy(
        R"({"event": 100, "action": 70, "event_value": {}, "action_data": {"element_id": [5]}})");
    EXPECT_EQ(across.find("element_name")->as_string(), "Banner");
    // What is not found is not named.
    json::Value lost = copy(
        R"({"event": 100, "action": 70, "event_value": {}, "action_data": {"element_id": -20}})");
    // The member is left out rather than set to an empty name, and the copy as a whole still
    // succeeds.
    EXPECT_EQ(lost.find("element_name"), nullptr);
    EXPECT_FALSE(build_action_params(document, nullptr, parse(R"({"action": 8})")));
}

TEST_F(CopiedActions, ElementsAreFoundByNameInTheDestination) {
    // "keep" sits on the record and "old" inside action_data. Only "old" comes through the paste,
    // so unknown members survive in the data but not on the record.
    json::Value button = copy(
        R"({"event": 100, "action": 71, "event_value": {}, "keep": 1, "action_data": {"element_id": 1004, "old": true}})");
    auto pasted = paste(button, &scene(1));
    ASSERT_TRUE(pasted);
    // The destination's "Button"; members the action data held stay.
    EXPECT_EQ(
        text_of(*pasted),
        R"({"action":71,"action_data":{"element_id":1002,"old":true},"event":100,"event_value":{}})");
    // "Photo" has no match in the second scene, so the paste gives nothing instead of a record
    // that still holds id 1001. Without a scene it fails too.
    json::Value photo = copy(
        R"({"event": 100, "action": 71, "event_value": {}, "action_data": {"element_id": 1001}})");
    EXPECT_FALSE(paste(photo, &scene(1)));
    EXPECT_FALSE(paste(photo, nullptr));
    EXPECT_TRUE(paste(photo, &scene(0)));
}

TEST_F(CopiedActions, ReferencesResolveOnlyToTheSameKind) {
    json::Value image = copy(
        R"({"event": 100, "action": 104, "event_value": {}, "action_data": {"element_id": 1001, "resourceId": 1}})");
    json::Value script = copy(
        R"({"event": 100, "action": 103, "event_value": {}, "action_data": {"function_id": 2}})");
    // Both paste before any edit, which ties the refusals below to the edits.
    ASSERT_TRUE(paste(image, &scene(0)));
    ASSERT_TRUE(paste(script, &scene(0)));

    json::Array& resources = document.find("resources")->as_array();
    // A deleted resource no longer matches, even though its name and id are unchanged.
    resources[0].as_object().set("deleted", true);
    resources.push_back(parse(R"({"id": 9, "type": 1, "name": "photo.png"})"));
    EXPECT_FALSE(paste(image, &scene(0)));
    // The resource with id 9 has the right name but type 1. This one has type 0 as well, so
    // resourceId goes from 1 to 10.
    resources.push_back(parse(R"({"id": 10, "type": 0, "name": "photo.png"})"));
    auto rebound = paste(image, &scene(0));
    ASSERT_TRUE(rebound);
    EXPECT_EQ(json::integer_at(*rebound->find("action_data"), "resourceId"), 10);

    json::Value& on_tap = document.at_pointer("/scripts/functions")->as_array()[1];
    // The copy holds script_kind 4, so the function stops matching once its type is 0, though id
    // and name still fit.
    on_tap.as_object().set("type", json::Value::integer(0));
    EXPECT_FALSE(paste(script, &scene(0)));
    document.at_pointer("/scripts/functions")
        ->as_array()
        .push_back(parse(
            R"({"id": 8, "type": 4, "name": "onTap", "params": ["doc", "e"], "content": ""})"));
    rebound = paste(script, &scene(0));
    ASSERT_TRUE(rebound);
    EXPECT_EQ(json::integer_at(*rebound->find("action_data"), "function_id"), 8);

    json::Value side = copy(
        R"({"event": 100, "action": 7, "event_value": {}, "action_data": {"timeline_id": 4, "time": 0}})");
    EXPECT_TRUE(paste(side, &scene(1)));
    // Timelines too are matched by name within the destination scene, so renaming "Side" there
    // ends the match.
    scene(1).at_pointer("/timelines/timelines/1")->as_object().set("name", "Other");
    EXPECT_FALSE(paste(side, &scene(1)));
}

TEST_F(CopiedActions, SymbolLevelsAboveTheCurrentOneOnlyInSymbolDocuments) {
    json::Value topmost = copy(
        R"({"event": 100, "action": 21, "event_value": {}, "action_data": {"element_id": -3, "speed": 100}})");
    EXPECT_FALSE(paste(topmost, &scene(0)));
    // With the symbol role the level -3 is kept as it is, since it names a level and not an
    // element to look up.
    auto kept = paste(topmost, &scene(0), DocumentRole::Symbol);
    ASSERT_TRUE(kept);
    EXPECT_EQ(text_of(*kept->find("action_data")), R"({"element_id":-3,"speed":100})");
}

TEST_F(CopiedActions, TriggerPastesCarryTheTriggerTime) {
    json::Value play = copy(
        R"({"event": 100, "action": 2, "event_value": {}, "action_data": {"timeline_id": -1}})");
    // The event code and time come from the call, not from the copy: 100 becomes 200, and 1500 is
    // stored as action_time. The speed of 100 is filled in because the copied data had none.
    auto pasted = rebind_copied_action(document, &scene(0), play, 200, 1500, DocumentRole::Project);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(
        text_of(*pasted),
        R"({"action":2,"action_data":{"speed":100,"timeline_id":-1},"event":200,"event_value":{"action_time":1500}})");
}

TEST(ActionClipboard, RefreshedFromTheSourceAsItIsNow) {
    Project source = *parse_manifest(testing::read_fixture("behaviours/behaviours.kesmo"));
    // Both parses are temporaries that live until the end of this statement, so the pointers into
    // them hold for the call.
    json::Value packet = json::Array{*build_action_params(
        *parse(testing::manifest_text(source)).find("document"),
        parse(testing::manifest_text(source)).at_pointer("/document/scenes/0"),
        parse(
            R"({"event": 100, "action": 71, "event_value": {}, "action_data": {"element_id": 1004}})"))};
    EXPECT_EQ(packet.as_array()[0].find("element_name")->as_string(), "Button");

    auto renamed = apply_manifest_edit(source, [](json::Value& document) -> Result<void> {
        document.at_pointer("/scenes/0/children/3")->as_object().set("name", "Go");
        return {};
    });
    // Success alone is not enough here: changed is empty when the edit altered nothing, and it is
    // dereferenced next.
    ASSERT_TRUE(renamed && renamed->changed);
    auto refreshed = check_action_clipboard(*renamed->changed, packet);
    ASSERT_TRUE(refreshed) << refreshed.error().message;
    // The packet still says "Button". The new name comes from the project passed in, found through
    // the id 1004 in the wire record.
    EXPECT_EQ(refreshed->as_array()[0].find("element_name")->as_string(), "Go");
    EXPECT_EQ(json::integer_at(refreshed->as_array()[0], "source_scene"), 1);

    // A packet has to be an array. An entry whose wire record has an unknown action code is
    // refused as well, with its own message.
    EXPECT_EQ(check_action_clipboard(source, json::Object{}).error().message,
              "Invalid action clipboard");
    EXPECT_EQ(check_action_clipboard(source, parse(R"([{"wire": {"action": 9}}])")).error().message,
              "Unknown action in project");
}

} // namespace
} // namespace kesmo::project
