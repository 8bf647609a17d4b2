#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/behaviours/catalogue.hpp>

namespace kesmo::project {
namespace {

namespace msg = catalogue_messages;

// Both catalogues as the tool and page documentation list them.
const std::map<std::string, std::int64_t> actions = {{"timeline_start", 1},
                                                     {"timeline_play", 2},
                                                     {"timeline_play_from", 3},
                                                     {"timeline_pause", 4},
                                                     {"timeline_pause_at", 5},
                                                     {"timeline_toggle_play_pause", 6},
                                                     {"timeline_seek", 7},
                                                     {"symbol_start", 20},
                                                     {"symbol_play", 21},
                                                     {"symbol_play_from", 22},
                                                     {"symbol_pause", 23},
                                                     {"symbol_pause_at", 24},
                                                     {"symbol_toggle_play_pause", 25},
                                                     {"symbol_seek", 26},
                                                     {"media_start", 40},
                                                     {"media_play", 41},
                                                     {"media_play_from", 42},
                                                     {"media_pause", 43},
                                                     {"media_pause_at", 44},
                                                     {"media_mute", 45},
                                                     {"media_volume", 46},
                                                     {"media_toggle_mute", 47},
                                                     {"media_mute_all", 48},
                                                     {"media_toggle_play_pause", 49},
                                                     {"media_seek", 50},
                                                     {"video_fullscreen", 51},
                                                     {"element_hide", 70},
                                                     {"element_show", 71},
                                                     {"element_toggle_hide_show", 72},
                                                     {"jump_to_scene", 100},
                                                     {"go_to_url", 101},
                                                     {"change_text", 102},
                                                     {"run_javascript", 103},
                                                     {"change_image", 104}};

const std::map<std::string, std::int64_t> events = {{"preloader_start", 1},
                                                    {"preloader_progress", 2},
                                                    {"preloader_complete", 3},
                                                    {"preloader_item_start", 4},
                                                    {"preloader_item_complete", 5},
                                                    {"doc_create", 20},
                                                    {"doc_ready", 21},
                                                    {"doc_destroy", 22},
                                                    {"script_error", 23},
                                                    {"scene_activate", 50},
                                                    {"scene_deactivate", 51},
                                                    {"scroll", 52},
                                                    {"key_down", 53},
                                                    {"key_up", 54},
                                                    {"orientation_change", 55},
                                                    {"resize", 56},
                                                    {"click", 100},
                                                    {"double_click", 101},
                                                    {"mouse_over", 102},
                                                    {"mouse_down", 103},
                                                    {"mouse_move", 104},
                                                    {"mouse_up", 105},
                                                    {"mouse_out", 106},
                                                    {"mouse_enter", 107},
                                                    {"mouse_leave", 108},
                                                    {"focus", 109},
                                                    {"swipe_left", 110},
                                                    {"swipe_right", 111},
                                                    {"swipe_up", 112},
                                                    {"swipe_down", 113},
                                                    {"timeline_update", 150},
                                                    {"timeline_play", 151},
                                                    {"timeline_pause", 152},
                                                    {"timeline_complete", 153},
                                                    {"timeline_speed_change", 154},
                                                    {"timeline_reverse", 155},
                                                    {"timeline_seek", 156}};

TEST(ActionCatalogue, EveryNameAndCodeRoundTrips) {
    ASSERT_EQ(actions.size(), 34u);
    for (const auto& [name, code] : actions) {
        EXPECT_EQ(action_code(name), code) << name;
        auto back = action_name(code);
        ASSERT_TRUE(back) << code;
        EXPECT_EQ(*back, name);
    }
}

TEST(ActionCatalogue, CodesBetweenGroupsAreUnknownInProject) {
    std::set<std::int64_t> known;
    for (const auto& [name, code] : actions)
        known.insert(code);
    for (std::int64_t code = -5; code <= 400; ++code) {
        if (known.contains(code))
            continue;
        auto name = action_name(code);
        ASSERT_FALSE(name) << code;
        EXPECT_EQ(name.error().message, msg::unknown_action_in_project);
    }
    // The ends of the gaps the catalogue leaves.
    for (std::int64_t code : {8, 19, 27, 39, 52, 69, 73, 99, 105, 1000})
        EXPECT_FALSE(action_name(code)) << code;
}

TEST(ActionCatalogue, NamesAreCaseSensitive) {
    for (std::string_view name : {"Timeline_play", "CLICK", "Go_to_url", "", "click"}) {
        auto code = action_code(name);
        ASSERT_FALSE(code) << name;
        EXPECT_EQ(code.error().message, msg::unknown_action);
    }
}

TEST(EventCatalogue, EveryNameAndCodeRoundTrips) {
    ASSERT_EQ(events.size(), 37u);
    for (const auto& [name, code] : events)
        EXPECT_EQ(event_name(code), std::optional<std::string_view>(name)) << code;
    for (std::int64_t code : {0, 6, 19, 24, 49, 57, 99, 114, 149, 157, 200})
        EXPECT_FALSE(event_name(code)) << code;
}

// Which events each owner kind accepts, by name, as the behaviour pages
// offer them.
const std::map<std::string, std::set<std::string>> accepted = {
    {"preloader",
     {"preloader_start", "preloader_progress", "preloader_complete", "preloader_item_start",
      "preloader_item_complete"}},
    {"document",
     {"doc_create", "doc_ready", "doc_destroy", "script_error", "scene_activate",
      "scene_deactivate", "key_down", "key_up", "orientation_change", "resize", "click",
      "double_click", "mouse_over", "mouse_down", "mouse_move", "mouse_up", "mouse_out",
      "mouse_enter", "mouse_leave"}},
    {"scene", {"scene_activate", "scene_deactivate",   "scroll",      "key_down",
               "key_up",         "orientation_change", "resize",      "click",
               "double_click",   "mouse_over",         "mouse_down",  "mouse_move",
               "mouse_up",       "mouse_out",          "mouse_enter", "mouse_leave",
               "focus",          "swipe_left",         "swipe_right", "swipe_up",
               "swipe_down"}},
    {"element",
     {"click", "double_click", "mouse_over", "mouse_down", "mouse_move", "mouse_up", "mouse_out",
      "mouse_enter", "mouse_leave", "focus", "swipe_left", "swipe_right", "swipe_up",
      "swipe_down"}},
    {"timeline",
     {"timeline_update", "timeline_play", "timeline_pause", "timeline_complete",
      "timeline_speed_change", "timeline_reverse", "timeline_seek"}},
};

TEST(EventCatalogue, AcceptanceMatrixCellByCell) {
    for (const auto& [kind, names] : accepted) {
        for (const auto& [name, code] : events) {
            bool expected = names.contains(name);
            EXPECT_EQ(event_accepted(kind, code), expected) << kind << " " << name;
            auto converted = event_code(kind, name);
            if (expected) {
                EXPECT_EQ(converted, code) << kind << " " << name;
            } else {
                ASSERT_FALSE(converted) << kind << " " << name;
                EXPECT_EQ(converted.error().message, msg::event_not_for_target);
            }
        }
        EXPECT_FALSE(event_accepted(kind, trigger_event_code));
    }
}

TEST(EventCatalogue, UnknownNamesAndKinds) {
    for (std::string_view name : {"Scroll", "Click", "tap", ""}) {
        auto code = event_code("scene", name);
        ASSERT_FALSE(code) << name;
        EXPECT_EQ(code.error().message, msg::unknown_event);
    }
    // Another kind of owner accepts nothing, not even a known event.
    EXPECT_FALSE(event_accepted("layer", 100));
    EXPECT_EQ(event_code("Scene", "click").error().message, msg::event_not_for_target);
}

TEST(ActionCatalogue, CodeSets) {
    std::vector<std::int64_t> time, label, speed, target;
    for (std::int64_t code = 0; code <= 110; ++code) {
        if (is_time_action(code))
            time.push_back(code);
        if (is_label_action(code))
            label.push_back(code);
        if (is_speed_action(code))
            speed.push_back(code);
        if (is_element_target_action(code))
            target.push_back(code);
    }
    EXPECT_EQ(time, (std::vector<std::int64_t>{3, 5, 7, 22, 24, 26, 42, 44, 50}));
    EXPECT_EQ(label, (std::vector<std::int64_t>{3, 5, 7, 22, 24, 26}));
    EXPECT_EQ(speed, (std::vector<std::int64_t>{1, 2, 3, 20, 21, 22, 40, 41, 42}));
    EXPECT_EQ(target, (std::vector<std::int64_t>{20, 21, 22, 23, 24, 25, 26, 40, 41, 42,  43, 44,
                                                 45, 46, 47, 49, 50, 51, 70, 71, 72, 102, 104}));
}

} // namespace
} // namespace kesmo::project
