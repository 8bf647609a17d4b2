/*
 * Checks how shipped and custom effects merge into one list, how an entry is found by label or
 * custom id, and which records tools and the effect dialog get from it. The later tests take a
 * stored animation entry and list or save parts of it as a new custom effect. Inputs are JSON text
 * turned into values by parse, and larger results are compared as text through text_of and
 * compact. Tables of rows run many cases through one call, with SCOPED_TRACE naming the row that
 * failed.
 */
#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/effects/effect_listings.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// A custom effect's id is its `profile_id` when that is a string, as in @profile/fade; otherwise
// it is the index of its group and its own index there, as in @profile/1/2 for C. The nameless
// entry before C is dropped but still counts in the numbering. The numeric `profile_id` 7 is not
// used, and the group whose category is 5 lists nothing. Reordering groups or effects changes the
// ids that two tests expect.
const char* custom_entries = R"([
    {"category":"Entrance","effects":[{"name":"Mine","anims":[]}]},
    {"category":"Entrance","effects":[{"name":"A"},{"bitmap":"no name"},{"name":"C"}]},
    {"category":"Mine","effects":[{"name":"Dup","profile_id":"p"},{"name":"Dup"},
                                  {"name":"Fresh","profile_id":7}]},
    {"category":"Entrance","effects":[{"name":"Fade","profile_id":"fade"}]},
    {"category":5,"effects":[{"name":"Lost"}]}])";

TEST(EffectList, CustomEffectsFollowTheShippedOnesOfTheirCategory) {
    const json::Value custom = parse(custom_entries);
    const auto list = build_effect_list(custom.as_array());
    std::vector<std::string> custom_rows;
    // Starts one past the end, so a list without custom entries fails the check for 14.
    std::size_t first_custom = list.size();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_custom())
            continue;
        first_custom = std::min(first_custom, i);
        custom_rows.push_back(list[i].label + " " + *list[i].custom_id);
    }
    // Index 13 is the last shipped Entrance effect. The four custom ones, gathered from three
    // separate groups, take 14 to 17, so the next shipped category starts at 14 + 4 = 18.
    EXPECT_EQ(first_custom, 14u);
    EXPECT_EQ(list[13].label, "Entrance/Pop");
    EXPECT_EQ(custom_rows, (std::vector<std::string>{
                               "Entrance/Mine @profile/0/0",
                               "Entrance/A @profile/1/0",
                               "Entrance/C @profile/1/2",
                               "Entrance/Fade @profile/fade",
                               "Mine/Dup @profile/p",
                               "Mine/Dup @profile/2/1",
                               "Mine/Fresh @profile/2/2",
                           }));
    // The JSON holds nine custom effects; the nameless one and Lost drop out, which leaves 7.
    EXPECT_EQ(list.size(), 99u + 7u);
    EXPECT_EQ(list[14 + 4].label, "Emphasis/Pulse");
    EXPECT_EQ(list.back().label, "Mine/Fresh");
}

TEST(EffectList, ALibraryOfManyCategoriesListsInOrder) {
    // bench_effects times this list; here its order and size.
    json::Array custom;
    // Input order must survive: sorted as text, C9999 would come after C39999 and the check of the
    // last entry would fail.
    for (int i = 0; i < 40000; ++i)
        custom.push_back(json::Object{{"category", "C" + std::to_string(i)},
                                      {"effects", json::Array{json::Object{{"name", "E"}}}}});
    const auto list = build_effect_list(custom);
    ASSERT_EQ(list.size(), 99u + 40000u);
    EXPECT_EQ(list[99].label, "C0/E");
    EXPECT_EQ(list.back().label, "C39999/E");
}

TEST(EffectList, FindsEffectsByLabelOrCustomId) {
    const json::Value custom = parse(custom_entries);
    const auto list = build_effect_list(custom.as_array());
    struct Row {
        const char* id;
        EffectIds ids;
        const char* found; // label and custom id, or the message
    };
    // A shipped effect wins a label it shares with a custom one, even under Editor, so the custom
    // Fade is reached only by @profile/fade. A label that only custom effects carry works while it
    // is unique; Mine/Dup fits two and is refused instead of giving the first. Custom ids are
    // unknown under Labels, and letter case counts.
    const Row rows[] = {
        {"Entrance/Fade", EffectIds::Labels, "Entrance/Fade shipped"},
        {"Entrance/Fade", EffectIds::Editor, "Entrance/Fade shipped"},
        {"@profile/fade", EffectIds::Editor, "Entrance/Fade @profile/fade"},
        {"Entrance/C", EffectIds::Labels, "Entrance/C @profile/1/2"},
        {"Mine/Dup", EffectIds::Labels, "Several custom effects share this effect ID"},
        {"Mine/Dup", EffectIds::Editor, "Several custom effects share this effect ID"},
        {"@profile/p", EffectIds::Editor, "Mine/Dup @profile/p"},
        {"@profile/2/1", EffectIds::Editor, "Mine/Dup @profile/2/1"},
        {"@profile/p", EffectIds::Labels, "Unknown preset effect"},
        {"Entrance/fade", EffectIds::Labels, "Unknown preset effect"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        auto found = find_preset_effect(list, row.id, row.ids);
        // An entry without a custom id prints as shipped, which tells the two Fade effects apart
        // although their labels are equal.
        std::string seen = found ? (*found)->label + " " + (*found)->custom_id.value_or("shipped")
                                 : found.error().message;
        EXPECT_EQ(seen, row.found);
    }
}

TEST(EffectList, RecordsForToolsAndTheEffectDialog) {
    // Blink's tracks start together but end at 700 and 900, so its duration has to come from the
    // whole span, 900 - 200 = 700 ms; the first track alone would give 500. Both use curve 2, the
    // source of its out_quad easing.
    const json::Value custom = parse(R"([{"category":"Mine","effects":[{"name":"Blink",
        "autoOrient":false,"autoMorph":true,"opts":{"textAnim":1},"anims":[
        {"type":14,"keyValues":[{"time":200},{"time":700}],
         "keyframeSegments":[{"easingCurve":2,"hasTransition":true}]},
        {"type":25,"keyValues":[{"time":200},{"time":900}],
         "keyframeSegments":[{"easingCurve":2,"hasTransition":true}]}]}]}])");
    const auto all = build_effect_list(custom.as_array());
    // Both entries are copied into a short list, so record 0 is the shipped Fade and record 1 is
    // Blink in the checks that follow.
    std::vector<PresetEffectEntry> list{
        *find_preset_effect(all, "Entrance/Fade", EffectIds::Labels).value(), all.back()};
    // Under Labels the custom effect is called Mine/Blink, while the editor records further down
    // call it @profile/0/0. Options that Blink lacks come out as null, except the delay easing and
    // text direction, which read linear and from_start.
    EXPECT_EQ(text_of(effect_list_records(list, EffectIds::Labels)), compact(R"({"effects":[
        {"auto_morph":true,"auto_orient":false,"built_in":true,"category":"Entrance",
         "effect_id":"Entrance/Fade","name":"Fade","options":{"animate_element":true,
         "delay_easing_type":"linear","text_animation":"none","text_delay":5,
         "text_direction":"from_start","text_position":0},"properties":["opacity","display"]},
        {"auto_morph":true,"auto_orient":false,"built_in":false,"category":"Mine",
         "effect_id":"Mine/Blink","name":"Blink","options":{"animate_element":null,
         "delay_easing_type":"linear","text_animation":"by_letter","text_delay":null,
         "text_direction":"from_start","text_position":null},
         "properties":["opacity","text_format.font_size"]}]})"));

    // A locked text does not count; the image takes the fade but not the font size.
    const json::Value locked_text = parse(R"({"type":4,"isLocked":true,"text":{}})");
    const json::Value image = parse(R"({"type":0})");
    const json::Value* targets[] = {&locked_text, &image};
    const json::Value records = editor_effect_records(list, targets, {});
    const json::Array& effects = json::array_at_key(&records, "effects");
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(text_of(*effects[0].find("effect_id")), "\"Entrance/Fade\"");
    EXPECT_EQ(text_of(*effects[0].find("applicable")), "true");
    EXPECT_EQ(text_of(*effects[0].find("supports_text")), "false");
    EXPECT_EQ(text_of(*effects[0].find("duration_ms")), "500");
    // Without a common easing the member is left out, not written as null.
    EXPECT_EQ(effects[0].find("easing"), nullptr);
    EXPECT_EQ(text_of(*effects[1].find("effect_id")), "\"@profile/0/0\"");
    // The image takes Blink's opacity but not its font size, and one channel that does not fit is
    // enough to make the effect inapplicable.
    EXPECT_EQ(text_of(*effects[1].find("applicable")), "false");
    EXPECT_EQ(text_of(*effects[1].find("duration_ms")), "700");
    EXPECT_EQ(text_of(*effects[1].find("easing")), "\"out_quad\"");

    const json::Value text = parse(R"({"type":4,"text":{}})");
    const json::Value* unlocked[] = {&text};
    const json::Value more = editor_effect_records(list, unlocked, {});
    EXPECT_EQ(text_of(*more.at_pointer("/effects/1/applicable")), "true");
    EXPECT_EQ(text_of(*more.at_pointer("/effects/1/supports_text")), "true");

    EXPECT_EQ(text_of(skipped_target_record(12, "across")),
              R"({"element_id":12,"layer":"across"})");
}

TEST(EffectList, CommonEasingOfTracks) {
    struct Row {
        const char* tracks;
        std::optional<std::string> expected;
    };
    // A track's first segment decides: curves 2 and 3 in one track give out_quad, and the "x" in a
    // second segment does no harm. Tracks that disagree give nothing. A track with one key has
    // nothing to ease, so its stray segment does not count, and curve 41 yields no name.
    const Row rows[] = {
        {R"([{"keyValues":[{},{}],"keyframeSegments":[{"easingCurve":2}]},
             {"keyValues":[{},{},{}],"keyframeSegments":[{"easingCurve":2},{"easingCurve":"x"}]}])",
         "out_quad"},
        {R"([{"keyValues":[{},{}],"keyframeSegments":[{"easingCurve":2}]},
             {"keyValues":[{},{}],"keyframeSegments":[{"easingCurve":3}]}])",
         std::nullopt},
        {R"([{"keyValues":[{},{}],"keyframeSegments":[{"easingCurve":2},{"easingCurve":3}]}])",
         "out_quad"},
        {R"([{"keyValues":[{}],"keyframeSegments":[{"easingCurve":3}]}])", std::nullopt},
        {R"([{"keyValues":[{},{}],"keyframeSegments":[{"easingCurve":41}]}])", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tracks);
        EXPECT_EQ(common_easing(parse(row.tracks)), row.expected);
    }
}

TEST(EffectList, WhetherTracksApplyInLayouts) {
    struct Row {
        const char* name;
        const char* element;
        const char* a;
        const char* b;
        const char* tracks;
        bool expected;
    };
    // `a` and `b` are the element's values in two layouts. Left applies when both use the same
    // unitX, but not for 0 against 1, nor when one side has coordinateType 1. Font size depends on
    // the shape type, opacity does not. An empty track list gives false, and so does a `type`
    // written as text.
    const Row rows[] = {
        {"a fade", R"({"type":5})", "{}", "{}", R"([{"type":14}])", true},
        {"no tracks", R"({"type":5})", "{}", "{}", "[]", false},
        {"a track without a channel", R"({"type":5})", "{}", "{}", R"([{"type":"14"}])", false},
        {"left in the same unit", R"({"type":5})", R"({"path":{"unitX":1}})",
         R"({"path":{"unitX":1}})", R"([{"type":0}])", true},
        {"left in pixels and percent", R"({"type":5})", R"({"path":{"unitX":0}})",
         R"({"path":{"unitX":1}})", R"([{"type":0}])", false},
        {"left on a right-pinned element", R"({"type":5})", "{}",
         R"({"path":{"coordinateType":1}})", R"([{"type":0}])", false},
        {"font size of a freeform with text", R"({"type":11})", R"({"text":{}})",
         R"({"text":{},"autoshapeType":12})", R"([{"type":25}])", true},
        {"font size of a plain freeform drawing", R"({"type":11})", R"({"text":{}})",
         R"({"text":{},"autoshapeType":590})", R"([{"type":25}])", false},
        {"opacity of a plain freeform drawing", R"({"type":11})", "{}", R"({"autoshapeType":592})",
         R"([{"type":14}])", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const json::Value element = parse(row.element);
        const json::Value tracks = parse(row.tracks);
        EXPECT_EQ(tracks_apply_in_layouts(element, parse(row.a), parse(row.b), tracks),
                  row.expected);
        // tracks_differ_in_layouts takes an effect, so the tracks are wrapped in `anims`. It gives
        // the opposite answer in every row, including those with no usable track.
        const json::Value effect = json::Object{{"anims", tracks}};
        EXPECT_EQ(tracks_differ_in_layouts(element, parse(row.a), parse(row.b), effect),
                  !row.expected);
    }
}

// The values differ on purpose wherever a save could pick the wrong one. The three tracks start at
// 1200, 1300 and 1250, the preset keeps its tracks as 14, 15 but its effectOrg as 15, 14, and its
// auto_orient is the opposite of the entry's.
const char* source_entry = R"({"auto_orient":true,"auto_morph":false,"keyframes":[
    {"type":15,"keyValues":[{"time":1200},{"time":1700}]},
    {"type":14,"keyValues":[{"time":1300},{"time":1800}]},
    {"type":6,"keyValues":[{"time":1250},{"time":2000}],
     "motionPath":{"points":[{"x":0,"time":1250},{"x":1,"time":1500},{"x":2}]}}],
    "preset_anims":[{"effectId":2003,"effectName":"Fade","auto_orient":false,
      "effectOptions":{"textAnim":2},"effectOrg":[[15,0,500],[14,0,500]],
      "keyframes":[{"type":14,"keyValues":[{"time":3000},{"time":3500}]},
                   {"type":15,"keyValues":[{"time":3000},{"time":3500}]}]}]})";

TEST(CustomEffects, ListsTheSources) {
    EXPECT_EQ(text_of(*custom_effect_source_operation(parse(source_entry),
                                                      "list_custom_effect_sources", {})),
              compact(R"({"presets":[{"name":"Fade","preset_id":2003}],
                          "properties":["display","opacity","motion_path"]})"));
    // A null source is no error: it lists nothing.
    EXPECT_EQ(
        text_of(*custom_effect_source_operation(json::Value(), "list_custom_effect_sources", {})),
        R"({"presets":[],"properties":[]})");
}

TEST(CustomEffects, SavesChannelsFromTimeZero) {
    // Opacity is asked for twice and out of track order; the result holds each track once, in the
    // source's order 15, 14, 6.
    const json::Value request = parse(R"({"name":"Drift","category":"Mine",
        "properties":["opacity","opacity","display","motion_path"]})");
    auto saved = custom_effect_source_operation(parse(source_entry), "save_custom_effect", request);
    // The streamed message is evaluated only when the assertion fails, which is when there is an
    // error to read.
    ASSERT_TRUE(saved) << saved.error().message;
    // All times move back by 1200, the earliest chosen key, so the delays between tracks survive:
    // 1300 becomes 100, 1250 becomes 50 and the anchor at 1500 becomes 300. An anchor without a
    // time stays without one. effectOrg is ordered by channel number, unlike `anims`. Channels
    // carry no options, so a full default set is written, and autoMorph is true although the entry
    // has auto_morph false.
    EXPECT_EQ(text_of(*saved), compact(R"({"category":"Mine","effect":{
        "anims":[{"keyValues":[{"time":0},{"time":500}],"type":15},
                 {"keyValues":[{"time":100},{"time":600}],"type":14},
                 {"keyValues":[{"time":50},{"time":800}],"type":6,
                  "motionPath":{"points":[{"time":50,"x":0},{"time":300,"x":1},{"x":2}]}}],
        "autoMorph":true,"autoOrient":true,"bitmap":"",
        "effectOrg":[[6,50,800],[14,100,600],[15,0,500]],"name":"Drift",
        "opts":{"animObject":true,"delayEasing":0,"textAnim":0,"textAnimDelay":5,
                "textDirection":-3,"textPosition":0}}})"));
}

TEST(CustomEffects, SavesOnePresetKeepingItsTiming) {
    // An empty `properties` list counts as no channels, so it may stand beside `preset_id`.
    const json::Value request = parse(R"({"name":"Again","category":"Mine","preset_id":2003,
                                          "properties":[]})");
    auto saved = custom_effect_source_operation(parse(source_entry), "save", request);
    ASSERT_TRUE(saved) << saved.error().message;
    // Flags and options come from the preset, not from the entry around it: autoOrient is false
    // here. effectOrg is again ordered by channel, not copied as stored.
    EXPECT_EQ(text_of(*saved->find("effect")), compact(R"({
        "anims":[{"keyValues":[{"time":0},{"time":500}],"type":14},
                 {"keyValues":[{"time":0},{"time":500}],"type":15}],
        "autoMorph":true,"autoOrient":false,"bitmap":"",
        "effectOrg":[[14,0,500],[15,0,500]],"name":"Again","opts":{"textAnim":2}})"));
}

TEST(CustomEffects, RefusesRequestsItCannotServe) {
    struct Row {
        const char* request;
        const char* message;
    };
    // Asking for channels and a preset, for neither, or for a preset by a text id ends in one
    // message. glow is no property at all, while rotation is a known one without a track in the
    // entry, hence two different messages.
    const Row rows[] = {
        {R"({"category":"Mine","properties":["opacity"]})", "Expected string name"},
        {R"({"name":"A","category":3,"properties":["opacity"]})", "Expected string category"},
        {R"({"name":"","category":"Mine","properties":["opacity"]})",
         "The effect name and category are required"},
        {R"({"name":"A","category":"Mine","properties":["opacity"],"preset_id":2003})",
         "Choose property channels or one preset"},
        {R"({"name":"A","category":"Mine"})", "Choose property channels or one preset"},
        {R"({"name":"A","category":"Mine","preset_id":"2003"})",
         "Choose property channels or one preset"},
        {R"({"name":"A","category":"Mine","preset_id":2004})",
         "The selected preset no longer exists"},
        {R"({"name":"A","category":"Mine","properties":["glow"]})", "Unknown keyframe property"},
        {R"({"name":"A","category":"Mine","properties":["rotation"]})",
         "The selected property no longer has a track"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        auto saved = custom_effect_source_operation(parse(source_entry), "save_custom_effect",
                                                    parse(row.request));
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().message, row.message);
    }
    const json::Value request = parse(R"({"name":"A","category":"B","properties":["opacity",
                                          "display"]})");
    // One track has its time as text and the other has no keys, so there is no earliest time to
    // count from.
    auto no_keys = custom_effect_source_operation(
        parse(R"({"keyframes":[{"type":14,"keyValues":[{"time":"1"}]},{"type":15}]})"), "save",
        request);
    ASSERT_FALSE(no_keys);
    EXPECT_EQ(no_keys.error().message, "The selected effect contains no keyframes");
    // The integer time in the first track gets past the previous refusal, so here it is the number
    // in place of a key list that fails.
    auto bad_keys = custom_effect_source_operation(
        parse(R"({"keyframes":[{"type":14,"keyValues":[{"time":1}]},{"type":15,"keyValues":7}]})"),
        "save", request);
    ASSERT_FALSE(bad_keys);
    EXPECT_EQ(bad_keys.error().message, "Invalid effect keyframes");
    // Keys at the far negative end move by 2^63: an anchor at 0 cannot.
    auto far_anchor = custom_effect_source_operation(
        parse(R"({"keyframes":[{"type":6,"keyValues":[{"time":-9223372036854775808},
            {"time":-9223372036854775000}],"motionPath":{"points":[{"x":0,"time":0}]}}]})"),
        "save", parse(R"({"name":"A","category":"B","properties":["motion_path"]})"));
    ASSERT_FALSE(far_anchor) << text_of(*far_anchor);
    EXPECT_EQ(far_anchor.error().message, "Invalid effect keyframes");
}

} // namespace
} // namespace kesmo::project
