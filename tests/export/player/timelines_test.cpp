/*
 * Builds small scenes as JSON text, exports their timelines and compares the result with the
 * expected JSON or error message. The helpers assemble the text from the inside out: playback_at
 * goes into layout_playing, which goes into a timeline, which scene_with wraps in a scene. The
 * export context decides whether triggers are written, so most tests use publishing() and some
 * repeat a scene with a default context to show them left out. One test also passes a map that the
 * export fills with the layouts where media autoplay.
 */
#include <gtest/gtest.h>

#include <kesmo/export/player/timelines.hpp>

#include "player_support.hpp"

namespace kesmo::html_export {
namespace {

using testing::json_of;
using testing::outcome;

// A scene whose first timeline is the one given, with the children given.
json::Value scene_with(std::string_view timeline, std::string_view children = "[]",
                       std::string_view more_timelines = "") {
    // The pieces are spliced in as raw JSON. The children must be a whole array, and further
    // timelines must bring their own leading comma, because they follow the first one directly.
    return json_of(R"({"id": 1, "type": 8, "children": )" + std::string(children) +
                   R"(, "timelines": {"timelines": [)" + std::string(timeline) +
                   std::string(more_timelines) + "]}}");
}

// The map is an optional output beside the returned text. Tests that do not look at autoplay leave
// it null, and the export must work without it.
std::string timelines_of(const json::Value& scene, const ExportContext& context,
                         LayoutAutoplayMap* autoplay = nullptr) {
    return outcome(export_timelines(scene, context, autoplay));
}

// Changes only the actions switch. A default context leaves triggers out of the export.
ExportContext publishing() {
    ExportContext context;
    context.actions = IncludeActions::Yes;
    return context;
}

// One trigger is itself an array of actions, here with a single action 70, so the tests join
// several of them with commas inside a "triggers" list. Time 1000 and element 2 are exported as
// [1000,[[70,2]]].
std::string trigger(int time, int element) {
    return R"([{"action": 70, "action_data": {"element_id": )" + std::to_string(element) +
           R"(}, "event_value": {"action_time": )" + std::to_string(time) + "}}]";
}

// Shows which members are always written and which are optional: "dur" and "n" appear as null when
// not stored, while an explicit duration of 0 gives no "minDur". Labels become an object keyed by
// name, so the second "b", 400, replaces 300 and "a" is written first. Wrong types are refused
// with a message, not skipped.
TEST(Timelines, RecordMembers) {
    struct Row {
        const char* name;
        const char* timeline;
        const char* expected;
    };
    const Row rows[] = {
        {"the copies", R"({"id": 3, "name": "Main", "duration": 5000, "explicit_duration": 0})",
         R"([{"dur":5000,"id":3,"n":"Main"}])"},
        {"an explicit duration", R"({"id": 3, "duration": 5000, "explicit_duration": 2500})",
         R"([{"dur":5000,"id":3,"minDur":2500,"n":null}])"},
        {"labels, the later of a name winning", R"({"id": 1, "map_label_to_ts": [
            {"label_name": "b", "label_value": 300}, {"label_name": "a", "label_value": 10},
            {"label_name": "b", "label_value": 400}]})",
         R"([{"dur":null,"id":1,"l":{"a":10,"b":400},"n":null}])"},
        {"a label named by a number", R"({"map_label_to_ts": [{"label_name": 4}]})",
         "Invalid timeline label"},
        {"handlers", R"({"id": 1, "events": [{"event": 153, "action": 48}]})",
         R"([{"dur":null,"e":[[153,[48]]],"id":1,"n":null}])"},
        {"layouts that are no list", R"({"respAnims": 4})", "Expected an array"},
        {"animations need their layout", R"({"respAnims": [{"hLayoutId": 0,
            "animations": [{"element_id": 2}]}]})",
         "Missing integer vLayoutId"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(timelines_of(scene_with(row.timeline), publishing()), row.expected);
    }
}

// Triggers are stored at 3000, 1000, 2000 and 2000. The two at 2000 must keep their stored order,
// element 3 before element 4, so the sort has to be stable. The null and the empty array between
// them are skipped.
TEST(Timelines, TriggersSortByTimeAndNeedTheActionsSwitch) {
    const json::Value scene =
        scene_with(R"({"id": 1, "triggers": [)" + trigger(3000, 1) + "," + trigger(1000, 2) +
                   ", null, []," + trigger(2000, 3) + "," + trigger(2000, 4) + "]}");
    EXPECT_EQ(timelines_of(scene, publishing()),
              R"([{"dur":null,"id":1,"n":null,)"
              R"("t":[[1000,[[70,2]]],[2000,[[70,3]]],[2000,[[70,4]]],[3000,[[70,1]]]]}])");
    EXPECT_EQ(timelines_of(scene, ExportContext{}), R"([{"dur":null,"id":1,"n":null}])");

    // Skipping stops at null and empty entries: an action that is not wrapped in an array is an
    // error, and so is a wrapped one without its time.
    EXPECT_EQ(timelines_of(scene_with(R"({"triggers": [{"action": 70}]})"), publishing()),
              "Expected an array");
    EXPECT_EQ(timelines_of(scene_with(R"({"triggers": [[{"action": 70}]]})"), publishing()),
              "Missing integer action_time");
}

// The channels are stored as types 14, 0 and 6 but written in ascending order of type: "lt",
// "pos", "o", then "p" for type 60. Preset tracks join the channel they animate as a third item,
// grouped by effect id. As only a preset uses type 60, the channel's own list there is empty.
TEST(Timelines, ChannelItemsInCodeOrderWithPresetsAndMarkers) {
    const json::Value scene = scene_with(R"({"id": 1, "respAnims": [
        {"hLayoutId": 0, "vLayoutId": 0, "animations": [
            {"element_id": 2, "auto_orient": true, "keyframes": [
                {"type": 14, "unit": "%", "keyValues": [{"time": 0, "value": {"val": 0.5}}]},
                {"type": 0, "unit": "px", "keyValues": [{"time": 0, "value": {"val": 4}}]},
                {"type": 6, "keyValues": [{"time": 0, "value": {"x": 1, "y": 1}}],
                 "motionPath": {"points": [{"time": 0, "x": 1, "y": 1}]}}],
             "preset_anims": [
                {"effectId": 2001, "auto_morph": false, "effectOptions": {"textAnim": 1,
                    "textAnimDelay": 50, "animObject": true, "delayEasing": 3,
                    "textDirection": -3, "textPosition": 25},
                 "keyframes": [
                    {"type": 14, "unit": "%", "keyValues": [
                        {"time": 1000, "value": {"val": 0}, "valueMinus": {"val": 0}},
                        {"time": 1600, "value": {"val": 1}, "valueMinus": {"val": 1}}],
                     "keyframeSegments": [{"hasTransition": true, "easingCurve": 4}]},
                    {"type": 60, "unit": "path", "keyValues": [
                        {"time": 1200, "value": {"val": {}}}]}]},
                {"effectId": 2002, "effectOptions": {"textAnim": 0, "textAnimDelay": 50,
                                                     "textPosition": "25"},
                 "keyframes": [{"type": 14, "unit": "%", "keyValues": [
                    {"time": 1000, "value": {"val": 1}, "valueMinus": {"val": 0}}]}]},
                {"effectId": 2003, "keyframes": []}]}]},
        {"hLayoutId": 1, "vLayoutId": 0, "animations": [{"element_id": 2}]},
        {"hLayoutId": 2, "vLayoutId": 0, "scene_animation": {"element_id": 1,
            "keyframes": [{"type": 96, "keyValues": [{"time": 0, "value": {"val": 900}}]}]}}]})");
    // Each preset with tracks also gets a marker spanning them: effect 2001 runs from 1000 to
    // 1600, so "t" is 1000 and "d" is 600. A delay of 50 gives 50.0 with textAnim 1 but 0.05 with
    // textAnim 0, and a text position stored as a string is dropped. Effect 2003 has no tracks and
    // leaves nothing, nor does layout 1,0, whose element has none. The scene animation is listed
    // under 0, not under its element id 1.
    EXPECT_EQ(
        timelines_of(scene, publishing()),
        R"([{"dur":null,"id":1,"n":null,"ra":[[0,0,[[2,[)"
        R"(["lt",[{"d":0,"e":"4px","s":"4px","t":0}]],)"
        R"(["pos",[{"ao":1,"cp":[[1,1,null,null,null,null]],"d":0,"e":[1,1],"s":[1,1],"t":0}]],)"
        R"(["o",[{"d":0,"e":50.0,"s":50.0,"t":0}],)"
        R"([[2001,[{"d":600,"e":100.0,"es":4,"s":0.0,"t":1000}]],)"
        R"([2002,[{"d":0,"e":100.0,"s":0.0,"t":1000}]]]],)"
        R"(["p",[],[[2001,[{"d":0,"dm":1,"e":[[],null,null],"s":[[],null,null],"t":1200}]]]]],)"
        R"({"2001":{"ao":1,"d":600,"de":3,"t":1000,"ta":1,"td":50.0,"to":-3,"tp":25},)"
        R"("2002":{"ao":0,"d":0,"de":null,"t":1000,"ta":0,"td":0.05,"to":null}}]]],)"
        R"([2,0,[[0,[["psoZ",[{"d":0,"e":"900","s":"900","t":0}]]],{}]]]]}])");
}

// A video autoplaying in one scene, and the playbacks that start it.
constexpr const char* video_children =
    R"([{"id": 7, "type": 2, "autoplay": true, "duration": 4000, "resourceId": 5}])";

// The speed is stored in percent, so 100 shows up as 1.0 in the exported playback.
std::string playback_at(int time) {
    return R"({"action": 40, "action_data": {"speed": 100},
               "event_value": {"action_time": )" +
           std::to_string(time) + "}}";
}

// The element id is passed as JSON text, not as a number, so that callers can also give a list
// such as [7] or a quoted string. The vertical layout is fixed at 0.
std::string layout_playing(int horizontal, std::string_view element_id, int time) {
    return R"({"hLayoutId": )" + std::to_string(horizontal) +
           R"(, "vLayoutId": 0, "animations": [{"element_id": )" + std::string(element_id) +
           R"(, "playback": [)" + playback_at(time) + "]}]}";
}

// A playback becomes a "pb" span that lasts as long as the video, 4000. Both timelines get their
// span, but the map receives just layout 1,0 from the first timeline and not 2,0 from the second.
TEST(Timelines, PlaybacksGiveSpansAndMarkWhereMediaAutoplay) {
    const std::string first = R"({"id": 1, "respAnims": [)" + layout_playing(1, "7", 0) + "]}";
    const std::string second = R"(, {"id": 2, "respAnims": [)" + layout_playing(2, "7", 0) + "]}";
    const json::Value scene = scene_with(first, video_children, second);
    LayoutAutoplayMap autoplay;
    EXPECT_EQ(timelines_of(scene, publishing(), &autoplay),
              R"([{"dur":null,"id":1,"n":null,"ra":[[1,0,[[7,[["pb",[{"a":[1,0,1.0],"d":4000,)"
              R"("t":0}]]],{}]]]]},{"dur":null,"id":2,"n":null,"ra":[[2,0,[[7,[["pb",[{"a":)"
              R"([1,0,1.0],"d":4000,"t":0}]]],{}]]]]}])");
    EXPECT_EQ(autoplay, (LayoutAutoplayMap{{7, {{1, 0}}}}));

    // A first playback later than 0: the medium also plays from 0 first.
    const json::Value later = scene_with(
        R"({"id": 1, "respAnims": [)" + layout_playing(0, "7", 500) + "]}", video_children);
    // The map is used again, so it is emptied to keep the first scene's entry for layout 1,0 out
    // of the next comparison.
    autoplay.clear();
    const std::string text = timelines_of(later, publishing(), &autoplay);
    // The playback at 500 gives two spans: an added one from 0 that lasts 500, up to the stored
    // start, then the full 4000 from 500. Searching for this part alone leaves the rest of the
    // record to other tests.
    EXPECT_NE(text.find(R"("pb",[{"a":[1,0,1.0],"d":500,"t":0},{"a":[1,0,1.0],"d":4000,"t":500}])"),
              std::string::npos)
        << text;
    EXPECT_EQ(autoplay, (LayoutAutoplayMap{{7, {{0, 0}}}}));

    // An element of the across-scene layer is played by triggers.
    const json::Value across =
        scene_with(R"({"id": 1, "triggers": [)" + trigger(900, 1) + R"(], "respAnims": [)" +
                   layout_playing(0, "[7]", 300) + "]}");
    // With its id given as a list, the element's playback at 300 moves out of "ra" and is sorted
    // among the triggers, before the one at 900. This scene has no children, so such a playback
    // does not need its element to be found.
    EXPECT_EQ(timelines_of(across, publishing()),
              R"([{"dur":null,"id":1,"n":null,"t":[[300,[[40,null,1.0]]],[900,[[70,1]]]]}])");
    // Having become a trigger, the playback also depends on the actions switch and disappears
    // together with the stored one.
    EXPECT_EQ(timelines_of(across, ExportContext{}), R"([{"dur":null,"id":1,"n":null}])");
}

// An element with a playback must be found among the scene's children, be of a type that plays
// and, for a symbol, have its document at hand; publishing() supplies none, so the symbol row
// fails. An id in quotes is refused as not an integer, before any search for the element could
// matter.
TEST(Timelines, PlaybackTargetsMustExistAndPlay) {
    struct Row {
        const char* name;
        const char* children;
        const char* element_id;
        const char* expected;
    };
    const Row rows[] = {
        {"no such element", "[]", "7", "Missing playback element 7"},
        {"an image does not play", R"([{"id": 7, "type": 0}])", "7",
         "Playback target must be audio, video or symbol"},
        {"a symbol needs its document", R"([{"id": 7, "type": 7, "resourceId": 3}])", "7",
         "Missing playback symbol data"},
        {"the id must be an integer", "[]", "\"7\"", "Missing integer element_id"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const json::Value scene = scene_with(
            R"({"respAnims": [)" + layout_playing(0, row.element_id, 0) + "]}", row.children);
        EXPECT_EQ(timelines_of(scene, publishing()), row.expected);
    }
    // Without playbacks a missing element simply gives its tracks.
    const json::Value tracks_only = scene_with(R"({"id": 1, "respAnims": [{"hLayoutId": 0,
        "vLayoutId": 0, "animations": [{"element_id": 7, "playback": [], "keyframes": [
            {"type": 15, "keyValues": [{"time": 0, "value": {"val": 1}}]}]}]}]})");
    // An empty playback list counts as no playback, so element 7 is not looked up and its track is
    // exported as usual. The value has no unit and is written as the plain string "1".
    EXPECT_EQ(timelines_of(tracks_only, publishing()),
              R"([{"dur":null,"id":1,"n":null,"ra":[[0,0,[[7,[["d",[{"d":0,"e":"1","s":"1",)"
              R"("t":0}]]],{}]]]]}])");
}

} // namespace
} // namespace kesmo::html_export
