/*
 * Checks the lookups that find a layout's values, its animation entries and its effect ids in
 * parsed JSON. Where an assertion compares addresses, the lookup has to hand back the node inside
 * the given document and not a copy. That document must therefore outlive the result.
 */
#include <gtest/gtest.h>

#include <kesmo/project/model/animation/preset_lookups.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

TEST(PresetLookups, ElementValuesOfALayout) {
    const json::Value element = parse(R"({"id":3,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"opacity":1}},
        {"hLayoutId":1,"vLayoutId":0}]})");
    EXPECT_EQ(text_of(element_layout_values(element, {})), R"({"opacity":1})");
    // An entry for this layout exists but has no values, so the answer is null. Falling back to
    // the element itself is kept for layouts without an entry, such as 2, 0 below.
    EXPECT_EQ(text_of(element_layout_values(element, {1, 0})), "null");
    EXPECT_EQ(&element_layout_values(element, {2, 0}), &element);
    const json::Value bare = parse(R"({"id":4})");
    EXPECT_EQ(&element_layout_values(bare, {}), &bare);
}

TEST(PresetLookups, AnimationEntriesAndEffectIds) {
    json::Value resp_anims = parse(R"([
        {"hLayoutId":0,"vLayoutId":0,"scene_animation":{"preset_anims":[{"effectId":2004}]},
         "animations":[{"element_id":5,"preset_anims":[{"effectId":2000,"effectName":"Fade"},
                                                      {"effectId":"2999"}]},
                       {"element_id":[5],"preset_anims":[]}]},
        {"hLayoutId":1,"vLayoutId":0,"animations":[{"element_id":5,
         "preset_anims":[{"effectId":2002}]}]}])");
    const json::Value* base = find_layout_anims(&resp_anims, {});
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(find_layout_anims(&resp_anims, {2, 0}), nullptr);
    EXPECT_EQ(target_animation_entry(*base, "scene", json::Value::integer(0)),
              base->find("scene_animation"));
    const json::Value* main = target_animation_entry(*base, "main", json::Value::integer(5));
    // The shape of element_id tells the layers apart: the number 5 belongs to main and the array
    // [5] to across.
    const json::Value* across =
        target_animation_entry(*base, "across", json::Array{json::Value::integer(5)});
    ASSERT_NE(main, nullptr);
    ASSERT_NE(across, nullptr);
    EXPECT_NE(main, across);
    EXPECT_EQ(target_animation_entry(*base, "main", json::Value::integer(6)), nullptr);

    // The scene preset's 2004 beats the 2002 of the other layout, and the larger "2999" is text
    // and does not count.
    EXPECT_EQ(highest_effect_id(resp_anims), 2004);
    EXPECT_EQ(highest_effect_id(parse(R"([{"animations":[{"preset_anims":[{"effectId":"9"}]}]}])")),
              std::nullopt);
    const json::Value& presets = *main->find("preset_anims");
    EXPECT_TRUE(has_effect_id(presets, 2000));
    EXPECT_FALSE(has_effect_id(presets, 2999));
    EXPECT_EQ(find_effect_id(presets, 2000), &presets.as_array()[0]);
    EXPECT_TRUE(has_effect_name(presets, "Fade"));
    EXPECT_FALSE(has_effect_name(presets, "fade"));
}

TEST(PresetLookups, PicksNamedChanges) {
    const json::Value changes = parse(R"({"name":"A","duration_ms":5,"easing":"linear"})");
    // A name that is absent, such as index, is left out instead of being written as null.
    EXPECT_EQ(text_of(pick_changes(changes, {"easing", "name", "index"})),
              R"({"easing":"linear","name":"A"})");
    // A value without members gives an empty object, not null.
    EXPECT_EQ(text_of(pick_changes(parse("[1]"), {"name"})), "{}");
}

} // namespace
} // namespace kesmo::project
