/*
 * Converts single elements and scenes with export_element, export_scene and build_scene_record,
 * and compares the records with exact JSON. scene_at_time_zero is tested on its own as well: it
 * writes the animated values at time 0 into the stored scene, which the exporters then build on.
 * The later tests follow one medium or symbol through both halves of a record, the element's
 * layouts under "elems" and the timeline's entries under "timelines". Those tests reach into the
 * record by JSON pointer, so a change to the record's shape shows up as a missing value.
 */
#include <gtest/gtest.h>

#include <kesmo/export/player/scenes.hpp>

#include "player_support.hpp"

namespace kesmo::html_export {
namespace {

using project::LayerKind;
using testing::json_of;
using testing::outcome;

// A group element with no layouts, so its record is short.
std::string element_of(std::string_view element) {
    return outcome(export_element(json_of(element), {}, {}));
}

TEST(SceneElements, MembersByKind) {
    struct Row {
        const char* name;
        const char* element;
        const char* expected;
    };
    // Members that are not stored come out as null, with a few exceptions: an unusable image type
    // becomes 0.0, a missing volume 100.0, and a stored volume is scaled, 0.35 to 35.0. A widget
    // writes either its resource or its address, never both in these rows, and the resource is
    // chosen by a boolean true; the text "true" is copied out but selects the address. Children
    // keep their stored order, 7 before 8, and an empty list writes no "elems". A child's failure
    // becomes the parent's.
    const Row rows[] = {
        {"an image", R"({"id": 2, "type": 0, "name": "Logo", "resourceId": 4, "imageType": 2})",
         R"({"id":2,"it":2.0,"k":0,"n":"Logo","rp":[],"rs":4})"},
        {"an image type that is no number", R"({"id": 2, "type": 0, "imageType": "svg"})",
         R"({"id":2,"it":0.0,"k":0,"n":null,"rp":[],"rs":null})"},
        {"a video without a volume", R"({"id": 3, "type": 2, "resourceId": 1, "autoplay": true,
                                         "controls": false, "preload": "auto", "loop": 1})",
         R"({"ap":true,"ct":false,"id":3,"k":2,"lo":1,"n":null,"pl":"auto","rp":[],"rs":1,)"
         R"("vol":100.0})"},
        {"an audio at 35 percent", R"({"id": 3, "type": 1, "volume": 0.35})",
         R"({"ap":null,"ct":null,"id":3,"k":1,"lo":null,"n":null,"pl":null,"rp":[],"rs":null,)"
         R"("vol":35.0})"},
        {"a widget from a resource", R"({"id": 4, "type": 3, "useresource": true,
            "resourceId": 9, "url": "https://a.example", "HTMLSelected": "index.html",
            "HTMLWidgetType": 1})",
         R"({"HTMLSelected":"index.html","HTMLWidgetType":1,"id":4,"k":3,"n":null,"rp":[],)"
         R"("rs":9,"srcdoc":null,"useresource":true})"},
        {"a widget from an address", R"({"id": 4, "type": 3, "useresource": "true",
            "resourceId": 9, "url": "https://a.example"})",
         R"({"HTMLSelected":null,"HTMLWidgetType":null,"id":4,"k":3,"n":null,"rp":[],)"
         R"("srcdoc":null,"url":"https://a.example","useresource":"true"})"},
        {"a symbol", R"({"id": 5, "type": 7, "resourceId": 2, "autoplay": false})",
         R"({"ap":false,"id":5,"k":7,"n":null,"rp":[],"rs":2})"},
        {"a custom element", R"({"id": 6, "type": 12, "ch": ["section", "<b>x</b>"]})",
         R"({"ch":["section","<b>x</b>"],"id":6,"k":12,"n":null,"rp":[]})"},
        {"empty children", R"({"id": 6, "type": 6, "children": []})",
         R"({"id":6,"k":6,"n":null,"rp":[]})"},
        {"children back to front", R"({"id": 6, "type": 6, "children": [
            {"id": 7, "type": 4}, {"id": 8, "type": 5}]})",
         R"({"elems":[{"id":7,"k":4,"n":null,"rp":[]},{"id":8,"k":5,"n":null,"rp":[]}],)"
         R"("id":6,"k":6,"n":null,"rp":[]})"},
        {"handlers", R"({"id": 6, "type": 9, "events": [{"event": 100, "action": 48}]})",
         R"({"e":[[100,[48]]],"id":6,"k":9,"n":null,"rp":[]})"},
        {"type 10", R"({"id": 6, "type": 10})", "Unsupported element type 10"},
        {"type 13", R"({"id": 6, "type": 13})", "Unsupported element type 13"},
        {"no type", R"({"id": 6})", "Missing integer type"},
        {"no id", R"({"type": 6, "id": "6"})", "Missing integer id"},
        {"children that are no list", R"({"id": 6, "type": 6, "children": {}})",
         "Expected an array"},
        {"a child that fails", R"({"id": 6, "type": 6, "children": [{"id": 7, "type": 10}]})",
         "Unsupported element type 10"},
        {"layouts that are no list", R"({"id": 6, "type": 6, "respProps": 1})",
         "Expected an array"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(element_of(row.element), row.expected);
    }
}

// A scene record's own members, with the elements left out.
std::string scene_members(const Result<json::Value>& record) {
    // A failure is returned as its message, so rows that expect an error use the same column as
    // the others.
    if (!record)
        return record.error().message;
    // The record is const, so the members are erased from a copy. Erasing a key that is not there
    // does nothing, which matters because "elems" is missing from scenes without children.
    json::Value copy = *record;
    for (std::string_view key : {"elems", "rp", "id", "k", "n"})
        copy.as_object().erase(key);
    return json::write_compact(copy);
}

TEST(Scenes, TransitionsAndTimelineState) {
    struct Row {
        const char* name;
        const char* scene;
        const char* expected;
    };
    // "st" holds the type, then the duration, then as many operands as the type takes: type 2
    // gives [2,700,3,1], type 1 drops the direction, and type 4 drops the easing too. Type 0
    // writes [0,0] without looking at the duration, so even a text there passes. Absent and wrong
    // differ: a missing type or duration reads as 0, while null or text is an error. autoKeyTime
    // comes from the timeline named by current_timeline, 70 here, but currentTime stays 0 although
    // 80.5 is stored.
    const Row rows[] = {
        {"no timelines", R"({"id": 1, "type": 8, "tsType": 0, "autoAdvance": true})",
         R"({"aa":true,"autoKeyTime":0,"currentTime":0,"sceneLayer":0,"st":[0,0],)"
         R"("timelines":[]})"},
        {"a push", R"({"id": 1, "type": 8, "tsType": 2, "tsDuration": 700, "tsEasing": 3,
                       "tsDirection": 1})",
         R"({"aa":null,"autoKeyTime":0,"currentTime":0,"sceneLayer":0,"st":[2,700,3,1],)"
         R"("timelines":[]})"},
        {"a fade", R"({"id": 1, "type": 8, "tsType": 1, "tsDuration": 700, "tsEasing": 3,
                       "tsDirection": 1})",
         R"({"aa":null,"autoKeyTime":0,"currentTime":0,"sceneLayer":0,"st":[1,700,3],)"
         R"("timelines":[]})"},
        {"no transition reads no duration", R"({"id": 1, "type": 8, "tsType": 0,
                                                "tsDuration": "long"})",
         R"({"aa":null,"autoKeyTime":0,"currentTime":0,"sceneLayer":0,"st":[0,0],)"
         R"("timelines":[]})"},
        {"types 3 to 5 take no operands", R"({"id": 1, "type": 8, "tsType": 4,
                                              "tsDuration": 100, "tsEasing": 3})",
         R"({"aa":null,"autoKeyTime":0,"currentTime":0,"sceneLayer":0,"st":[4,100],)"
         R"("timelines":[]})"},
        {"the current timeline's state", R"({"id": 1, "type": 8, "tsType": -1, "tsDuration": 0,
            "timelines": {"current_timeline": 2, "timelines": [
                {"id": 1, "auto_keyframe_time": 50, "current_time": 60},
                {"id": 2, "auto_keyframe_time": 70, "current_time": 80.5}]}})",
         R"({"aa":null,"autoKeyTime":70,"currentTime":0,"sceneLayer":0,"st":[-1,0],)"
         R"("timelines":[{"dur":null,"id":1,"n":null},{"dur":null,"id":2,"n":null}]})"},
        {"type 7", R"({"id": 1, "type": 8, "tsType": 7, "tsDuration": 1})",
         "Unsupported scene transition"},
        // Stored without them, as the editor reads them: no transition.
        {"no transition stored", R"({"id": 1, "type": 8})",
         R"({"aa":null,"autoKeyTime":0,"currentTime":0,"sceneLayer":0,"st":[0,0],)"
         R"("timelines":[]})"},
        {"a fade stored without its duration", R"({"id": 1, "type": 8, "tsType": 1,
                                                    "tsEasing": 3})",
         R"({"aa":null,"autoKeyTime":0,"currentTime":0,"sceneLayer":0,"st":[1,0,3],)"
         R"("timelines":[]})"},
        {"a duration that is no integer", R"({"id": 1, "type": 8, "tsType": 1,
                                              "tsDuration": "long"})",
         "Missing integer tsDuration"},
        {"a transition that is no integer", R"({"id": 1, "type": 8, "tsType": null})",
         "Missing integer tsType"},
        {"timelines that are no list", R"({"id": 1, "type": 8, "tsType": 0,
                                           "timelines": {"timelines": 2}})",
         "Expected an array"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // export_scene leaves a scene without timelines with an empty list; the empty main
        // timeline is supplied by the export of the whole document.
        EXPECT_EQ(scene_members(export_scene(json_of(row.scene), {}, LayerKind::Main, {})),
                  row.expected);
    }
}

// A scene is of the scene kind unless it says otherwise; its elements must
// say what they are.
TEST(Scenes, AStoredSceneWithoutItsKindIsAScene) {
    // The kind is filled in as 8 when it is missing.
    EXPECT_EQ(outcome(export_scene(json_of(R"({"id": 1, "tsType": 0})"), {}, LayerKind::Main, {})),
              R"({"aa":null,"autoKeyTime":0,"currentTime":0,"id":1,"k":8,"n":null,"rp":[],)"
              R"("sceneLayer":0,"st":[0,0],"timelines":[]})");
    // A kind that is present but of the wrong type is not replaced by the default.
    EXPECT_EQ(outcome(export_scene(json_of(R"({"id": 1, "type": "8"})"), {}, LayerKind::Main, {})),
              "Missing integer type");
    // The default does not reach down to the children, so an element without a type still fails.
    EXPECT_EQ(outcome(export_scene(json_of(R"({"id": 1, "children": [{"id": 2}]})"), {},
                                   LayerKind::Main, {})),
              "Missing integer type");
}

// A scene of one text element whose first timeline holds the tracks given
// for it (in the base layout).
json::Value animated_scene(std::string_view keyframes, std::string_view values = "{}",
                           std::string_view presets = "[]") {
    // Element 3 sits inside group 2, so applying a track has to search below the top level. The
    // tracks are in the timeline with id 2; the one before it has an empty respAnims and
    // contributes nothing. The arguments are pasted in as JSON, values for the element's base
    // layout and presets as a list beside its keyframes.
    return json_of(R"({"id": 1, "type": 8, "tsType": 0, "children": [
        {"id": 2, "type": 6, "children": [{"id": 3, "type": 4,
            "respProps": [{"hLayoutId": 0, "vLayoutId": 0, "values": )" +
                   std::string(values) + R"(}]}]}],
        "timelines": {"timelines": [{"id": 1, "respAnims": []},
            {"id": 2, "respAnims": [{"hLayoutId": 0, "vLayoutId": 0, "animations": [
                {"element_id": 3, "keyframes": )" +
                   std::string(keyframes) + R"(, "preset_anims": )" + std::string(presets) +
                   "}]}]}]}}");
}

// The base values of element 3 once the values at time 0 are written.
std::string initial_values(const json::Value& scene) {
    // The result is still a scene in its stored form, not a player record, so the pointer below
    // uses the stored names and follows the nesting of animated_scene(): the group, then the text
    // element, then its first layout. That path exists because animated_scene() writes "values"
    // every time.
    auto written = scene_at_time_zero(scene, LayerKind::Main);
    if (!written)
        return written.error().message;
    return json::write_compact(*written->at_pointer("/children/0/children/0/respProps/0/values"));
}

TEST(Scenes, ValuesAtTimeZero) {
    struct Row {
        const char* name;
        json::Value scene;
        const char* expected;
    };
    // The first key comes at 500 and goes from 10 to 20, so until then the element shows 10. That
    // makes 10 the expected width at time 0, and 20 would mean the wrong side of the key was read.
    const std::string later_key =
        R"([{"type": 16, "keyValues": [{"time": 500, "value": {"val": 20},
                                         "valueMinus": {"val": 10}}]}])";
    // Preset tracks are read after the element's own keyframes. A preset that begins at 0 wins
    // with 30, while one that begins at 5 leaves the 10 from the first track. A width of -20 is
    // raised to 0 and the stored height of 50 remains beside it. Missing value groups are created
    // as needed, but a stored group of the wrong type, such as an array for "border", is an error
    // and is not overwritten. Channel 22 is refused rather than skipped.
    const Row rows[] = {
        {"a first key later than 0 gives the value before it", animated_scene(later_key),
         R"({"border":{"width":10}})"},
        {"a first key at 0 gives its value",
         animated_scene(R"([{"type": 16, "keyValues": [{"time": 0, "value": {"val": 20},
                                                        "valueMinus": {"val": 10}}]}])"),
         R"({"border":{"width":20}})"},
        {"a later track of the channel starting at 0 replaces the first",
         animated_scene(later_key, "{}",
                        R"([{"effectId": 2000, "effectOptions": {"textAnim": 0}, "keyframes": [
                            {"type": 16, "keyValues": [{"time": 0, "value": {"val": 30}}]}]}])"),
         R"({"border":{"width":30}})"},
        {"one starting later does not",
         animated_scene(later_key, "{}",
                        R"([{"effectId": 2000, "effectOptions": {"textAnim": 0}, "keyframes": [
                            {"type": 16, "keyValues": [{"time": 5, "value": {"val": 30}}]}]}])"),
         R"({"border":{"width":10}})"},
        {"a negative width is 0",
         animated_scene(R"([{"type": 4, "keyValues": [{"time": 0, "value": {"val": -20}}]}])",
                        R"({"path": {"w": 100, "h": 50}})"),
         R"({"path":{"h":50,"w":0}})"},
        {"a key without the value before gives its value",
         animated_scene(R"([{"type": 14, "keyValues": [{"time": 300, "value": {"val": 0.5}}]}])"),
         R"({"opacity":0.5})"},
        {"values that are no object", animated_scene(later_key, "3"), "Expected an object"},
        {"a group that is no object", animated_scene(later_key, R"({"border": []})"),
         "Expected an object"},
        {"a channel the player lacks",
         animated_scene(R"([{"type": 22, "keyValues": [{"time": 0, "value": {"val": 1}}]}])"),
         "Unsupported animated property 22"},
        {"a track needs its channel", animated_scene(R"([{"keyValues": []}])"),
         "Missing integer type"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(initial_values(row.scene), row.expected);
    }
    // The scene itself is left as it was.
    const json::Value scene = animated_scene(later_key);
    // The copy is taken before the export, because the exporter writes the values at time 0 and
    // must do so on a scene of its own, not on the caller's.
    const json::Value before = scene;
    // Success is required first: an export that failed early would leave the scene untouched and
    // prove nothing.
    ASSERT_TRUE(export_scene(scene, {}, LayerKind::Main, {}));
    EXPECT_EQ(scene, before);
}

TEST(Scenes, TextAnimationFlagsAndThreeDimensions) {
    // Two presets with textAnim 1 and 2 on the same element combine to 3. The result belongs to
    // the text element two levels down, and the scene's own record must not carry it.
    const json::Value scene =
        animated_scene("[]", "{}",
                       R"([{"effectId": 2000, "effectOptions": {"textAnim": 1}, "keyframes": []},
            {"effectId": 2001, "effectOptions": {"textAnim": 2}, "keyframes": []}])");
    auto record = export_scene(scene, {}, LayerKind::Main, {});
    ASSERT_TRUE(record) << record.error().message;
    EXPECT_EQ(json::write_compact(*record->at_pointer("/elems/0/elems/0/taf")), "3");
    EXPECT_EQ(record->find("taf"), nullptr);
    EXPECT_EQ(record->find("t3d"), nullptr);

    // A preset without options is an error, not a preset without text animation.
    const json::Value no_options = animated_scene("[]", "{}", R"([{"effectId": 2000}])");
    EXPECT_EQ(outcome(export_scene(no_options, {}, LayerKind::Main, {})),
              "Missing integer textAnim");

    struct Row {
        const char* values;
        bool three_d;
    };
    // The scene is marked once an element has a value that leaves the plane, and the neutral
    // values are not all 0: scaleZ 1, perspectiveOrgZ 1200 and perspectiveOrgX 0.5 count as flat.
    // So perspectiveOrgY 0.25 sets the mark, being away from the middle. A rotateX given as the
    // text "30" is not read as a number and does not set it.
    const Row rows[] = {
        {R"({"transform": {"rotateY": 30}})", true},
        {R"({"transform2d": {"translateZ": -1}})", true},
        {R"({"transform": {"scaleZ": 1, "originZ": 0, "rotateX": "30"}})", false},
        {R"({"perspectiveOrgZ": 1200, "perspectiveOrgX": 0.5})", false},
        {R"({"perspectiveOrgY": 0.25})", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.values);
        auto deep = export_scene(animated_scene("[]", row.values), {}, LayerKind::Main, {});
        ASSERT_TRUE(deep) << deep.error().message;
        // Presence is what is compared, since a flat scene leaves "t3d" out instead of writing
        // false.
        EXPECT_EQ(deep->find("t3d") != nullptr, row.three_d);
    }
}

TEST(Scenes, TheAcrossLayerAnimatesByBracketedIds) {
    // The element id of the track is the list [4] instead of the number 4. The element's layout
    // has no "values" either, so the opacity of 0.25 also shows that the group is created.
    const json::Value layer = json_of(R"({"id": 1, "type": 8, "tsType": 0,
        "children": [{"id": 4, "type": 5, "respProps": [{"hLayoutId": 0, "vLayoutId": 0}]}],
        "timelines": {"timelines": [{"id": 1, "respAnims": [{"hLayoutId": 0, "vLayoutId": 0,
            "animations": [{"element_id": [4], "keyframes": [
                {"type": 14, "keyValues": [{"time": 0, "value": {"val": 0.25}}]}]}]}]}]}})");
    auto across = scene_at_time_zero(layer, LayerKind::Across);
    ASSERT_TRUE(across) << across.error().message;
    EXPECT_EQ(json::write_compact(*across->at_pointer("/children/0/respProps/0/values")),
              R"({"opacity":0.25})");
    // The same data read as a main scene matches no element, since the bracketed id is not taken
    // for 4. This is no error; the scene comes back unchanged.
    auto main = scene_at_time_zero(layer, LayerKind::Main);
    ASSERT_TRUE(main) << main.error().message;
    EXPECT_EQ(*main, layer);
}

TEST(Scenes, MediaStartedByPlaybacksDoNotAutoplayInThoseLayouts) {
    // The video autoplays and has one stored layout, 0, 0, whereas the playback that starts it at
    // time 0 is in layout 1, 0. The mark must therefore land in a layout the element has no entry
    // for.
    const json::Value scene = json_of(R"({"id": 1, "type": 8, "tsType": 0,
        "children": [{"id": 7, "type": 2, "autoplay": true, "duration": 4000,
                      "respProps": [{"hLayoutId": 0, "vLayoutId": 0, "values": {}}]}],
        "timelines": {"timelines": [{"id": 1, "respAnims": [{"hLayoutId": 1, "vLayoutId": 0,
            "animations": [{"element_id": 7, "playback": [{"action": 40,
                "event_value": {"action_time": 0}}]}]}]}]}})");
    ExportContext context;
    // The marks depend on this list of layouts being present in the context, and it has to include
    // 1, 0 for the playback there to be considered.
    context.layouts = std::vector<project::LayoutPair>{{0, 0}, {1, 0}};
    auto record = build_scene_record(scene, {}, LayerKind::Main, context);
    ASSERT_TRUE(record) << record.error().message;
    // In the base layout no playback starts the video, so it keeps its autoplay, written out
    // explicitly. The other layout gets a new entry whose sole member turns it off.
    EXPECT_EQ(json::write_compact(*record->at_pointer("/elems/0/rp/0/2/ap")), "true");
    EXPECT_EQ(json::write_compact(*record->at_pointer("/elems/0/rp/1")), R"([1,0,{"ap":false}])");

    // Not without the layouts, nor on the across-scene layer.
    for (auto [layer, layouts] :
         {std::pair{LayerKind::Main, false}, std::pair{LayerKind::Across, true}}) {
        // A fresh context is made on each pass so that the layouts set for one case do not carry
        // over to the other.
        ExportContext other;
        if (layouts)
            other.layouts = context.layouts;
        auto plain = build_scene_record(scene, {}, layer, other);
        ASSERT_TRUE(plain) << plain.error().message;
        // Without marking, "ap" is missing from the base layout altogether, which differs from
        // being false there: the element's own autoplay then applies.
        EXPECT_EQ(plain->at_pointer("/elems/0/rp/0/2/ap"), nullptr);
        EXPECT_EQ(plain->at_pointer("/elems/0/rp/1"), nullptr);
    }
}

// An autoplaying medium plays from 0 until its first playback in every
// export, not only where layouts are marked.
TEST(Scenes, AutoplayingMediaPlayFromZeroBeforeTheirFirstPlayback) {
    // Held in a variable that outlives the loop, because the list below stores the bare pointer
    // from c_str().
    const std::string spans_of_paused = R"([{"a":[4,0],"d":0,"t":1000}])";
    for (auto [autoplay, spans] :
         {std::pair{"true", R"([{"a":[1,0,1.0],"d":1000,"t":0},{"a":[4,1000],"d":0,"t":1000}])"},
          std::pair{"false", spans_of_paused.c_str()}}) {
        // The playback comes at 1000. With autoplay a span from 0 with length 1000 is put in front
        // of it, and the entry at 1000 then carries position 1000 instead of 0, since the medium
        // has been running until then. Without autoplay nothing precedes the entry and its
        // position is 0.
        const json::Value scene = json_of(std::string(R"({"id": 1, "type": 8, "tsType": 0,
            "children": [{"id": 7, "type": 2, "duration": 4000, "autoplay": )") +
                                          autoplay + R"(,
                          "respProps": [{"hLayoutId": 0, "vLayoutId": 0, "values": {}}]}],
            "timelines": {"timelines": [{"id": 1, "respAnims": [{"hLayoutId": 0, "vLayoutId": 0,
                "animations": [{"element_id": 7, "playback": [{"action": 43,
                    "event_value": {"action_time": 1000}}]}]}]}]}})");
        // The empty context has no layouts, so the leading span must appear even though the
        // autoplay marks do not; the last check of the loop confirms their absence.
        auto record = build_scene_record(scene, {}, LayerKind::Main, ExportContext{});
        ASSERT_TRUE(record) << record.error().message;
        const json::Value* written = record->at_pointer("/timelines/0/ra/0/2/0/1/0/1");
        // A changed record shape would make the pointer null, so the test stops here and prints
        // the whole record instead of dereferencing it.
        ASSERT_NE(written, nullptr) << json::write_compact(*record);
        EXPECT_EQ(json::write_compact(*written), spans) << "autoplay " << autoplay;
        EXPECT_EQ(record->at_pointer("/elems/0/rp/0/2/ap"), nullptr);
    }
}

// A symbol's length depends on the instance's size, which picks the
// symbol's layout: the playback is measured on the scene as it is at time 0.
TEST(Scenes, SymbolPlaybacksMeasureTheInstanceAtTimeZero) {
    // The symbol lasts 1000 by its timeline, but its layout for widths from 300 up has a key at
    // 2500 and so runs until then. The two lengths differ, which lets the measured length reveal
    // which layout was chosen.
    const json::Value resources = json_of(R"([{"id": 9, "type": 3, "symbolData": {
        "layoutBreakpoints": {"h": [[0, 0], [1, 300]]},
        "scenes": [{"id": 1, "type": 8, "tsType": 0, "timelines": {"timelines": [
            {"id": 1, "duration": 1000, "respAnims": [{"hLayoutId": 1, "vLayoutId": 0,
                "animations": [{"element_id": 2, "keyframes": [{"type": 14, "keyValues": [
                    {"time": 2500, "value": {"val": 1}}]}]}]}]}]}}]}}])");
    auto scene_keying_width = [](std::string_view width) {
        // The stored width stays 100 in both cases and only the key at time 0 varies. A length
        // measured on the stored scene would therefore be 1000 for either width.
        return json_of(R"({"id": 1, "type": 8, "tsType": 0, "children": [
            {"id": 3, "type": 7, "resourceId": 9, "respProps": [{"hLayoutId": 0, "vLayoutId": 0,
                "values": {"path": {"l": 0, "t": 0, "w": 100, "h": 50}}}]}],
            "timelines": {"timelines": [{"id": 1, "respAnims": [{"hLayoutId": 0, "vLayoutId": 0,
                "animations": [{"element_id": 3,
                    "playback": [{"action": 20, "event_value": {"action_time": 0}}],
                    "keyframes": [{"type": 4, "unit": "px", "keyValues": [
                        {"time": 0, "value": {"val": )" +
                       std::string(width) + "}}]}]}]}]}]}}");
    };
    ExportContext context;
    // The symbol must be found through the context, because the element holds no more than the
    // resource id 9.
    context.resources = resources.as_array();
    context.stage = {800, 600};
    // Exports the scene and returns the length of the first span of the symbol's playback as text.
    // ASSERT cannot be used in a function that returns a value, so a failed export is recorded
    // with EXPECT and the code goes on with a null pointer.
    auto span_length = [&](std::string_view width) {
        auto record = export_scene(scene_keying_width(width), {}, LayerKind::Main, context);
        EXPECT_TRUE(record) << record.error().message;
        const json::Value* span =
            record ? record->at_pointer("/timelines/0/ra/0/2/0/1/0/1/0/d") : nullptr;
        // A missing span becomes a readable text that matches neither expected length, so the
        // comparison fails without a null dereference.
        return span != nullptr ? json::write_compact(*span) : "(no span)";
    };
    // Stored 100 px wide, the instance plays the symbol's current layout.
    EXPECT_EQ(span_length("100"), "1000");
    // Keyed 400 px wide at 0, it plays the symbol's layout for 300 px and up.
    EXPECT_EQ(span_length("400"), "2500");
}

} // namespace
} // namespace kesmo::html_export
