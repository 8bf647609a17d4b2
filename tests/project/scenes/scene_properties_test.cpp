// Scene properties through the layout router and the edit driver.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/scenes/scene_properties.hpp>

#include "../layout_operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::parse;
using testing::run_layout_operation;
using testing::text_of;

// Pastes children and path in as raw JSON and puts name between plain quotes, so callers must pass
// valid JSON and names that need no escaping. A scene gets a single layout, 0 by 0, and a single
// timeline with ID 1, duration 1000 and no animations. The tests below rest on these numbers:
// timeline 9 is unknown, a playhead at 400 lies inside the duration, and one at 1500 lies past it.
std::string scene(int id, const char* name, const char* path, bool locked,
                  const char* children = "[]") {
    return R"({"id":)" + std::to_string(id) + R"(,"type":8,"name":")" + name +
           R"(","isAspectRatioLocked":)" + (locked ? "true" : "false") + R"(,"children":)" +
           children + R"(,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":)" + path +
           R"(}}],"timelines":{"current_timeline":1,"timelines":[{"id":1,"duration":1000,
           "current_time":0,"respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[]}]}]}})";
}

constexpr const char* pixels_400_300 = R"({"l":0,"t":0,"w":400,"h":300,"unitW":0,"unitH":0})";
constexpr const char* percent_half = R"({"l":0,"t":0,"w":0.5,"h":0.25,"unitW":1,"unitH":1})";
constexpr const char* pixels_800_600 = R"({"l":0,"t":0,"w":800,"h":600,"unitW":0,"unitH":0})";

// Scene 1 (400 x 300 pixels, aspect ratio locked, element "Logo"), scene 2
// (half by a quarter in percent, locked), scene 3 (800 x 600 pixels) and
// the across-scene layer "Overlay" with "Badge"; image 7 is deleted.
std::string manifest() {
    // Image 7 stays in the resource list with its deleted mark, so choosing it tests that mark and
    // not just an ID that is absent. The four names "Outro", "Logo", "Overlay" and "Badge" each
    // come from a different place, which the rename refusals go through one by one.
    return R"({"document":{"docVersion":4,"width":800,"height":600,"scenes":[)" +
           scene(1, "Intro", pixels_400_300, true, R"([{"id":1001,"type":5,"name":"Logo"}])") +
           "," + scene(2, "Outro", percent_half, true) + "," +
           scene(3, "Credits", pixels_800_600, false) +
           R"(],"acrossScenes":[{"id":100,"name":"Overlay","children":[{"id":2001,
           "name":"Badge"}]}],"resources":[{"id":7,"type":0,"name":"a.png","deleted":true},
           {"id":8,"type":0,"name":"b.png"}]}})";
}

// Two scenes in pixels, not locked.
std::string pixel_manifest() {
    // Both scenes have the document's own size of 800 by 600. An edit of the two together is
    // therefore expected to change /width as well, while an edit of one of them leaves it at 800.
    return R"({"document":{"docVersion":4,"width":800,"height":600,"scenes":[)" +
           scene(1, "Intro", pixels_800_600, false) + "," +
           scene(2, "Outro", pixels_800_600, false) + "]}}";
}

// pixel_manifest() whose first scene record leaves out its type, as older
// and hand-written documents do.
std::string untyped_manifest() {
    // Both scenes carry the same type text, but find() stops at the first match, so only scene 1
    // loses it. The text must match the spelling in scene() exactly: if it were not found, erase()
    // would throw std::out_of_range.
    std::string text = pixel_manifest();
    const std::string type = R"("type":8,)";
    text.erase(text.find(type), type.size());
    return text;
}

// manifest() in auto-keyframe mode.
std::string keyed_manifest() {
    // The searched text ends with its comma, and the inserted member brings a comma of its own, so
    // the new member lands between two existing ones and the JSON stays valid. The spelling has to
    // follow manifest() exactly.
    const std::string version = R"("docVersion":4,)";
    std::string text = manifest();
    text.insert(text.find(version) + version.size(), R"("autoKeyframeMode":true,)");
    return text;
}

// Parses a fresh project for each call, so no row of a table sees the edits of an earlier one.
testing::LayoutRun run_on(const std::string& text, const std::string& arguments) {
    auto parsed = parse_manifest(text);
    // EXPECT and not ASSERT, because ASSERT macros return without a value and this function has to
    // return a run. When parsing fails, the failure is recorded here and the operation goes on
    // with an empty project, so the failed result is never dereferenced.
    EXPECT_TRUE(parsed) << parsed.error().message;
    Project project = parsed ? std::move(*parsed) : Project{};
    return run_layout_operation(project, "update_scene_properties", parse(arguments));
}

// Several rows hold more than one fault and so fix the order of the checks. Renaming scenes 2 and
// 1 to "Intro" is refused for the number of scenes, not for the taken name, and an index given
// along with a name is refused as a move before the name matters.
TEST(UpdateSceneProperties, RefusesWithTheFirstFault) {
    const std::string taken = "The scene name already exists.\nPlease enter another name.";
    // Some values lie just outside a range: index 3 in a list of three scenes, whose last index is
    // 2; easing 41, where the next test accepts 40; and a playhead of 4294967296, which is 2^32
    // and one more than 32 unsigned bits can hold. The scene_order row sends 2, 1, 3 while the
    // manifest holds 1, 2, 3, so the caller's view of the order is out of date.
    const std::pair<const char*, std::string> rows[] = {
        {R"({"scene_ids":[3,3],"changes":{"easing":1}})", "Choose distinct scenes"},
        {R"({"scene_ids":[],"changes":{"easing":1}})", "Choose distinct scenes"},
        {R"({"scene_ids":"1","changes":{"easing":1}})", "Expected a list of IDs"},
        {R"({"scene_ids":[1]})", "Missing scene changes"},
        {R"({"scene_ids":[1,2],"changes":{"name":"Both"}})", "Choose one scene to rename"},
        {R"({"scene_ids":[1],"changes":{"background":{"image_resource_id":7}}})",
         "Unknown background image resource"},
        {R"({"scene_ids":[1],"changes":{"index":0,"name":"First"}})", "Move one scene at a time"},
        {R"({"scene_ids":[3],"changes":{"index":0},"scene_order":[2,1,3]})",
         "The scene order changed"},
        {R"({"scene_ids":[3],"changes":{"index":3}})", "Invalid scene index"},
        {R"({"scene_ids":[9],"changes":{"index":0}})", "Unknown scene"},
        {R"({"scene_ids":[9],"changes":{"easing":1}})", "Unknown scene"},
        {R"({"scene_ids":[1],"changes":{"name":"   "}})", "Enter a scene name"},
        {R"({"scene_ids":[1],"changes":{"name":"Outro"}})", taken},
        {R"({"scene_ids":[1],"changes":{"name":"Logo"}})", taken},
        {R"({"scene_ids":[1],"changes":{"name":"Overlay"}})", taken},
        {R"({"scene_ids":[1],"changes":{"name":"Badge"}})", taken},
        {R"({"scene_ids":[1],"changes":{"transition":3}})", "Invalid scene transition setting"},
        {R"({"scene_ids":[1],"changes":{"easing":41}})", "Invalid scene transition setting"},
        {R"({"scene_ids":[1],"changes":{"transition_ms":-1}})", "Invalid scene transition setting"},
        {R"({"scene_ids":[1],"changes":{"auto_advance":"yes"}})", "Expected a boolean"},
        {R"({"scene_ids":[1],"changes":{"perspective_z":0}})", "Invalid perspective origin"},
        {R"({"scene_ids":[1],"changes":{"perspective_x":10001}})", "Invalid perspective origin"},
        {R"({"scene_ids":[1],"changes":{"opacity":1}})", "Unknown scene property"},
        {R"({"scene_ids":[1],"changes":{"width":500},"scene_clocks":{"1":{"time_ms":4294967296}}})",
         "Invalid scene playhead"},
        {R"({"scene_ids":[1],"changes":{"width":500},"scene_clocks":{"1":{"timeline_id":9}}})",
         "Unknown scene timeline"},
        {R"({"scene_ids":[2,1],"changes":{"easing":2,"name":"Intro"}})",
         "Choose one scene to rename"},
        // A refusal for the second scene keeps nothing of the first.
        {R"({"scene_ids":[3,2],"changes":{"width":500},"scene_clocks":{"2":{"timeline_id":9}}})",
         "Unknown scene timeline"},
    };
    for (const auto& [arguments, message] : rows) {
        // The arguments identify the row in a failure message, since many rows share the same
        // expected text.
        SCOPED_TRACE(arguments);
        expect_refusal(run_on(manifest(), arguments), message);
    }
}

TEST(UpdateSceneProperties, WritesTheScenesAndTheirCurrentLayout) {
    // The paths in changed are JSON pointers into the document. Only the value at the first path
    // is compared with first, so the order of the list matters: put the path whose value is to be
    // checked in front. A null first skips that comparison.
    struct Row {
        const char* name;
        std::string manifest;
        const char* arguments;
        std::vector<std::string> changed; // below these members only
        const char* first;                // the first changed member afterwards
    };
    // Worked numbers: perspective_x 50 is stored as 50 / 100 = 0.5. Width 1024.7 gives a document
    // width of 1024, cut and not rounded up to 1025, and width 0.5 would be cut to 0 but gives 1.
    // A key at 400 leaves the duration of 1000 alone, while one at 1500 changes it too. Scene IDs
    // may come in any order, as 3 before 1 does here; the paths still follow the positions in the
    // document.
    const Row rows[] = {
        {"a name with its white space tidied",
         manifest(),
         R"({"scene_ids":[1],"changes":{"name":"  New   name  "}})",
         {"/scenes/0/name"},
         R"("New name")"},
        {"renaming to the present name",
         manifest(),
         R"({"scene_ids":[1],"changes":{"name":"Intro"}})",
         {},
         nullptr},
        {"an element name of another scene is free",
         manifest(),
         R"({"scene_ids":[2],"changes":{"name":"Logo"}})",
         {"/scenes/1/name"},
         R"("Logo")"},
        {"transition settings of several scenes",
         manifest(),
         R"({"scene_ids":[3,1],"changes":{"easing":40,"transition_ms":2147483647}})",
         {"/scenes/0/tsEasing", "/scenes/0/tsDuration", "/scenes/2/tsEasing",
          "/scenes/2/tsDuration"},
         "40"},
        {"the perspective origin in hundredths",
         manifest(),
         R"({"scene_ids":[3],"changes":{"perspective_x":50,"perspective_z":800}})",
         {"/scenes/2/respProps/0/values/perspectiveOrgX",
          "/scenes/2/respProps/0/values/perspectiveOrgZ"},
         "0.5"},
        {"a locked ratio in pixels sizes the other side",
         manifest(),
         R"({"scene_ids":[1],"changes":{"width":800}})",
         {"/scenes/0/respProps/0/values/path/w", "/scenes/0/respProps/0/values/path/h"},
         "800"},
        {"a locked ratio in percent",
         manifest(),
         R"({"scene_ids":[2],"changes":{"width":100}})",
         {"/scenes/1/respProps/0/values/path/w", "/scenes/1/respProps/0/values/path/h"},
         "1.0"},
        {"a change from a property track keeps the other side",
         manifest(),
         R"({"scene_ids":[1],"changes":{"width":800},"track_value":true})",
         {"/scenes/0/respProps/0/values/path/w"},
         "800"},
        {"a move to the front",
         manifest(),
         R"({"scene_ids":[3],"changes":{"index":0},"scene_order":[1,2,3]})",
         {"/scenes"},
         nullptr},
        {"every scene in pixels sizes the document",
         pixel_manifest(),
         R"({"scene_ids":[2,1],"changes":{"width":1024.7}})",
         {"/width", "/scenes/0/respProps/0/values/path/w", "/scenes/1/respProps/0/values/path/w"},
         "1024"},
        {"but never below 1",
         pixel_manifest(),
         R"({"scene_ids":[2,1],"changes":{"width":0.5}})",
         {"/width", "/scenes/0/respProps/0/values/path/w", "/scenes/1/respProps/0/values/path/w"},
         "1"},
        {"keyed at the scene's playhead in auto-keyframe mode",
         keyed_manifest(),
         R"({"scene_ids":[3],"changes":{"width":500},"scene_clocks":{"3":{"time_ms":400}}})",
         {"/scenes/2/respProps/0/values/path/w",
          "/scenes/2/timelines/timelines/0/respAnims/0/scene_animation"},
         "500"},
        {"keys past the duration lengthen it",
         keyed_manifest(),
         R"({"scene_ids":[3],"changes":{"width":500},"scene_clocks":{"3":{"time_ms":1500}}})",
         {"/scenes/2/respProps/0/values/path/w",
          "/scenes/2/timelines/timelines/0/respAnims/0/scene_animation",
          "/scenes/2/timelines/timelines/0/duration"},
         "500"},
        {"a scene record without its type, which it still lacks afterwards",
         untyped_manifest(),
         R"({"scene_ids":[1],"changes":{"width":640}})",
         {"/scenes/0/respProps/0/values/path/w"},
         "640"},
        {"some scenes leave the document as it is",
         pixel_manifest(),
         R"({"scene_ids":[1],"changes":{"width":1024}})",
         {"/scenes/0/respProps/0/values/path/w"},
         "1024"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto run = run_on(row.manifest, row.arguments);
        expect_changes_below(run, row.changed);
        // A successful edit returns an empty object; what it did shows only in the document.
        if (run.result) {
            EXPECT_EQ(text_of(*run.result), "{}");
        }
        // This test must come before front(): the row that renames a scene to its present name has
        // an empty list, and front() on an empty vector is undefined.
        if (row.first) {
            const json::Value* first = run.document_after.at_pointer(row.changed.front());
            ASSERT_TRUE(first);
            EXPECT_EQ(text_of(*first), compact(row.first));
        }
    }
}

// The table above compares just the first changed value, so this test checks the whole path
// record. In pixels, 400 by 300 widened to 800 gives a height of 300 * 800 / 400 = 600. In
// percent, 0.5 by 0.25 widened to 1.0 gives 0.25 * 1.0 / 0.5 = 0.5. The position and the units
// stay as they were.
TEST(UpdateSceneProperties, ALockedRatioSetsTheOtherSideInItsUnit) {
    auto pixels = run_on(manifest(), R"({"scene_ids":[1],"changes":{"width":800}})");
    ASSERT_TRUE(pixels.result) << pixels.result.error().message;
    EXPECT_EQ(text_of(*pixels.document_after.at_pointer("/scenes/0/respProps/0/values/path")),
              compact(R"({"h":600,"l":0,"t":0,"unitH":0,"unitW":0,"w":800})"));
    auto percent = run_on(manifest(), R"({"scene_ids":[2],"changes":{"width":100}})");
    ASSERT_TRUE(percent.result) << percent.result.error().message;
    EXPECT_EQ(text_of(*percent.document_after.at_pointer("/scenes/1/respProps/0/values/path")),
              compact(R"({"h":0.5,"l":0,"t":0,"unitH":1,"unitW":1,"w":1.0})"));
    // The table shows only that /scenes changed; here the resulting order is read back. Moving
    // scene 3 to index 0 shifts the others along, so 1, 2, 3 becomes 3, 1, 2. The call leaves out
    // scene_order, which is thus optional.
    auto moved = run_on(manifest(), R"({"scene_ids":[3],"changes":{"index":0}})");
    ASSERT_TRUE(moved.result);
    std::string order;
    // The IDs have one digit each, so joining them without a separator stays unambiguous.
    for (const json::Value& scene : moved.document_after.find("scenes")->as_array())
        order += text_of(*scene.find("id"));
    EXPECT_EQ(order, "312");
}

// 57 over 100 has to give the same number that the text 0.57 reads as, so writing a value back
// does not make it drift. A divisor of 1 keeps 250 an integer in the text, and a member that is
// absent, as perspectiveOrgZ is at first, gets added.
TEST(WriteRatioValue, StoresTheValueOverTheDivisor) {
    json::Value values = parse(R"({"perspectiveOrgX":0.57})");
    ASSERT_TRUE(write_ratio_value("perspectiveOrgX", parse("57"), 100, values));
    ASSERT_TRUE(write_ratio_value("perspectiveOrgZ", parse("250"), 1, values));
    EXPECT_EQ(text_of(values), compact(R"({"perspectiveOrgX":0.57,"perspectiveOrgZ":250})"));
}

} // namespace
} // namespace kesmo::project
