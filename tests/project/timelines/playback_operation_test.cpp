// Playback operations through the edit driver, and the autoplay and scene
// timing read from the same documents.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/timelines/playback_operation.hpp>
#include <kesmo/project/timelines/scene_timing.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// Scene 1 has layouts (0, 0), (1, 0) and (2, 0), an audio element 3 (1000
// ms, resource 10), an image 4 and a symbol 7 (resource 11, sym.json).
std::string manifest(std::string_view current = R"("responsiveMode":false)") {
    // `current` is spliced in as the first members of layoutBreakpoints and the literal supplies
    // the comma after it, so it must be non-empty and must not end in a comma. The default turns
    // responsive mode off. Timeline 1 starts with duration 0 and an empty respAnims, so whatever
    // the tests find there was written by an operation.
    return R"({"document":{"docVersion":4,"width":800,"height":600,
      "layoutBreakpoints":{)" +
           std::string(current) + R"(,"h":[[1,0],[2,600]],"v":[]},
      "resources":[{"id":10,"duration":1000},{"id":11,"fileName":"sym.json"}],
      "scenes":[{"id":1,"name":"S","type":8,"respProps":[
          {"hLayoutId":0,"vLayoutId":0,"values":{}},{"hLayoutId":1,"vLayoutId":0,"values":{}},
          {"hLayoutId":2,"vLayoutId":0,"values":{}}],
        "children":[{"id":3,"type":1,"name":"Sound","resourceId":10},
                    {"id":4,"type":0,"name":"Picture"},
                    {"id":7,"type":7,"name":"Sym","resourceId":11}],
        "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Timeline","duration":0,
          "respAnims":[]}]}}]}})";
}

// Two scenes of 2000 and 3000 ms with a 500 ms transition and a label.
constexpr const char* symbol_document = R"({"scenes":[
    {"timelines":{"timelines":[{"duration":2000}]}},
    {"tsType":1,"tsDuration":500,"timelines":{"timelines":[{"duration":3000,
      "map_label_to_ts":[{"label_name":"go","label_value":100}]}]}}]})";

// The arguments are parsed into a local that outlives the callback, because the lambda holds them
// by reference. A successful edit stays in `project`, so later runs in the same test see the
// records that earlier runs added.
OperationRun run(Project& project, std::string_view operation, std::string_view arguments) {
    const json::Value parsed = parse(arguments);
    return testing::run_document_operation(project, [&](json::Value& document) {
        return timeline_playback_operation(&project, document, operation, parsed);
    });
}

// Scene and timeline are fixed to 1, matching manifest(). The comma before `rest` is written
// unconditionally, so `rest` needs at least one member: with element 3 and "time_ms":0 the result
// ends in "element_id":3,"time_ms":0}.
std::string on(std::int64_t element, std::string_view rest) {
    return R"({"scene_id":1,"timeline_id":1,"element_id":)" + std::to_string(element) + "," +
           std::string(rest) + "}";
}

// The zeros are array positions, not IDs: scene 1 and timeline 1 happen to be the first entries of
// their arrays.
constexpr const char* anims = "/scenes/0/timelines/timelines/0/respAnims";

// With responsive mode off, one add reaches the three layouts of the scene even though respAnims
// starts empty. The stored duration of 1000 is the length of resource 10 played at 100 percent.
TEST(TimelinePlaybackOperation, AddsToEveryLayoutAndDescribesTheDurations) {
    KESMO_PARSE_OK(project, manifest());
    auto added =
        run(project, "add_timeline_playback", on(3, R"("time_ms":0,"action":"media_start")"));
    expect_changes_below(added, {anims, "/scenes/0/timelines/timelines/0/duration"});
    // The arguments named neither a layer nor a speed, so "main" and 100 are defaults filled in by
    // the operation.
    EXPECT_EQ(text_of(*added.result),
              compact(R"({"action":"media_start","element_id":3,"layer":"main","scene_id":1,
                          "speed_percent":100,"time_ms":0,"timeline_id":1})"));
    // The stored record uses codes where the arguments use names: media_start becomes action 40,
    // and time_ms moves to event_value.action_time.
    for (int layout = 0; layout < 3; ++layout)
        EXPECT_EQ(
            text_of(*added.document_after.at_pointer(
                std::string(anims) + "/" + std::to_string(layout) + "/animations/0/playback")),
            R"([{"action":40,"action_data":{"duration":1000,"element_id":3,"speed":100},)"
            R"("event":201,"event_value":{"action_time":0}}])");
    // The timeline's duration followed the playback's end.
    EXPECT_EQ(text_of(*added.document_after.at_pointer("/scenes/0/timelines/timelines/0/duration")),
              "1000");

    // Listing converts the other way, from the stored code back to the action name, and leaves out
    // the computed duration.
    auto listed = run(project, "list_timeline_playbacks", on(3, R"("layer":"main")"));
    EXPECT_EQ(text_of(*listed.result->find("playbacks")),
              R"([{"action":"media_start","speed_percent":100,"time_ms":0}])");
    // Here time_ms selects the record to update. Empty changes on an existing record are not an
    // error: the call succeeds, reports no change and leaves the document equal.
    auto same = run(project, "update_timeline_playback", on(3, R"("time_ms":0,"changes":{})"));
    expect_changes_below(same, {});
    EXPECT_EQ(text_of(*same.result->find("changed")), "false");
}

// responsiveMode with hCurrentId 1 sends the add to layout (1, 0) alone. The test then reopens the
// edited text with the mode off and adds a pause, which has to pass over that layout because it
// now has its own playback list.
TEST(TimelinePlaybackOperation, ABreakpointEditStaysThereAndLaterBaseEditsSkipIt) {
    KESMO_PARSE_OK(project, manifest(R"("responsiveMode":true,"hCurrentId":1,"vCurrentId":0)"));
    auto added =
        run(project, "add_timeline_playback", on(3, R"("time_ms":0,"action":"media_start")"));
    expect_changes_below(added, {anims, "/scenes/0/timelines/timelines/0/duration"});
    const json::Value& layouts = *added.document_after.at_pointer(anims);
    // respAnims began empty, so a single entry shows that the edit created nothing for the base
    // layout or for (2, 0).
    ASSERT_EQ(layouts.as_array().size(), 1u);
    EXPECT_EQ(text_of(*layouts.as_array()[0].find("hLayoutId")), "1");
    EXPECT_EQ(text_of(*layouts.at_pointer("/0/animations/0/inherit")), "[39]");

    // Back in the base layout: (0, 0) and (2, 0) take the pause, (1, 0) keeps its own list.
    std::string base_text = testing::manifest_text(project);
    const std::string responsive = R"("responsiveMode":true)";
    // hCurrentId stays 1 in the text, so it is the flag that turns the next edit into a base edit.
    // The search needs the exact text: if find returned npos, replace would throw
    // std::out_of_range.
    base_text.replace(base_text.find(responsive), responsive.size(), R"("responsiveMode":false)");
    KESMO_PARSE_OK(base, base_text);
    auto paused =
        run(base, "add_timeline_playback", on(3, R"("time_ms":400,"action":"media_pause")"));
    ASSERT_TRUE(paused.result) << paused.result.error().message;
    const json::Value& after = *paused.document_after.at_pointer(anims);
    // The entry for (1, 0) was there first and keeps index 0, and the two new entries follow it.
    // The indices used below are therefore positions in the array, not hLayoutId values.
    ASSERT_EQ(after.as_array().size(), 3u);
    // `layouts` refers into added.document_after, so `added` has to stay alive until this
    // comparison.
    EXPECT_EQ(text_of(*after.at_pointer("/0/animations/0/playback")),
              text_of(*layouts.at_pointer("/0/animations/0/playback")));
    for (int layout : {1, 2})
        EXPECT_EQ(
            text_of(*after.at_pointer("/" + std::to_string(layout) + "/animations/0/playback")),
            R"([{"action":43,"action_data":{"duration":0,"element_id":3},"event":201,)"
            R"("event_value":{"action_time":400}}])");
}

TEST(TimelinePlaybackOperation, RefusalsLeaveTheManifestAsItWas) {
    struct Row {
        const char* name;
        const char* operation;
        std::string arguments;
        const char* message;
    };
    // This is a valid request for the audio element, so a row that extends it or aims it at
    // another element fails for that one difference.
    const std::string started = R"("time_ms":0,"action":"media_start")";
    // Some rows also fix the order of the checks. The two layer rows give no action, yet the layer
    // is what gets reported. The "two targets" row puts a label on audio, which alone would give
    // "Unknown symbol timeline label", but the double target is reported first.
    const Row rows[] = {
        {"symbol action on audio", "add_timeline_playback",
         on(3, R"("time_ms":0,"action":"symbol_play")"),
         "Playback action does not match the element type"},
        {"an image", "add_timeline_playback", on(4, started),
         "Select an audio, video or symbol element"},
        {"speed 0", "add_timeline_playback", on(3, started + R"(,"speed_percent":0)"),
         "Invalid playback speed"},
        {"speed too high", "add_timeline_playback",
         on(3, started + R"(,"speed_percent":1000000001)"), "Invalid playback speed"},
        {"pause with a speed", "add_timeline_playback",
         on(3, R"("time_ms":0,"action":"media_pause","speed_percent":100)"),
         "Pause does not take a speed"},
        {"play with a target", "add_timeline_playback",
         on(3, R"("time_ms":0,"action":"media_play","target_time_ms":5)"),
         "This action does not take a target time"},
        {"target past the range", "add_timeline_playback",
         on(3, R"("time_ms":0,"action":"media_play_from","target_time_ms":1000000000)"),
         "Invalid target time"},
        {"two targets", "add_timeline_playback",
         on(3, R"("time_ms":0,"action":"media_play_from","target_time_ms":1,"target_label":"a")"),
         "Give one playback target"},
        {"media label", "add_timeline_playback",
         on(3, R"("time_ms":0,"action":"media_play_from","target_label":"a")"),
         "Unknown symbol timeline label"},
        {"unknown symbol label", "add_timeline_playback",
         on(7, R"("time_ms":0,"action":"symbol_play_from","target_label":"stop")"),
         "Unknown symbol timeline label"},
        {"unknown kind", "add_timeline_playback", on(3, R"("time_ms":0,"action":"media_rewind")"),
         "Unknown playback action"},
        {"no action", "add_timeline_playback", on(3, R"("time_ms":0)"), "Missing playback action"},
        {"nothing to update", "update_timeline_playback", on(3, R"("time_ms":0,"changes":{})"),
         "Unknown playback action"},
        {"time past the range", "add_timeline_playback",
         on(3, R"("time_ms":1000000000,"action":"media_start")"),
         "Time outside the timeline range"},
        {"unknown layer", "add_timeline_playback", on(3, R"("layer":"Main","time_ms":0)"),
         "Unknown layer"},
        {"no across layer", "add_timeline_playback", on(3, R"("layer":"across","time_ms":0)"),
         "Missing across layer"},
        {"unknown element", "add_timeline_playback", on(9, started), "Unknown element"},
        {"paste without a record", "paste_timeline_playback", on(3, R"("time_ms":0)"),
         "Expected integer action"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A project parsed anew for each row keeps one row's outcome from depending on another.
        KESMO_PARSE_OK(project, manifest());
        // The row with the label "stop" needs the symbol's document, whose one label is "go".
        project.file_set["sym.json"] = FileSetEntry{symbol_document, symbol_document, false};
        expect_refusal(run(project, row.operation, row.arguments), row.message);
    }
}

TEST(TimelinePlaybackOperation, MovesChecksAndMergesARecordOnUpdate) {
    KESMO_PARSE_OK(project, manifest());
    project.file_set["sym.json"] = FileSetEntry{symbol_document, symbol_document, false};
    // The label resolves across scenes: 2000 ms for the first scene, 500 ms of transition and 100
    // ms into the second put "go" at 2600.
    ASSERT_TRUE(run(project, "add_timeline_playback",
                    on(7, R"("time_ms":0,"action":"symbol_play_from","target_label":"go")"))
                    .result);
    // The play ends at 2900, so this pause at 3000 is what sets the timeline's duration.
    ASSERT_TRUE(
        run(project, "add_timeline_playback", on(7, R"("time_ms":3000,"action":"symbol_pause")"))
            .result);
    // A symbol of 5500 ms played from its label at 2600: 2900 ms.
    auto listed = run(project, "list_timeline_playbacks", on(7, R"("layer":"main")"));
    // The list returns the label itself, not the 2600 it resolves to, and the pause has no speed.
    EXPECT_EQ(
        text_of(*listed.result->find("playbacks")),
        R"([{"action":"symbol_play_from","speed_percent":100,"target_label":"go","time_ms":0},)"
        R"({"action":"symbol_pause","time_ms":3000}])");
    // Records are selected by time, so two in one list may not share it. Moving the play from 0 to
    // 3000 would land on the pause.
    expect_refusal(run(project, "update_timeline_playback",
                       on(7, R"("time_ms":0,"changes":{"time_ms":3000})")),
                   "Another playback action is at that time");
    // `expected` is compared with the whole record, not as a subset: the time is right, but the
    // action, speed and label are absent, so the record counts as changed.
    expect_refusal(run(project, "update_timeline_playback",
                       on(7, R"("time_ms":0,"expected":{"time_ms":0},"changes":{})")),
                   "The selected playback action changed");
    // Changes are merged into the record, so the action and the label survive without being
    // repeated. A negative speed plays backwards from the label to the start: 2600 ms at double
    // speed takes 2600 / 2 = 1300 ms.
    auto moved = run(project, "update_timeline_playback",
                     on(7, R"("time_ms":0,"changes":{"time_ms":100,"speed_percent":-200})"));
    ASSERT_TRUE(moved.result) << moved.result.error().message;
    EXPECT_EQ(
        text_of(*moved.document_after.at_pointer(std::string(anims) + "/0/animations/0/playback")),
        R"([{"action":22,"action_data":{"duration":1300,"element_id":7,"speed":-200,"time":"go"},)"
        R"("event":201,"event_value":{"action_time":100}},)"
        R"({"action":23,"action_data":{"duration":0,"element_id":7},"event":201,)"
        R"("event_value":{"action_time":3000}}])");
    auto removed = run(project, "remove_timeline_playback", on(7, R"("time_ms":3000)"));
    EXPECT_EQ(text_of(*removed.result->find("changed")), "true");
    EXPECT_EQ(text_of(*removed.result->find("time_ms")), "3000");
    // The duration had followed the pause's time and shrinks to the end of
    // the backward play, 100 + 1300.
    EXPECT_EQ(
        text_of(*removed.document_after.at_pointer("/scenes/0/timelines/timelines/0/duration")),
        "1400");
}

TEST(PlaybackApiForm, NamesTheStoredCode) {
    // The second argument is the base of the element's codes, 20 for symbols and 40 for media. 19
    // lies below its base and is invalid, while 45 lies above its base but matches no action and
    // is unknown.
    EXPECT_EQ(playback_api_form(parse(R"({"action":19})"), 20).error().message,
              "Invalid playback action");
    EXPECT_EQ(playback_api_form(parse(R"({"action":45})"), 40).error().message,
              "Unknown playback action");
    // The record has no event_value, so time_ms comes back as null and the conversion still
    // succeeds.
    EXPECT_EQ(
        text_of(playback_api_form(parse(R"({"action":44,"action_data":{"time":5}})"), 40).value()),
        R"({"action":"media_pause_at","target_time_ms":5,"time_ms":null})");
}

TEST(SymbolPlaybackSidecar, ReadsTheProjectsFilesOrSaysWhatIsMissing) {
    KESMO_PARSE_OK(project, manifest());
    project.file_set["sym.json"] = FileSetEntry{symbol_document, symbol_document, false};
    // fileName is the key under which the symbol's document is looked up in project.file_set.
    const json::Value resource = parse(R"({"fileName":"sym.json"})");
    EXPECT_EQ(text_of(symbol_playback_sidecar(&project, resource).value()),
              compact(symbol_document));
    // A null project is a permitted argument: it ends in an error result, even though the resource
    // itself is well formed.
    EXPECT_EQ(symbol_playback_sidecar(nullptr, resource).error().message,
              "The symbol sidecar is required to resolve playback timing");
    EXPECT_EQ(symbol_playback_sidecar(&project, parse(R"({"fileName":1})")).error().message,
              "Missing symbol resource");
    EXPECT_FALSE(read_symbol_document(&project, parse(R"({"fileName":"other.json"})")));
}

// ---------------------------------------------------------------------------
// Autoplay and scene timing

std::string autoplay_document(std::string_view audio, std::string_view timeline,
                              std::string_view playback = "[]") {
    // The three parts are spliced in differently. `audio` follows a finished member, so it is
    // empty or starts with a comma. `timeline` stands between two commas, so it needs a member and
    // no comma of its own. `playback` is a complete array.
    return R"({"resources":[{"id":10,"duration":5000}],
      "scenes":[{"id":1,"children":[{"id":3,"type":1,"resourceId":10,"autoplay":true)" +
           std::string(audio) + R"(}],
        "timelines":{"timelines":[{"id":1,)" +
           std::string(timeline) + R"(,"respAnims":[{"hLayoutId":0,"vLayoutId":0,
          "animations":[{"element_id":3,"playback":)" +
           std::string(playback) + R"(}]}]},{"id":2,"duration":700}]}}]})";
}

// `timeline` is an index, not an ID. Duration and audio are joined into one string so that a
// single comparison checks both.
std::string timing_of(const json::Value& document, std::size_t timeline = 0) {
    const json::Value& scene = *document.at_pointer("/scenes/0");
    const json::Value& record = scene.at_pointer("/timelines/timelines")->as_array()[timeline];
    AutoplayTiming timing = list_timelines_with_timing(document, scene, record, {});
    return std::to_string(timing.duration) + " " + text_of(json::Value(timing.audio));
}

TEST(ListTimelinesWithTiming, CutsAutoplayingAudioToTheMainTimeline) {
    struct Row {
        const char* name;
        std::string document;
        const char* timing;
    };
    // In a segment "t" is the start and "d" the length. In the second row 5000 ms of audio ends
    // before the 8000 ms timeline, so a segment of length 0 is added at 5000. In the fourth the
    // pause at 3000 cuts the loop from 8000 to 3000. The last row has the second row's lengths but
    // a recorded start at 0, and gets no closing segment.
    const Row rows[] = {
        {"the audio gives the length", autoplay_document("", R"("duration":0)"),
         R"(5000 [{"element_id":3,"segments":[{"a":[1,0,1.0],"d":5000,"t":0}]}])"},
        {"a longer timeline pauses the audio at its end",
         autoplay_document("", R"("duration":8000)"),
         R"(8000 [{"element_id":3,"segments":[{"a":[1,0,1.0],"d":5000,"t":0},{"a":[5,5000],"d":0,"t":5000}]}])"},
        {"looping audio plays to the end",
         autoplay_document(R"(,"loop":true)", R"("duration":8000)"),
         R"(8000 [{"element_id":3,"segments":[{"a":[1,0,1.0],"d":8000,"t":0}]}])"},
        {"a second segment limits a loop",
         autoplay_document(R"(,"loop":true)", R"("duration":8000)",
                           R"([{"action":43,"event_value":{"action_time":3000}}])"),
         R"(8000 [{"element_id":3,"segments":[{"a":[1,0,1.0],"d":3000,"t":0},{"a":[4,3000],"d":0,"t":3000}]}])"},
        {"a recorded start at 0 is kept as computed",
         autoplay_document("", R"("duration":8000)",
                           R"([{"action":40,"event_value":{"action_time":0}}])"),
         R"(8000 [{"element_id":3,"segments":[{"a":[1,0,1.0],"d":5000,"t":0}]}])"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(timing_of(parse(row.document)), row.timing);
    }
    // Element 3 still has autoplay set, but the second timeline gets none of its audio and keeps
    // its own 700 ms.
    EXPECT_EQ(timing_of(parse(autoplay_document("", R"("duration":0)")), 1), "700 []");
}

TEST(PlaybackTimes, AddsTheImplicitStartUnlessTheFirstPlaybackIsAtZero) {
    const PlaybackSource audio{1000, {}, media_playback_base, false};
    auto segments = [&](const char* list) {
        return text_of(json::Value(playback_times(audio, parse(list), true).value()));
    };
    EXPECT_EQ(segments("[]"), R"([{"a":[1,0,1.0],"d":1000,"t":0}])");
    // The source is 1000 ms long and has run out by 2000, so the start keeps its full length and
    // the pause, though placed at 2000, holds position 1000.
    EXPECT_EQ(segments(R"([{"action":43,"event_value":{"action_time":2000}}])"),
              R"([{"a":[1,0,1.0],"d":1000,"t":0},{"a":[4,1000],"d":0,"t":2000}])");
    // The first playback need not be a start: a pause at 0 is enough to drop the implicit one.
    EXPECT_EQ(segments(R"([{"action":43,"event_value":{"action_time":0}}])"),
              R"([{"a":[4,0],"d":0,"t":0}])");
}

TEST(SceneDuration, ReadsTheStoredDurationOnlyForTheCurrentLayout) {
    const json::Value document = parse(R"({"layoutBreakpoints":{"h":[[2,600]]},
      "scenes":[{"id":1,"timelines":{"timelines":[{"duration":9000,"respAnims":[],
        "map_label_to_ts":[{"label_name":"a","label_value":300}]}]}},{"id":2}]})");
    // Width 500 is below the breakpoint at 600 and falls on the base layout. The document names no
    // current layout, so the base counts as current and the stored 9000 is returned.
    EXPECT_EQ(scene_duration(document, 1, 500, 400).value(), 9000);
    // Width 800 selects layout 2, which is not current, so the stored value is ignored and the
    // duration comes from the content. There are no animations, which leaves the label at 300.
    EXPECT_EQ(scene_duration(document, 1, 800, 400).value(), 300);
    EXPECT_EQ(scene_duration(document, 3, 800, 400).error().message, "Unknown scene");
    // Scene 2 exists but has no timelines, and that is reported differently from a scene that is
    // not found.
    EXPECT_EQ(scene_duration(document, 2, 800, 400).error().message, "Missing main timeline");
}

} // namespace
} // namespace kesmo::project
