/*
 * Checks the conversion of actions between the API form, with names such as timeline_play, and the
 * stored form, with numeric codes and action_data. A table drives action_from_api through accepted
 * and refused requests, a second one drives action_to_api, and a round trip joins the two. The
 * later tests cover what happens to records already stored: listener_action merges a changed
 * record into an old one, and the label rename functions rewrite label names in place. The fixture
 * reloads the manifest for each test, so edits to the document do not reach the next one.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/action_records.hpp>
#include <kesmo/project/behaviours/catalogue.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>

#include "../project_test_support.hpp"
#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;
namespace msg = action_messages;

struct Actions : ::testing::Test {
    json::Value manifest = parse(testing::read_fixture("behaviours/behaviours.kesmo"));
    // Points into manifest, which must therefore be declared before it.
    json::Value& document = *manifest.find("document");
    // Takes an index into the scenes array, not a scene id. A negative index gives null, which
    // stands for an action that runs outside any scene.
    const json::Value* scene(int index) {
        return index < 0 ? nullptr : &document.find("scenes")->as_array()[index];
    }
};

// One conversion: the API record, where it runs, and what it gives: the
// stored `action_data` or the refusal.
struct Row {
    // The rows use raw string literals, so an escape such as \t in a URL reaches the JSON parser
    // untouched and becomes a real tab only there.
    std::string_view api;
    // Compared as exact text. For an accepted record the members must be written in alphabetical
    // order, as text_of prints them, and defaults that were filled in must be listed too.
    std::string expected;
    // The scene decides how an element id is read. Element 5 exists across scenes: with layer
    // "across" it is stored as [5], without a layer it is an unknown element in scene 0, and with
    // no scene at all the missing layer is itself the error.
    int scene = 0; // index in `scenes`; -1 for none
    // The role matters for symbol levels. "topmost" is stored as -1, the current level, in a
    // project, but as -3 in a symbol document. "parent" is refused in a project and stored as -2
    // in a symbol document.
    DocumentRole role = DocumentRole::Project;
};

// Folds success and refusal into one string so that a row needs a single expected value. Only
// action_data is shown on success. The event, event_value and action code around it are checked in
// RecordShapeForListenersAndTriggers.
std::string outcome(const Result<json::Value>& record) {
    if (!record)
        return record.error().message;
    return text_of(*record->find("action_data"));
}

// Wrongly typed values are not all treated alike. A speed of 5.0 is no integer and falls back to
// 100, while 5.0 as a time or an id is refused with "Expected integer". Parameters the action does
// not take are refused, not ignored. In URLs the scheme check sees through letter case, blanks and
// tabs, so "da\tta:" counts as data:. Outer blanks are trimmed before storing, but the one inside
// "a b" stays.
TEST_F(Actions, FromApiTable) {
    // Several rows sit on both sides of a limit. Speeds reach 1000000000 in size, may be negative
    // for timelines but not for media, and are never 0. Times end at 999999999, one below the
    // speed limit. A transition of type 0 allows neither a duration of 500 nor an easing, type 1
    // allows no direction, and type 2 allows both. Type 1 with only a duration of 300 is stored
    // with direction -1 and easing 0, while a jump without a transition gets -1 for both and
    // trans_default true.
    const Row rows[] = {
        {R"({"action": "timeline_play"})", R"({"speed":100,"timeline_id":-1})"},
        {R"({"action": "timeline_play", "action_params": {"speed_percent": -50}})",
         R"({"speed":-50,"timeline_id":-1})"},
        {R"({"action": "media_play", "action_params": {"element_id": 1002, "speed_percent": -50}})",
         std::string(msg::invalid_speed)},
        {R"({"action": "timeline_play", "action_params": {"speed_percent": 0}})",
         std::string(msg::invalid_speed)},
        {R"({"action": "symbol_play", "action_params": {"symbol": "current", "speed_percent": 0}})",
         std::string(msg::invalid_speed)},
        {R"({"action": "timeline_play", "action_params": {"speed_percent": 1000000000}})",
         R"({"speed":1000000000,"timeline_id":-1})"},
        {R"({"action": "timeline_play", "action_params": {"speed_percent": -1000000001}})",
         std::string(msg::invalid_speed)},
        {R"({"action": "media_play", "action_params": {"element_id": 1002, "speed_percent": 5.0}})",
         R"({"element_id":1002,"speed":100})"},
        {R"({"action": "media_mute_all", "action_params": {"element_id": 1002}})",
         "Action media_mute_all does not take element_id"},
        {R"({"action": "media_play_from", "action_params": {"element_id": 1002, "target_label": "x"}})",
         "Action media_play_from does not take target_label"},
        {R"({"action": "media_mute_all"})", "{}"},
        {R"({"action": "Timeline_play"})", "Unknown action"},
        {R"({"action": 2})", "Expected string action"},
        {R"({"action": "timeline_play", "action_params": null})",
         std::string(msg::expected_parameters)},
        // Symbol levels: above the current one only in a symbol document.
        {R"({"action": "symbol_play", "action_params": {"symbol": "parent"}})",
         std::string(msg::invalid_symbol_target)},
        {R"({"action": "symbol_play", "action_params": {"symbol": "parent"}})",
         R"({"element_id":-2,"speed":100})", 0, DocumentRole::Symbol},
        {R"({"action": "symbol_play", "action_params": {"symbol": "topmost"}})",
         R"({"element_id":-1,"speed":100})"},
        {R"({"action": "symbol_play", "action_params": {"symbol": "topmost"}})",
         R"({"element_id":-3,"speed":100})", 0, DocumentRole::Symbol},
        {R"({"action": "symbol_play", "action_params": {"symbol": "current", "layer": "main"}})",
         std::string(msg::invalid_symbol_target)},
        {R"({"action": "symbol_play", "action_params": {"symbol": "up"}})",
         std::string(msg::invalid_symbol_target)},
        {R"({"action": "symbol_play", "action_params": {"element_id": 1007}})",
         R"({"element_id":1007,"speed":100})"},
        {R"({"action": "symbol_play", "action_params": {"element_id": 1006}})",
         std::string(msg::wrong_element_type)},
        // Layers.
        {R"({"action": "element_hide", "action_params": {"element_id": 5, "layer": "across"}})",
         R"({"element_id":[5]})", -1},
        {R"({"action": "element_hide", "action_params": {"element_id": 5}})",
         std::string(msg::invalid_layer), -1},
        {R"({"action": "element_hide", "action_params": {"element_id": 5}})",
         std::string(msg::unknown_element)},
        {R"({"action": "element_hide", "action_params": {"element_id": 1001, "layer": "side"}})",
         std::string(msg::invalid_layer)},
        {R"({"action": "element_hide", "action_params": {"element_id": -20}})",
         std::string(msg::unknown_element)},
        {R"({"action": "element_hide", "action_params": {"element_id": "1001"}})",
         "Expected integer element_id"},
        {R"({"action": "element_hide"})", "Expected integer element_id"},
        // Element types.
        {R"({"action": "change_text", "action_params": {"element_id": 1001, "text": "x"}})",
         std::string(msg::wrong_element_type)},
        {R"({"action": "change_text", "action_params": {"element_id": 1006, "text": ""}})",
         R"({"element_id":1006,"text":""})"},
        {R"({"action": "change_text", "action_params": {"element_id": 1006}})",
         "Expected string text"},
        {R"({"action": "video_fullscreen", "action_params": {"element_id": 1002}})",
         std::string(msg::wrong_element_type)},
        {R"({"action": "video_fullscreen", "action_params": {"element_id": 1003}})",
         R"({"element_id":1003})"},
        {R"({"action": "media_volume", "action_params": {"element_id": 1003, "volume_percent": 101}})",
         std::string(msg::volume_out_of_range)},
        {R"({"action": "media_volume", "action_params": {"element_id": 1003}})",
         R"({"element_id":1003,"volume":100})"},
        // URLs.
        {R"({"action": "go_to_url", "action_params": {"url": " JavaScript :alert(1) "}})",
         std::string(msg::forbidden_scheme)},
        {R"({"action": "go_to_url", "action_params": {"url": "da\tta:text/html,x"}})",
         std::string(msg::forbidden_scheme)},
        {R"({"action": "go_to_url", "action_params": {"url": "   "}})",
         std::string(msg::enter_url)},
        {R"({"action": "go_to_url", "action_params": {"url": 5}})", "Expected string url"},
        {R"({"action": "go_to_url", "action_params": {"url": " https://example.org/a b "}})",
         R"({"new_window":true,"url":"https://example.org/a b"})"},
        {R"({"action": "go_to_url", "action_params": {"url": "page.html", "new_window": false, "use_click_tag": true}})",
         R"({"new_window":false,"url":"page.html","use_click_tag":true})"},
        {R"({"action": "go_to_url", "action_params": {"url": "page.html", "use_click_tag": false}})",
         R"({"new_window":true,"url":"page.html"})"},
        {R"({"action": "go_to_url", "action_params": {"url": "a", "text": "b"}})",
         "Action go_to_url does not take text"},
        // Scenes and transitions.
        {R"({"action": "jump_to_scene", "action_params": {"special_scene": "next"}})",
         R"({"scene_id":-2,"trans_default":true,"trans_direction":-1,"trans_duration":0,"trans_easing":-1,"trans_type":0})"},
        {R"({"action": "jump_to_scene", "action_params": {"scene_id": 2, "special_scene": "next"}})",
         std::string(msg::scene_or_special)},
        {R"({"action": "jump_to_scene"})", std::string(msg::scene_or_special)},
        {R"({"action": "jump_to_scene", "action_params": {"scene_id": 9}})",
         std::string(msg::unknown_object)},
        {R"({"action": "jump_to_scene", "action_params": {"special_scene": "Next"}})",
         std::string(msg::unknown_special_scene)},
        {R"({"action": "jump_to_scene", "action_params": {"scene_id": 2, "transition": {"type": 0, "duration_ms": 500}}})",
         std::string(msg::invalid_transition)},
        {R"({"action": "jump_to_scene", "action_params": {"scene_id": 2, "transition": {"type": 1, "direction": 2}}})",
         std::string(msg::invalid_transition)},
        {R"({"action": "jump_to_scene", "action_params": {"scene_id": 2, "transition": {"type": 3}}})",
         std::string(msg::invalid_transition)},
        {R"({"action": "jump_to_scene", "action_params": {"scene_id": 2, "transition": {"type": 0, "easing_type": "linear"}}})",
         std::string(msg::invalid_transition)},
        {R"({"action": "jump_to_scene", "action_params": {"scene_id": 2, "transition": {"type": 2, "duration_ms": 1000000001}}})",
         std::string(msg::invalid_transition)},
        {R"({"action": "jump_to_scene", "action_params": {"scene_id": 2, "transition": {"type": 1, "easing_type": "wobble"}}})",
         "Unknown easing"},
        {R"({"action": "jump_to_scene", "action_params": {"scene_id": 2, "transition": {}, "use_default_transition": true}})",
         std::string(msg::transition_conflict)},
        {R"({"action": "jump_to_scene", "action_params": {"scene_id": 2, "transition": {"type": 2, "direction": 3, "duration_ms": 1000, "easing_type": "out_quad"}}})",
         R"({"scene_id":2,"trans_default":false,"trans_direction":3,"trans_duration":1000,"trans_easing":2,"trans_type":2})"},
        {R"({"action": "jump_to_scene", "action_params": {"scene_id": 2, "transition": {"type": 1, "duration_ms": 300}}})",
         R"({"scene_id":2,"trans_default":false,"trans_direction":-1,"trans_duration":300,"trans_easing":0,"trans_type":1})"},
        // Times and labels.
        {R"({"action": "timeline_seek", "action_params": {"target_time_ms": 999999999}})",
         R"({"time":999999999,"timeline_id":-1})"},
        {R"({"action": "timeline_seek", "action_params": {"target_time_ms": 1000000000}})",
         std::string(msg::time_out_of_range)},
        {R"({"action": "timeline_seek", "action_params": {"target_time_ms": -1}})",
         std::string(msg::time_out_of_range)},
        {R"({"action": "timeline_seek", "action_params": {"target_time_ms": 5.0}})",
         "Expected integer target_time_ms"},
        {R"({"action": "timeline_seek", "action_params": {"target_label": "start", "target_time_ms": 0}})",
         std::string(msg::label_or_time)},
        {R"({"action": "timeline_seek", "action_params": {"target_label": "anywhere", "timeline_id": 4}})",
         R"({"time":"anywhere","timeline_id":4})"},
        {R"({"action": "timeline_seek", "action_params": {"timeline_id": 4}})",
         std::string(msg::main_timeline_only), -1},
        {R"({"action": "timeline_seek", "action_params": {"timeline_id": -20}})",
         std::string(msg::unknown_object)},
        {R"({"action": "timeline_seek", "action_params": {"timeline_id": 4.0}})",
         "Expected integer timeline_id"},
        // Functions and images.
        {R"({"action": "run_javascript", "action_params": {"script_id": 5.0}})",
         "Expected integer script_id"},
        {R"({"action": "run_javascript", "action_params": {"script_id": 3}})",
         std::string(msg::unknown_object)},
        {R"({"action": "run_javascript", "action_params": {"script_id": 2}})",
         R"({"function_id":2})"},
        {R"({"action": "change_image", "action_params": {"element_id": 1001, "resource_id": 1}})",
         R"({"element_id":1001,"resourceId":1})"},
        {R"({"action": "change_image", "action_params": {"element_id": 1001, "resource_id": 2}})",
         std::string(msg::unknown_image)},
        {R"({"action": "change_image", "action_params": {"element_id": 1001, "resource_id": 3}})",
         std::string(msg::unknown_image)},
    };
    for (const Row& row : rows) {
        // A full copy taken before the call, to compare with the document afterwards.
        json::Value before = document;
        // Event code 100 and no time make this a listener record in each row. Only the request,
        // the scene and the role vary.
        auto record = action_from_api(document, scene(row.scene), parse(row.api), 100, std::nullopt,
                                      row.role);
        // The request is printed on failure, since the rows have no names of their own.
        EXPECT_EQ(outcome(record), row.expected) << row.api;
        // Holds for refused requests as well: a conversion reads the document to check ids and
        // types but leaves it unchanged.
        EXPECT_EQ(text_of(document), text_of(before));
    }
}

TEST_F(Actions, RecordShapeForListenersAndTriggers) {
    // For a listener event_value is still present, as an empty object. The timeline defaults to -1
    // because the request names none.
    auto listener = action_from_api(document, scene(0), parse(R"({"action": "timeline_pause"})"),
                                    100, std::nullopt, DocumentRole::Project);
    ASSERT_TRUE(listener);
    EXPECT_EQ(text_of(*listener),
              R"({"action":4,"action_data":{"timeline_id":-1},"event":100,"event_value":{}})");
    // The same request with the trigger code and a time of 750 differs only in the event and in
    // event_value, which now holds action_time.
    auto trigger = action_from_api(document, scene(0), parse(R"({"action": "timeline_pause"})"),
                                   trigger_event_code, 750, DocumentRole::Project);
    ASSERT_TRUE(trigger);
    EXPECT_EQ(text_of(*trigger->find("event_value")), R"({"action_time":750})");
    // Written as a number on purpose: comparing with trigger_event_code would pass whatever its
    // value, while saved projects depend on 200.
    EXPECT_EQ(json::integer_at(*trigger, "event"), 200);
}

// Stored record to API form, and for the ones the API can express, back.
TEST(ActionToApi, StoredRecordsListLeniently) {
    struct Case {
        std::string_view stored;
        std::string_view api;
    };
    const Case cases[] = {
        {R"({"action": 100, "action_data": {}})",
         R"({"action":"jump_to_scene","action_params":{"special_scene":"next","use_default_transition":true}})"},
        {R"({"action": 100, "action_data": {"scene_id": 2, "trans_default": false, "trans_type": 0, "trans_duration": 0, "trans_direction": -1, "trans_easing": -1}})",
         R"({"action":"jump_to_scene","action_params":{"scene_id":2,"transition":{"duration_ms":0,"type":0},"use_default_transition":false}})"},
        {R"({"action": 100, "action_data": {"scene_id": -5, "trans_default": false, "trans_type": 2, "trans_duration": 10, "trans_direction": 1, "trans_easing": 2}})",
         R"({"action":"jump_to_scene","action_params":{"special_scene":"first","transition":{"direction":1,"duration_ms":10,"easing_type":"out_quad","type":2},"use_default_transition":false}})"},
        {R"({"action": 2, "action_data": {"timeline_id": 0}})",
         R"({"action":"timeline_play","action_params":{"speed_percent":100}})"},
        {R"({"action": 2, "action_data": {"timeline_id": -1, "speed": -30}})",
         R"({"action":"timeline_play","action_params":{"speed_percent":-30}})"},
        {R"({"action": 3, "action_data": {"timeline_id": -20, "time": "go"}})",
         R"({"action":"timeline_play_from","action_params":{"speed_percent":100,"target_label":"go","timeline_id":-20}})"},
        {R"({"action": 7, "action_data": {"timeline_id": 4, "time": 1.5}})",
         R"({"action":"timeline_seek","action_params":{"target_time_ms":0,"timeline_id":4}})"},
        {R"({"action": 21, "action_data": {"element_id": -3}})",
         R"({"action":"symbol_play","action_params":{"speed_percent":100,"symbol":"topmost"}})"},
        {R"({"action": 23, "action_data": {"element_id": -7}})",
         R"({"action":"symbol_pause","action_params":{"symbol":"current"}})"},
        {R"({"action": 71, "action_data": {"element_id": -20}})",
         R"({"action":"element_show","action_params":{"element_id":-20,"layer":"main"}})"},
        {R"({"action": 71, "action_data": {"element_id": [5]}})",
         R"({"action":"element_show","action_params":{"element_id":5,"layer":"across"}})"},
        {R"({"action": 71, "action_data": {"element_id": []}})",
         R"({"action":"element_show","action_params":{"element_id":[],"layer":"across"}})"},
        {R"({"action": 71, "action_data": {"element_id": null}})",
         R"({"action":"element_show","action_params":{}})"},
        {R"({"action": 46, "action_data": {"element_id": 1003}})",
         R"({"action":"media_volume","action_params":{"element_id":1003,"layer":"main","volume_percent":100}})"},
        {R"({"action": 101, "action_data": {"url": "x", "use_click_tag": "yes"}})",
         R"({"action":"go_to_url","action_params":{"new_window":true,"url":"x"}})"},
        {R"({"action": 103, "action_data": 7})",
         R"({"action":"run_javascript","action_params":{"script_id":null}})"},
        {R"({"action": 104, "action_data": {"element_id": 1001, "resourceId": 1}})",
         R"({"action":"change_image","action_params":{"element_id":1001,"layer":"main","resource_id":1}})"},
    };
    for (const Case& c : cases) {
        auto api = action_to_api(parse(c.stored));
        // Stops the whole test at the first record that fails, because the next line dereferences
        // the result.
        ASSERT_TRUE(api) << c.stored;
        EXPECT_EQ(text_of(*api), c.api) << c.stored;
    }
    // Leniency ends at the action code. An unknown number, a number written as a string and a
    // missing code are all refused with the same message, since no API name can be given.
    for (std::string_view stored : {R"({"action": 52})", R"({"action": "2"})", R"({})"}) {
        auto api = action_to_api(parse(stored));
        ASSERT_FALSE(api) << stored;
        EXPECT_EQ(api.error().message, catalogue_messages::unknown_action_in_project);
    }
}

TEST_F(Actions, StoredRecordsGoBackUnchanged) {
    // What the API produced, sent back, stores the same record.
    for (
        std::string_view stored :
        {R"({"event":100,"action":4,"event_value":{},"action_data":{"timeline_id":4}})",
         R"({"event":100,"action":71,"event_value":{},"action_data":{"element_id":[5]}})",
         R"({"event":100,"action":100,"event_value":{},"action_data":{"scene_id":2,"trans_default":false,"trans_direction":3,"trans_duration":1000,"trans_easing":2,"trans_type":2}})",
         R"({"event":100,"action":22,"event_value":{},"action_data":{"element_id":1007,"speed":-20,"time":"start"}})"}) {
        // The records already hold the members that a conversion would fill in. A timeline_play
        // record without a speed, for example, would come back with speed 100 and no longer be
        // equal.
        json::Value record = parse(stored);
        // The forms in between differ from the stored ones: [5] turns into element_id 5 with layer
        // "across", and easing 2 turns into "out_quad". The way back has to undo both.
        auto api = action_to_api(record);
        ASSERT_TRUE(api);
        auto back =
            action_from_api(document, scene(0), *api, 100, std::nullopt, DocumentRole::Project);
        ASSERT_TRUE(back) << back.error().message;
        // Compares values, not text, so the literals above need not follow the member order that
        // text_of prints.
        EXPECT_EQ(*back, record) << text_of(*api);
    }
    // A lost timeline lists as -20 and is refused when sent back.
    auto lost = action_to_api(parse(R"({"action": 4, "action_data": {"timeline_id": -20}})"));
    ASSERT_TRUE(lost);
    EXPECT_EQ(text_of(*lost), R"({"action":"timeline_pause","action_params":{"timeline_id":-20}})");
    auto refused =
        action_from_api(document, scene(0), *lost, 100, std::nullopt, DocumentRole::Project);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, msg::unknown_object);
}

TEST(ListenerAction, MergingKeepsUnknownMembersAndDropsAStaleClickTag) {
    // "extra" is an unknown member of the record and "target" one of action_data. They are merged
    // at different levels, so each needs its own check.
    json::Value stored = parse(R"({"event": 100, "action": 101, "event_value": {}, "extra": 1,
        "action_data": {"url": "a", "new_window": true, "use_click_tag": true, "target": "_top"}})");
    // Has no use_click_tag, which is how a switched off click tag is stored: action_from_api
    // writes the member only when it is true.
    json::Value changed = parse(R"({"event": 101, "action": 101, "event_value": {},
        "action_data": {"url": "b", "new_window": false}})");
    // Both records have action 101, so their data is merged. The url, new_window and event come
    // from the changed record, "target" and "extra" from the stored one. A plain merge would also
    // bring back use_click_tag as true and make it impossible to switch off.
    EXPECT_EQ(text_of(listener_action(stored, changed)),
              R"({"action":101,"action_data":{"new_window":false,"target":"_top","url":"b"},)"
              R"("event":101,"event_value":{},"extra":1})");
    // Another action replaces the data whole.
    json::Value other = parse(R"({"event": 100, "action": 4, "event_value": {},
        "action_data": {"timeline_id": -1}})");
    // The code goes from 101 to 4, so "target" and the url disappear with the old data. "extra"
    // stays because it belongs to the record and not to the action.
    EXPECT_EQ(
        text_of(listener_action(stored, other)),
        R"({"action":4,"action_data":{"timeline_id":-1},"event":100,"event_value":{},"extra":1})");
}

// A stored time action of every kind that names "start".
json::Value label_actions() {
    // The order counts, since the expected marks below are read by position. The first two use the
    // main timeline, once by leaving out timeline_id and once with -1. Then come timeline 4,
    // element -1, element 1007 and element -1 under another action code. The last two must stay as
    // they are: one names "stop", and the other is a timeline_play, which takes no label even
    // though it has a time member.
    return parse(R"([
      {"action": 3, "action_data": {"time": "start"}},
      {"action": 5, "action_data": {"timeline_id": -1, "time": "start"}},
      {"action": 7, "action_data": {"timeline_id": 4, "time": "start"}},
      {"action": 26, "action_data": {"element_id": -1, "time": "start"}},
      {"action": 26, "action_data": {"element_id": 1007, "time": "start"}},
      {"action": 44, "action_data": {"element_id": -1, "time": "start"}},
      {"action": 7, "action_data": {"timeline_id": -1, "time": "stop"}},
      {"action": 2, "action_data": {"timeline_id": -1, "time": "start"}}
    ])");
}

// Which of label_actions() were renamed.
std::string renamed(const json::Value& actions) {
    // One character for each action, in order: x where the time is now "begin", a dot otherwise.
    // Each action needs a string time, which label_actions guarantees.
    std::string marks;
    for (const json::Value& action : actions.as_array())
        marks += action.at_pointer("/action_data/time")->as_string() == "begin" ? 'x' : '.';
    return marks;
}

TEST(LabelRename, ScopesDecideWhichActionsFollow) {
    using Level = LabelRenameScope::Level;
    // The scope lists where the actions sit, the id of the timeline with the label, whether that
    // is the scene's first timeline, and whether another scene's first timeline has a label of the
    // same name.
    struct Case {
        LabelRenameScope scope;
        std::string_view marks;
    };
    // In "xx.x.x.." the two main timeline actions and the two with element -1 follow, while
    // timeline 4, element 1007, "stop" and action 2 do not. When the name is also used elsewhere,
    // only the first two follow, and only in the label's own scene. For timeline 4 only the action
    // that names it follows, again just in that scene. In other scenes timeline -1 is a different
    // timeline, so there only the element -1 actions can follow.
    const Case cases[] = {
        // Main timeline of the label's scene.
        {{Level::LabelScene, 1, true, false}, "xx.x.x.."},
        {{Level::LabelScene, 1, true, true}, "xx......"},
        // Another timeline of that scene.
        {{Level::LabelScene, 4, false, false}, "..x....."},
        {{Level::Document, 1, true, false}, "xx.x.x.."},
        {{Level::Document, 1, true, true}, "........"},
        {{Level::Document, 4, false, false}, "........"},
        {{Level::OtherScene, 1, true, false}, "...x.x.."},
        {{Level::OtherScene, 1, true, true}, "........"},
    };
    for (const Case& c : cases) {
        // Built anew for each case because the rename works in place. Otherwise labels renamed by
        // one case would count as marks in the next.
        json::Value actions = label_actions();
        rename_label_in_actions(actions, "start", "begin", c.scope);
        // The level is printed as a number, together with the timeline id, to tell which case
        // failed.
        EXPECT_EQ(renamed(actions), c.marks)
            << static_cast<int>(c.scope.level) << " " << c.scope.timeline_id;
    }
}

TEST_F(Actions, LabelRenameThroughTheDocument) {
    // Looks the array up at each call instead of keeping a reference across the edits to the
    // document.
    auto scenes = [&]() -> json::Array& { return document.find("scenes")->as_array(); };
    // The same eight actions go to four owners, so differences in the marks come from where the
    // actions sit and not from what they hold.
    scenes()[0].as_object().set("events", label_actions());
    scenes()[1].as_object().set("events", label_actions());
    document.as_object().set("events", label_actions());
    document.find("acrossScenes")->as_array()[0].as_object().set("events", label_actions());

    // Takes the scene id and then the timeline id, both 1 here. The scopes are not passed in: the
    // function works out one for each owner from the document.
    rename_label_in_document(document, 1, 1, "start", "begin");
    // The label's scene, the document and the across layer give the same marks. The other scene
    // keeps its two main timeline actions, since -1 means its own timeline there.
    EXPECT_EQ(renamed(*scenes()[0].find("events")), "xx.x.x..");
    EXPECT_EQ(renamed(*scenes()[1].find("events")), "...x.x..");
    EXPECT_EQ(renamed(*document.find("events")), "xx.x.x..");
    EXPECT_EQ(renamed(*document.at_pointer("/acrossScenes/0/events")), "xx.x.x..");

    // Once another scene's first timeline has a label of that name, only the
    // label scene's own timeline actions follow.
    for (json::Value* owner : {&scenes()[0], &scenes()[1], &document})
        owner->as_object().set("events", label_actions());
    // Gives the second scene's first timeline a "start" of its own at 5. The rename itself is not
    // told about it and has to find it in the document.
    document.at_pointer("/scenes/1/timelines/timelines/0")
        ->as_object()
        .set("map_label_to_ts", parse(R"([{"label_name": "start", "label_value": 5}])"));
    // The same call as before, so the different marks are due to the added label alone.
    rename_label_in_document(document, 1, 1, "start", "begin");
    // The element -1 actions are left alone even in the label's own scene, because "start" still
    // exists in the other one. Only the two actions on the scene's own main timeline are sure to
    // mean the renamed label.
    EXPECT_EQ(renamed(*scenes()[0].find("events")), "xx......");
    EXPECT_EQ(renamed(*scenes()[1].find("events")), "........");
    EXPECT_EQ(renamed(*document.find("events")), "........");
}

} // namespace
} // namespace kesmo::project
