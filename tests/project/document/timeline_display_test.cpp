/*
 * Completes the display options of a timeline record in place and resets the zoom of the timelines
 * in a document. Completion works member by member: a valid value keeps its source text, a missing
 * or invalid one gets the default. Results are compared as compact JSON text, so the spelling of a
 * number counts and not just its value.
 */
#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/timeline_display.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

TEST(NewTimeline, CompletesDisplayOptionsAndKeepsValidOnes) {
    struct Row {
        const char* name;
        const char* stored;
        const char* completed;
    };
    // The expected texts are sorted by name because the compact form comes out in that order,
    // whatever the input order. A number needs the right form as well as an accepted value: grid
    // sizes 3 and 4.0 fall back to 1, and a zoom of 0 or 21474836.48 falls back to 50.0, while
    // 12.50 and 1e-2 are kept with their spelling. A loop_timeline of "yes" is kept, so its kind
    // is not checked.
    const Row rows[] = {
        {"empty record", "{}",
         R"({"grid_size":1,"loop_timeline":false,"next_preset_id":2000,"only_show_anim_element":false,"pixel_per_second":50.0,"show_effect_name":true,"show_grid":false,"show_snapping":true,"snap_to_grid":true,"snap_to_keyframes":true,"snap_to_playhead":true})"},
        {"valid values stay with their text",
         R"({"grid_size":10,"pixel_per_second":12.50,"show_grid":true,"show_snapping":false,"snap_to_grid":false,"snap_to_playhead":false,"snap_to_keyframes":false,"only_show_anim_element":true,"show_effect_name":false,"loop_timeline":"yes","next_preset_id":2042})",
         R"({"grid_size":10,"loop_timeline":"yes","next_preset_id":2042,"only_show_anim_element":true,"pixel_per_second":12.50,"show_effect_name":false,"show_grid":true,"show_snapping":false,"snap_to_grid":false,"snap_to_keyframes":false,"snap_to_playhead":false})"},
        {"invalid values take defaults",
         R"({"grid_size":3,"pixel_per_second":0,"show_grid":null,"show_snapping":1,"snap_to_grid":true,"snap_to_playhead":true,"snap_to_keyframes":true,"only_show_anim_element":false,"show_effect_name":true,"loop_timeline":true,"next_preset_id":2000})",
         R"({"grid_size":1,"loop_timeline":true,"next_preset_id":2000,"only_show_anim_element":false,"pixel_per_second":50.0,"show_effect_name":true,"show_grid":false,"show_snapping":true,"snap_to_grid":true,"snap_to_keyframes":true,"snap_to_playhead":true})"},
        {"range ends and forms of numbers", R"({"grid_size":4.0,"pixel_per_second":21474836.48})",
         R"({"grid_size":1,"loop_timeline":false,"next_preset_id":2000,"only_show_anim_element":false,"pixel_per_second":50.0,"show_effect_name":true,"show_grid":false,"show_snapping":true,"snap_to_grid":true,"snap_to_keyframes":true,"snap_to_playhead":true})"},
        {"lowest zoom", R"({"grid_size":30,"pixel_per_second":1e-2})",
         R"({"grid_size":30,"loop_timeline":false,"next_preset_id":2000,"only_show_anim_element":false,"pixel_per_second":1e-2,"show_effect_name":true,"show_grid":false,"show_snapping":true,"snap_to_grid":true,"snap_to_keyframes":true,"snap_to_playhead":true})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value timeline = parse(row.stored);
        new_timeline(timeline);
        EXPECT_EQ(json::write_compact(timeline), row.completed);
    }
}

TEST(NewTimeline, LeavesValuesThatAreNotObjectsAlone) {
    json::Value list = parse("[1,\"x\"]");
    new_timeline(list);
    EXPECT_EQ(json::write_compact(list), "[1,\"x\"]");
}

TEST(SetPixelPerSecond, ResetsEveryTimelineOfBothLayers) {
    // The two layers are scenes and acrossScenes; the same structure under other keeps its 7. A
    // missing zoom is added and one of the wrong kind is replaced, while the number 3 in a
    // timeline list and a null timelines member are passed over.
    json::Value document = parse(R"({"scenes":[{"timelines":{"timelines":[
        {"pixel_per_second":12},{"id":2},3]}},{"timelines":null}],
        "acrossScenes":[{"timelines":{"timelines":[{"pixel_per_second":"x"}]}}],
        "other":{"timelines":{"timelines":[{"pixel_per_second":7}]}}})");
    set_pixel_per_second(document);
    EXPECT_EQ(json::write_compact(document),
              R"({"acrossScenes":[{"timelines":{"timelines":[{"pixel_per_second":50.0}]}}],)"
              R"("other":{"timelines":{"timelines":[{"pixel_per_second":7}]}},)"
              R"("scenes":[{"timelines":{"timelines":[{"pixel_per_second":50.0},)"
              R"({"id":2,"pixel_per_second":50.0},3]}},{"timelines":null}]})");
}

} // namespace
} // namespace kesmo::project
