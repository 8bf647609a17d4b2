#include <gtest/gtest.h>

#include <kesmo/export/player/actions.hpp>

#include "player_support.hpp"

namespace kesmo::html_export {
namespace {

using testing::json_of;
using testing::outcome;

TEST(Actions, OperandsByActionCode) {
    struct Row {
        const char* name;
        const char* entry;
        const char* expected;
    };
    const Row rows[] = {
        {"a timeline played backwards", R"({"action": 2,
            "action_data": {"timeline_id": 4, "speed": -150}})",
         "[2,4,1.5,1]"},
        {"without a speed", R"({"action": 2, "action_data": {"timeline_id": 4}})", "[2,4,0.0,0]"},
        {"a speed that is no number", R"({"action": 1, "action_data": {"speed": "fast"}})",
         "[1,null,0.0,0]"},
        {"play from a label", R"({"action": 22,
            "action_data": {"element_id": [3], "time": "intro", "speed": 50}})",
         R"([22,[3],"intro",0.5,0])"},
        {"media keep the sign", R"({"action": 41, "action_data": {"element_id": 9,
                                                                 "speed": -50}})",
         "[41,9,-0.5]"},
        {"media play from", R"({"action": 42, "action_data": {"element_id": 9, "time": 1200,
                                                             "speed": 100}})",
         "[42,9,1200,1.0]"},
        {"volume", R"({"action": 46, "action_data": {"element_id": 9, "volume": 35}})",
         "[46,9,35]"},
        {"mute all", R"({"action": 48, "action_data": {"element_id": 9}})", "[48]"},
        {"a jump with the default transition", R"({"action": 100, "action_data": {
            "scene_id": -2, "trans_default": true, "trans_type": 2}})",
         "[100,-2]"},
        {"a push with its direction", R"({"action": 100, "action_data": {
            "scene_id": 3, "trans_default": false, "trans_type": 2, "trans_duration": 400,
            "trans_easing": 5, "trans_direction": 1}})",
         "[100,3,2,400,5,1]"},
        {"a fade has no direction", R"({"action": 100, "action_data": {
            "scene_id": 3, "trans_type": 1, "trans_duration": 400, "trans_easing": -1,
            "trans_direction": 1}})",
         "[100,3,1,400,-1]"},
        {"a link with the click tag", R"({"action": 101, "action_data": {
            "url": "https://a.example/?q=1#x", "new_window": true, "use_click_tag": true}})",
         R"([101,"https://a.example/?q=1#x",true,true])"},
        {"a click tag that is no boolean", R"({"action": 101, "action_data": {
            "url": "x", "new_window": false, "use_click_tag": "yes"}})",
         R"([101,"x",false])"},
        {"operands are copied unexamined", R"({"action": 102, "action_data": {
            "element_id": {"odd": 1}, "text": 5}})",
         R"([102,{"odd":1},5])"},
        {"missing data", R"({"action": 103})", "[103,null]"},
        {"data that is no object", R"({"action": 104, "action_data": 7})", "[104,null,null]"},
        {"code 0", R"({"action": 0})", "Unsupported action 0"},
        {"code 8", R"({"action": 8, "action_data": {}})", "Unsupported action 8"},
        {"a code that is no integer", R"({"action": "2"})", "Missing integer action"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(outcome(export_action(json_of(row.entry))), row.expected);
    }
}

TEST(Actions, HandlersGroupByEventInAscendingOrder) {
    struct Row {
        const char* name;
        const char* owner;
        const char* expected;
    };
    const Row rows[] = {
        {"three handlers", R"({"events": [
            {"event": 100, "action": 70, "action_data": {"element_id": 1}},
            {"event": 20, "action": 71, "action_data": {"element_id": 2}},
            {"event": 100, "action": 72, "action_data": {"element_id": 3}}]})",
         R"({"e":[[20,[71,2]],[100,[70,1],[72,3]]]})"},
        {"no events", R"({})", "{}"},
        {"no handler", R"({"events": []})", "{}"},
        {"events that are no list", R"({"events": {}})", "Expected an array"},
        {"an event that is no integer", R"({"events": [{"event": 1.5, "action": 48}]})",
         "Missing integer event"},
        {"a handler that fails", R"({"events": [{"event": 100, "action": 9}]})",
         "Unsupported action 9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json::Object record;
        auto added = export_events(json_of(row.owner), record);
        EXPECT_EQ(added ? json::write_compact(json::Value(std::move(record)))
                        : added.error().message,
                  row.expected);
    }
}

} // namespace
} // namespace kesmo::html_export
