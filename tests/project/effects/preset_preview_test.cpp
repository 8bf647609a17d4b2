// The effect dialog's preview: a project of its own that plays one effect
// from 0, the open project untouched.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/effects/preset_preview.hpp>

#include "../operation_run.hpp"
#include "preset_fixture.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::document_of;
using testing::manifest_text;
using testing::parse;
using testing::text_of;
using namespace testing::presets;

// A looping timeline with labels, triggers, events and a set duration;
// element 3 has a fade at 300 to 800 ms in the base layout only, box 4 an
// opacity key.
Fixture busy_timeline() {
    // The looping, the set 5000 ms, the label, the trigger and the event all differ from what the
    // preview tests expect back, so anything carried over from the open project shows up as a
    // mismatch.
    Fixture fixture;
    fixture.timeline = R"("duration":5000,"explicit_duration":5000,"loop_timeline":true,
        "map_label_to_ts":[{"label_name":"go","label_value":100}],
        "triggers":[[{"event":200,"action":1,"event_value":{"action_time":100},"action_data":{}}]],
        "events":[{"event":1,"action":1,"event_value":{},"action_data":{}}])";
    // The two layouts differ on purpose. Element 3 has an entry in the base layout only, so a new
    // effect on it needs a new entry in layout (1, 0), while box 4 is present in both and has to
    // drop out when it is not a target.
    fixture.anims = R"([{"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":3,"auto_orient":false,"auto_morph":true,"inherit":[],"keyframes":[],
         "preset_anims":[)" +
                    fade(2000, 300, 800) + R"(]},
        {"element_id":4,"inherit":[],"preset_anims":[],"keyframes":[{"type":14,"unit":"%",
         "keyValues":[{"time":0,"value":{"val":1}}]}]}]},
      {"hLayoutId":1,"vLayoutId":0,"animations":[{"element_id":4,"inherit":[],"keyframes":[],
        "preset_anims":[]}]}])";
    return fixture;
}

// Runs a preview and checks that the open project kept its text and
// history whatever the outcome.
Result<Project> preview(Project& project, std::string_view arguments) {
    // Both values are taken before the call because the project is passed by non-const reference.
    // The checks use EXPECT rather than ASSERT, since a fatal assertion returns without a value
    // and would not compile in a function that returns a Result.
    const std::string text = manifest_text(project);
    const std::size_t undo_steps = project.undo_list.size();
    auto previewed = preview_preset(project, parse(arguments), {});
    EXPECT_EQ(manifest_text(project), text);
    EXPECT_EQ(project.undo_list.size(), undo_steps);
    return previewed;
}

// A pointer that leads nowhere yields a placeholder instead of null, so a comparison fails with
// readable text rather than a crash. The placeholder is static because a reference to it is
// returned. Any other result points into the document, which must outlive it.
const json::Value& member(const json::Value& document, const std::string& pointer) {
    static const json::Value missing("<missing>");
    const json::Value* value = document.at_pointer(pointer);
    return value != nullptr ? *value : missing;
}

// The expected duration of 1050 adds up as 500 ms of keys plus two gaps of 25 ms between three
// words, 550 ms, and then another 500 ms for the element itself.
TEST(PresetPreview, ANewEffectPlaysAloneOnceFromZeroWithItsTextDelays) {
    KESMO_PARSE_OK(project, manifest(busy_timeline()));
    auto previewed = preview(project, on(3, R"("effect_id":"Entrance/Zoom",
                                               "options":{"text_animation":"by_word"})"));
    ASSERT_TRUE(previewed) << previewed.error().message;
    const json::Value document = document_of(*previewed);
    const json::Value& timeline = member(document, timeline_path);
    // With looping off and the explicit duration at 0, the old 5000 ms no longer holds the
    // timeline open and its length follows the effect.
    EXPECT_EQ(text_of(*timeline.find("loop_timeline")), "false");
    EXPECT_EQ(text_of(*timeline.find("explicit_duration")), "0");
    for (const char* emptied : {"map_label_to_ts", "triggers", "events"})
        EXPECT_EQ(text_of(*timeline.find(emptied)), "[]") << emptied;
    // 500 ms of keys over three words 25 ms apart, then the element itself.
    EXPECT_EQ(text_of(*timeline.find("duration")), "1050");
    // The timeline that holds the effect also has to be the current one.
    EXPECT_EQ(text_of(member(document, "/scenes/0/timelines/current_timeline")), "1");

    // The same entry is expected in both layouts, although element 3 started with none in the
    // second one. Box 4 must be gone from both.
    for (int layout : {0, 1}) {
        SCOPED_TRACE(layout);
        const json::Value& animations =
            member(document, anims + "/" + std::to_string(layout) + "/animations");
        // This has to be fatal, because the next lines read the first item of the array.
        ASSERT_EQ(animations.as_array().size(), 1u);
        const json::Value& only = animations.as_array()[0];
        EXPECT_EQ(text_of(*only.find("element_id")), "3");
        EXPECT_EQ(text_of(*only.find("keyframes")), "[]");
        ASSERT_EQ(only.find("preset_anims")->as_array().size(), 1u);
        const json::Value& zoom = only.find("preset_anims")->as_array()[0];
        EXPECT_EQ(text_of(*zoom.find("effectName")), "\"Zoom\"");
        EXPECT_EQ(text_of(*zoom.at_pointer("/keyframes/0/keyValues/0/time")), "0");
    }
}

TEST(PresetPreview, AnAppliedPresetPlaysAloneWithTheDialogsChanges) {
    // The stored fade runs from 300 to 800 ms. The dialog asks for 1000 ms, so its keys move to 0
    // and 1000 and the timeline lasts 1000 ms.
    KESMO_PARSE_OK(project, manifest(busy_timeline()));
    auto previewed = preview(project, on(3, R"("preset_id":2000,"duration_ms":1000)"));
    ASSERT_TRUE(previewed) << previewed.error().message;
    const json::Value document = document_of(*previewed);
    EXPECT_EQ(text_of(member(document, std::string(timeline_path) + "/duration")), "1000");

    const json::Value& base = member(document, anims + "/0/animations");
    // Only the entry of element 3 is left; box 4 and its opacity key would otherwise play along.
    ASSERT_EQ(base.as_array().size(), 1u);
    const json::Value& kept = *base.as_array()[0].find("preset_anims");
    ASSERT_EQ(kept.as_array().size(), 1u);
    EXPECT_EQ(text_of(*kept.as_array()[0].find("effectId")), "2000");
    EXPECT_EQ(text_of(*kept.as_array()[0].at_pointer("/keyframes/0/keyValues/0/time")), "0");
    EXPECT_EQ(text_of(*kept.as_array()[0].at_pointer("/keyframes/0/keyValues/1/time")), "1000");
    // The layout without that preset plays nothing.
    for (const json::Value& animation : member(document, anims + "/1/animations").as_array()) {
        // Entries may remain in this layout as long as they hold neither presets nor keys. An
        // empty list of entries passes as well.
        EXPECT_EQ(text_of(*animation.find("preset_anims")), "[]");
        EXPECT_EQ(text_of(*animation.find("keyframes")), "[]");
    }
}

TEST(PresetPreview, RefusalsLeaveTheOpenProjectAlone) {
    KESMO_PARSE_OK(project, manifest(busy_timeline()));
    struct Row {
        std::string arguments;
        const char* message;
    };
    // The rows cover the target choice, the scene and timeline ids, and the preset and effect
    // lookups. Preset 2005 is unknown because the timeline holds only 2000.
    const Row rows[] = {
        {R"({"scene_id":1,"timeline_id":1,"preset_id":2000,
             "targets":[{"element_id":3},{"element_id":4}]})",
         "Choose one preset track to preview"},
        {R"({"scene_id":1,"timeline_id":1,"effect_id":"Entrance/Fade","targets":[]})",
         "Choose effect targets"},
        {R"({"scene_id":1,"timeline_id":9,"element_id":3,"effect_id":"Entrance/Fade"})",
         "Unknown object ID"},
        {R"({"timeline_id":1,"element_id":3,"effect_id":"Entrance/Fade"})",
         "Expected integer scene_id"},
        {on(3, R"("preset_id":2005)"), "Unknown preset animation"},
        {on(3, R"("effect_id":"Entrance/Nothing")"), "Unknown preset effect"},
    };
    // One project serves all rows. The helper compares its text and undo count after each refusal,
    // so a row that changed it would be reported under its own trace.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        auto previewed = preview(project, row.arguments);
        ASSERT_FALSE(previewed);
        EXPECT_EQ(previewed.error().message, row.message);
    }
}

// Box 4 brings an opacity key that must not play, and element 5 has no animation entry at all, so
// its entry has to be created.
TEST(PresetPreview, SeveralTargetsEachPlayTheNewEffect) {
    KESMO_PARSE_OK(project, manifest(busy_timeline()));
    auto previewed = preview(project, R"({"scene_id":1,"timeline_id":1,
        "effect_id":"Entrance/Fade","targets":[{"element_id":4},{"element_id":5}]})");
    ASSERT_TRUE(previewed) << previewed.error().message;
    const json::Value document = document_of(*previewed);
    const json::Value& base = member(document, anims + "/0/animations");
    ASSERT_EQ(base.as_array().size(), 2u);
    for (const json::Value& animation : base.as_array()) {
        EXPECT_EQ(text_of(*animation.find("keyframes")), "[]");
        EXPECT_EQ(text_of(*animation.at_pointer("/preset_anims/0/effectName")), "\"Fade\"");
    }
    // The targets play together: two fades of 500 ms last 500 ms, where playing them in turn would
    // take 1000.
    EXPECT_EQ(text_of(member(document, std::string(timeline_path) + "/duration")), "500");
}

} // namespace
} // namespace kesmo::project
