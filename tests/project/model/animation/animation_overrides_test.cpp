/*
 * Checks how a breakpoint layout's animation entry overrides the base layout's and gives the
 * override up again. The `inherit` list drives this: it holds channel numbers and preset ids side
 * by side, and 39 for playback. Restoring edits the layout's entry in place from a constant base,
 * while the summary and inheritance readers report what such a list names. The remaining tests
 * cover the row and selection helpers of presets and the counting of a layout's text.
 */
#include <gtest/gtest.h>

#include <kesmo/project/model/animation/animation_overrides.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

TEST(RestoreAnimationOverride, ChannelsComeBackInAxisPairsAndLeaveInherit) {
    // The layout has its own left and right; the base animates left only,
    // so restoring left takes the base's left and drops the layout's right.
    json::Value layout = parse(R"({"inherit": [0, 14, 1, 0], "keyframes": [
        {"type": 0, "keyValues": [{"time": 0, "value": {"val": 5}}]},
        {"type": 14, "keyValues": []},
        {"type": 1, "keyValues": [{"time": 0, "value": {"val": 6}}]}]})");
    const json::Value base =
        parse(R"({"keyframes": [{"type": 0, "keyValues": [{"time": 0, "value": {"val": 1}}]}]})");
    // Restoring 0 also clears its partner 1 from the list, and both copies of 0 go, so [0, 14, 1,
    // 0] becomes [14]. The layout's tracks 0 and 1 are removed and the base's track 0 is appended,
    // which puts it behind track 14.
    restore_animation_override(layout, base, 0);
    EXPECT_EQ(text_of(layout), compact(R"({"inherit": [14], "keyframes": [
        {"type": 14, "keyValues": []},
        {"type": 0, "keyValues": [{"time": 0, "value": {"val": 1}}]}]})"));

    // A channel the layout does not list is its own no more than the base's.
    json::Value unlisted = parse(R"({"inherit": [], "keyframes": [{"type": 5}]})");
    // Track 5 stays although the base has none, because it is unlisted; the listed right above was
    // dropped in the same situation.
    restore_animation_override(unlisted, base, 5);
    EXPECT_EQ(text_of(unlisted), compact(R"({"inherit": [], "keyframes": [{"type": 5}]})"));

    json::Value playback = parse(R"({"inherit": [39], "playback": [{"action": 40}]})");
    // The base has no `playback`, so the layout's array is emptied but the member itself stays.
    restore_animation_override(playback, parse("{}"), playback_override_item);
    EXPECT_EQ(text_of(playback), compact(R"({"inherit": [], "playback": []})"));
}

TEST(RestoreAnimationOverride, PresetsTakeTheBaseCopyInTheLayoutsRowAndPlace) {
    const json::Value base = parse(R"({"preset_anims": [
        {"effectId": 2000, "effectLayer": 0, "effectName": "Fade", "wordCount": 0},
        {"effectId": 2001, "effectLayer": 0, "effectName": "Zoom"}]})");

    struct Row {
        const char* name;
        const char* layout;
        std::int64_t id;
        // Text counts to write into the restored preset. Without them the base's own counts stay,
        // as `wordCount` 0 does in the last row.
        std::optional<TextUnits> counts;
        const char* expected;
    };
    const Row rows[] = {
        {"changed in the layout: base copy, layout's row and place",
         R"({"inherit": [2000], "preset_anims": [{"effectId": 2003},
             {"effectId": 2000, "effectLayer": 2, "effectName": "Mine"}]})",
         2000, TextUnits{4, 17},
         R"({"inherit": [], "preset_anims": [{"effectId": 2003},
             {"effectId": 2000, "effectLayer": 2, "effectName": "Fade", "letterCount": 17,
              "wordCount": 4}]})"},
        {"removed in the layout: back at the end, base row",
         R"({"inherit": [2001, 2001], "preset_anims": [{"effectId": 2003}]})", 2001, std::nullopt,
         R"({"inherit": [], "preset_anims": [{"effectId": 2003},
             {"effectId": 2001, "effectLayer": 0, "effectName": "Zoom"}]})"},
        {"gone from the base: gone from the layout",
         R"({"inherit": [2005, 14], "preset_anims": [{"effectId": 2005}, {"effectId": 2003}]})",
         2005, std::nullopt, R"({"inherit": [14], "preset_anims": [{"effectId": 2003}]})"},
        {"not listed: restored all the same, no inherit made",
         R"({"preset_anims": [{"effectId": 2000, "effectLayer": 1}]})", 2000, std::nullopt,
         R"({"preset_anims": [{"effectId": 2000, "effectLayer": 1, "effectName": "Fade",
             "wordCount": 0}]})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value layout = parse(row.layout);
        // Of the layout's copy, `effectLayer` survives: in the first row 2 is kept, while the name
        // goes from Mine back to Fade. A preset removed in the layout has no row to keep, so it
        // comes back with the base's 0.
        restore_animation_override(layout, base, row.id, row.counts);
        EXPECT_EQ(text_of(layout), compact(row.expected));
    }
}

TEST(LayoutPresetOverrides, SummarisesOneLayoutOrEveryBreakpointLayout) {
    // Element 7 overrides opacity and preset 2000 in (1, 0), left, its
    // playback and a preset no layout has any more in (2, 0).
    const json::Value timeline = parse(R"({"respAnims": [
      {"hLayoutId": 0, "vLayoutId": 0, "animations": [
        {"element_id": 7, "inherit": [2001], "preset_anims": [{"effectId": 2000}]}]},
      {"hLayoutId": 1, "vLayoutId": 0, "animations": [
        {"element_id": [7], "inherit": [5]},
        {"element_id": 7, "inherit": [14, 2000, "x"], "preset_anims": [{"effectId": 2000}]}]},
      {"hLayoutId": 2, "vLayoutId": 0, "scene_animation": {"inherit": [3]}, "animations": [
        {"element_id": 7, "inherit": [39, 0, 2009, 14]}]}]})");
    const json::Value id = json::Value::integer(7);

    // The default pair (0, 0) gathers the breakpoint layouts: opacity is listed in both (1, 0) and
    // (2, 0) but reported once. The 5 listed under [7] belongs to the other form of id and stays
    // out, and "x" is skipped as no integer.
    EXPECT_EQ(text_of(layout_preset_overrides(timeline, {}, false, id)),
              compact(R"({"effects": [2000], "element": true, "playback": true,
                          "properties": ["left", "opacity"]})"));
    EXPECT_EQ(text_of(layout_preset_overrides(timeline, {1, 0}, false, id)),
              compact(R"({"effects": [2000], "element": true, "playback": false,
                          "properties": ["opacity"]})"));
    // A preset id no layout has counts for `element` only.
    EXPECT_EQ(text_of(layout_preset_overrides(timeline, {2, 0}, false, id)),
              compact(R"({"effects": [], "element": true, "playback": true,
                          "properties": ["left", "opacity"]})"));
    // With the flag set, `scene_animation` is read instead of the element's entries, and its
    // channel 3 comes out as bottom.
    EXPECT_EQ(text_of(layout_preset_overrides(timeline, {}, true, id)),
              compact(R"({"effects": [], "element": true, "playback": false,
                          "properties": ["bottom"]})"));
    EXPECT_EQ(text_of(layout_preset_overrides(timeline, {}, false, json::Value::integer(8))),
              compact(R"({"effects": [], "element": false, "playback": false,
                          "properties": []})"));
}

TEST(EffectRowHelpers, ReadRowsAndMoveSelectedPresets) {
    json::Value presets = parse(R"([{"effectId": 2000, "effectLayer": 0},
        {"effectId": 2001, "effectLayer": 1}, {"effectLayer": 1}, {"effectId": 2002,
        "effectLayer": 0}])");
    const json::Array& list = presets.as_array();
    // 2001 is selected too but sits in row 1, so two of the three ids count for row 0.
    EXPECT_EQ(count_selected_in_row(list, {2000, 2001, 2002}, 0), 2u);
    EXPECT_EQ(max_effect_layer(list), 1);
    EXPECT_EQ(first_in_row(list, 1), 1u);
    EXPECT_EQ(last_in_row(list, 1), 2u);
    EXPECT_EQ(last_in_row(list, 4), std::nullopt);
    EXPECT_EQ(find_by_effect_id(list, 2002).index, 3u);
    EXPECT_FALSE(find_by_effect_id(list, 2009).found);
    // A miss reports the list's length as its index, here 4, so `found` has to be read before the
    // index is used.
    EXPECT_EQ(find_by_effect_id(list, 2009).index, 4u);

    json::Array taken;
    // The selected presets move to `taken` in their old order and get row 5. The preset without an
    // id cannot be selected and stays.
    take_selected_presets(presets.as_array(), {2000, 2002}, 5, taken);
    EXPECT_EQ(text_of(presets), compact(R"([{"effectId": 2001, "effectLayer": 1},
                                            {"effectLayer": 1}])"));
    EXPECT_EQ(text_of(json::Value(taken)), compact(R"([{"effectId": 2000, "effectLayer": 5},
                                                        {"effectId": 2002, "effectLayer": 5}])"));

    EXPECT_EQ(read_preset_selection(parse("[2000, 2003]")).value(),
              (std::vector<std::int64_t>{2000, 2003}));
    // One bad member refuses the whole selection, so 2000 is not returned alone beside 1.5.
    for (const char* bad : {"[2000, 1.5]", "[\"2000\"]", "{}"}) {
        SCOPED_TRACE(bad);
        auto read = read_preset_selection(parse(bad));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, "Invalid preset selection");
    }
}

TEST(LayoutTextCounts, CountsTheTextOfTheEntry) {
    const LayoutTextCounts counted = layout_text_counts(parse(
        R"({"hLayoutId": 2, "vLayoutId": 0, "values": {"text": {"html": "Hi <b>you</b>"}}})"));
    EXPECT_EQ(counted.layout, (LayoutPair{2, 0}));
    // Tags and the space do not count: Hi and you are 2 words of 2 + 3 = 5 letters.
    EXPECT_EQ(counted.counts, (TextUnits{2, 5}));
    EXPECT_FALSE(layout_text_counts(parse(R"({"values": {"text": {}}})")).counts);
}

TEST(TrackInheritance, ReadsOverridesAndChannelsOfOneEntry) {
    const json::Value entry = parse(R"({"hLayoutId": 2, "vLayoutId": 1, "animations": [
        {"element_id": [4], "inherit": [14, 2000, 14, "x"],
         "keyframes": [{"type": 15}, {"type": 14}, {"type": 15}, {"type": "6"}]}]})");
    // Ids match by form: [4] finds the entry and a plain 4 does not. The repeated 14 and 15
    // collapse in the sets, and the strings "x" and "6" are skipped.
    const TrackInheritance found = track_inheritance(entry, false, parse("[4]"));
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.layout, (LayoutPair{2, 1}));
    EXPECT_EQ(found.inherit, (std::set<std::int64_t>{14, 2000}));
    EXPECT_EQ(found.channels, (std::set<std::int64_t>{14, 15}));
    EXPECT_FALSE(track_inheritance(entry, false, parse("4")).found);
}

} // namespace
} // namespace kesmo::project
