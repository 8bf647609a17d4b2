// Pasting and duplicating copied elements with their animation entries.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/elements/copied_elements.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;

// Scene 1: group 1000 holding 1001; a timeline 1 with a base and a (1, 0)
// layout entry, the scene having only the base layout.
json::Value scene(const char* next_preset = "") {
    // The counter stands at 1000 although ids 1000 and 1001 are taken, so a paste has to skip past
    // the ids in use. The optional argument is spliced in as raw JSON members and must be empty or
    // end with a comma.
    return parse(
        std::string(R"({"id":1,"nextChildId":1000,"respProps":[{"hLayoutId":0,"vLayoutId":0}],
        "children":[{"id":1000,"type":6,"children":[{"id":1001,"type":5}]}],
        "timelines":{"timelines":[{"id":1,)") +
        next_preset +
        R"("respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[]},{"hLayoutId":1,"vLayoutId":0,"animations":[]}]}]}})");
}

// Each copied element needs an origin at the same position. A nested one names group 1000 as its
// parent and any other one gets 0. The default source scene is the id that scene() uses.
CopiedLayer copy_of(const char* element, bool nested, std::int64_t source = 1) {
    CopiedLayer copy;
    copy.elements.push_back(parse(element));
    copy.origins.push_back({nested, nested ? 1000 : 0});
    copy.source_scene_id = source;
    return copy;
}

// The default timeline id is the one in scene(), so a case only names a timeline when it wants a
// mismatch.
CopiedAnimation animation(LayoutPair layout, const char* entry, std::int64_t timeline = 1) {
    return CopiedAnimation{timeline, layout, parse(entry)};
}

// The new id is 1002, the first one free after 1000 and 1001, and the counter then moves to 1003.
// The element lands behind 1001 inside the group.
TEST(PasteCopiedElements, ANestedChildGoesBackIntoItsGroupOnlyInItsScene) {
    json::Value same = scene();
    auto pasted = paste_copied_elements(same, copy_of(R"({"id":1001,"type":5})", true), false);
    ASSERT_TRUE(pasted) << pasted.error().message;
    EXPECT_EQ(*pasted, std::vector<std::int64_t>{1002});
    EXPECT_EQ(text_of(*same.at_pointer("/children/0/children/1/id")), "1002");
    EXPECT_EQ(text_of(*same.find("nextChildId")), "1003");

    struct Refusal {
        json::Value scene;
        CopiedLayer copy;
        const char* message;
    };
    // Only the scene id changes here. Group 1000 is still present, so the refusal comes from the
    // scene not being the source.
    json::Value other = scene();
    *other.find("id") = json::Value::integer(2);
    // Here the scene matches but the group is gone, which gives a different message.
    json::Value emptied = scene();
    emptied.find("children")->as_array().clear();
    Refusal refusals[] = {
        {other, copy_of(R"({"id":1001,"type":5})", true),
         "Paste nested elements in their source group or copy the whole group"},
        {emptied, copy_of(R"({"id":1001,"type":5})", true), "The copied group no longer exists"},
        {scene(), copy_of(R"({"type":5})", false), "Missing object ID"},
    };
    // The rows are not const because a paste edits the scene it is given.
    for (Refusal& r : refusals) {
        auto refused = paste_copied_elements(r.scene, r.copy, false);
        ASSERT_FALSE(refused) << r.message;
        EXPECT_EQ(refused.error().message, r.message);
    }
}

// The copied preset 2000 appears in both layouts and must map to one new id, in the preset itself
// and in the inherit list. The 5 in that list belongs to no copied preset and stays as it is.
TEST(PasteCopiedElements, AnimationsTakeFreshPresetIdsSharedAcrossLayouts) {
    json::Value target = scene();
    CopiedLayer copy = copy_of(R"({"id":1001,"type":5})", false);
    const char* entry =
        R"({"element_id":1001,"inherit":[2000,5],"keyframes":[],"preset_anims":[{"effectId":2000}]})";
    copy.animations = {animation({0, 0}, entry), animation({1, 0}, entry)};
    auto pasted = paste_copied_elements(target, copy, false);
    ASSERT_TRUE(pasted) << pasted.error().message;
    const json::Value& timeline = *target.at_pointer("/timelines/timelines/0");
    // Without a counter the first id is 2000; both layouts share it.
    for (const char* layout : {"/respAnims/0/animations/0", "/respAnims/1/animations/0"}) {
        const json::Value& pasted_entry = *timeline.at_pointer(layout);
        EXPECT_EQ(text_of(*pasted_entry.find("element_id")), "1002");
        EXPECT_EQ(text_of(*pasted_entry.at_pointer("/preset_anims/0/effectId")), "2000");
        EXPECT_EQ(text_of(*pasted_entry.find("inherit")), "[2000,5]");
    }
    // One id was used for two entries, so the counter moves by one, from 2000 to 2001.
    EXPECT_EQ(text_of(*timeline.find("next_preset_id")), "2001");

    // In the first paste the new id happens to equal the old one. Starting the counter at 2040
    // shows that the id is really replaced.
    json::Value counted = scene(R"("next_preset_id":2040,)");
    ASSERT_TRUE(paste_copied_elements(counted, copy, false));
    EXPECT_EQ(text_of(*counted.at_pointer(
                  "/timelines/timelines/0/respAnims/0/animations/0/preset_anims/0/effectId")),
              "2040");
}

// The timeline's own entries decide: layout (1, 0) is accepted although the scene does not list
// it, because the timeline has an entry for it. Layout (2, 0) has none and is refused, unless the
// copy is marked foreign.
TEST(PasteCopiedElements, AnimationsNeedAMatchingTimelineAndLayout) {
    const char* entry = R"({"element_id":1001,"keyframes":[],"preset_anims":[]})";
    struct Case {
        CopiedAnimation animation;
        bool foreign;
        const char* message; // null: pasted
    };
    const Case cases[] = {
        {animation({0, 0}, entry, 7), false, "The destination has no matching timeline"},
        // A layout the scene lacks, which its timeline has no entry for.
        {animation({2, 0}, entry), false, "The destination has no matching timeline layout"},
        {animation({2, 0}, entry), true, nullptr},
        {animation({1, 0}, entry), false, nullptr},
        {animation({0, 0}, R"({"element_id":1001,"preset_anims":[{"effectId":"x"}]})"), false,
         "Invalid preset ID"},
    };
    for (const Case& c : cases) {
        // A successful paste changes the scene, so each case starts from a new one.
        json::Value target = scene();
        CopiedLayer copy = copy_of(R"({"id":1001,"type":5})", false);
        copy.foreign = c.foreign;
        copy.animations = {c.animation};
        auto pasted = paste_copied_elements(target, copy, false);
        // The message is both the expected text and the switch between the two outcomes.
        if (c.message) {
            ASSERT_FALSE(pasted) << c.message;
            EXPECT_EQ(pasted.error().message, c.message);
        } else {
            EXPECT_TRUE(pasted) << pasted.error().message;
        }
    }
}

} // namespace
} // namespace kesmo::project
