/*
 * Checks how a new scene is derived from an existing one and which defaults a new timeline starts
 * with. A source scene is parsed from JSON and passed to new_scene_record with the new id, and the
 * result is compared as text with a complete expected record. The expected timeline is itself
 * built with init_timeline_display, so the scene test relies on the last test here to pin those
 * defaults.
 */
#include <gtest/gtest.h>

#include <kesmo/project/document/timeline_display.hpp>
#include <kesmo/project/model/scenes/new_scene_record.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

TEST(NewSceneRecord, KeepsStageSizeAndBackgroundAndEmptyAcrossSceneEntries) {
    // The source mixes what carries over with what does not: children, events, opacity, position
    // and the second timeline are dropped or reset. Layout 4 has empty values and no vLayoutId,
    // which shows up as a null size, background and vLayoutId in the result.
    const json::Value source = parse(R"({"id":3,"type":8,"name":"Intro","nextChildId":1200,
      "children":[{"id":5}],"events":[{"x":1}],
      "respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":20,"t":10,"w":800,"h":600,"unitX":1,
          "unitY":1,"unitW":0,"unitH":0,"coordinateType":2},"background":{"fillStyle":1},
          "opacity":0.5,"inherit":[14]}},
        {"hLayoutId":4,"values":{}}],
      "timelines":{"current_timeline":2,"timelines":[{"id":2,"respAnims":[
        {"hLayoutId":0,"vLayoutId":0,"animations":[
          {"element_id":[3],"keyframes":[{"type":14}],"preset_anims":[{}],"inherit":[14]},
          {"element_id":5,"keyframes":[{"type":14}]}],"scene_animation":{"keyframes":[]}},
        {"hLayoutId":4,"vLayoutId":0,"animations":[{"element_id":[3]},{"element_id":5}]}]},
        {"id":9,"respAnims":[{"animations":[{"element_id":[8]}]}]}]}})");

    // Animations whose element_id is an array, here [3], carry over with their four lists emptied,
    // or added as empty; those with the plain id 5 are dropped. There is one respAnims entry for
    // each layout of timeline 2, the source's current one.
    json::Value timeline = init_timeline_display(1, "Timeline");
    timeline.as_object().set("respAnims", parse(R"([
        {"hLayoutId":0,"vLayoutId":0,"animations":[
          {"element_id":[3],"inherit":[],"keyframes":[],"playback":[],"preset_anims":[]}]},
        {"hLayoutId":4,"vLayoutId":0,"animations":[
          {"element_id":[3],"inherit":[],"keyframes":[],"playback":[],"preset_anims":[]}]}])"));
    // Width, height and their units keep the source's values, while l, t, unitX, unitY and
    // coordinateType go back to 0. The name comes from the new id, so 7 gives Scene_7.
    json::Value expected = parse(R"({"id":7,"name":"Scene_7","type":8,"autoAdvance":true,
      "tsType":0,"tsEasing":0,"tsDirection":0,"tsDuration":500,"isSelected":true,
      "isVisible":true,"children":[],"nextChildId":1,"events":[],
      "respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":800,"h":600,"unitX":0,
          "unitY":0,"unitW":0,"unitH":0,"coordinateType":0},"background":{"fillStyle":1},
          "display":1,"opacity":1.0,"inherit":[]}},
        {"hLayoutId":4,"vLayoutId":null,"values":{"path":{"l":0,"t":0,"w":null,"h":null,
          "unitX":0,"unitY":0,"unitW":null,"unitH":null,"coordinateType":0},"background":null,
          "display":1,"opacity":1.0,"inherit":[]}}],
      "timelines":{"current_timeline":1}})");
    expected.as_object()["timelines"].as_object().set("timelines", json::Array{timeline});

    EXPECT_EQ(text_of(new_scene_record(source, 7)), text_of(expected));
}

TEST(NewSceneRecord, ASourceWithoutTimelinesGivesAnEmptyTimeline) {
    const json::Value scene = new_scene_record(parse(R"({"id":1,"type":8})"), 12);
    EXPECT_EQ(text_of(*scene.find("name")), R"("Scene_12")");
    EXPECT_EQ(text_of(*scene.find("respProps")), "[]");
    EXPECT_EQ(text_of(*scene.at_pointer("/timelines/timelines/0/respAnims")), "[]");
    EXPECT_EQ(text_of(*scene.at_pointer("/timelines/timelines/0/name")), R"("Timeline")");
}

TEST(InitTimelineDisplay, ANewTimelineRecordWithItsDisplayOptions) {
    EXPECT_EQ(text_of(init_timeline_display(4, "Main")),
              compact(R"({"auto_keyframe_time":0,"current_time":0,"duration":0,"events":[],
                "explicit_duration":0,"grid_size":1,"id":4,"loop_timeline":false,
                "map_label_to_ts":[],"name":"Main","next_preset_id":2000,
                "only_show_anim_element":false,"pixel_per_second":50.0,"respAnims":[],
                "show_effect_name":true,"show_grid":false,"show_snapping":true,
                "snap_to_grid":true,"snap_to_keyframes":true,"snap_to_playhead":true,
                "triggers":[]})"));
}

} // namespace
} // namespace kesmo::project
