// Segment commands reach the document through the bulk key edit, inside
// the edit driver.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/timelines/bulk_key_edit.hpp>
#include <kesmo/project/timelines/key_segments.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// Index 0 below this path is element 5, whose keyframes hold opacity and then display; index 1 is
// element 9 with its motion track.
const std::string base_tracks = "/scenes/0/timelines/timelines/0/respAnims/0/animations";

// Three keys make two segments, where segment i joins key i to key i + 1. The segment from 0 to
// 400 has curve 3 and a transition, the one from 400 to 2000 has neither, so a swap or an edit of
// the wrong segment shows up.
constexpr const char* opacity_track = R"({"type":14,"unit":"%","keyValues":[
    {"time":0,"type":6,"value":{"val":1}},
    {"time":400,"type":6,"value":{"val":0.5}},
    {"time":2000,"type":6,"value":{"val":0}}],
  "keyframeSegments":[{"easingCurve":3,"hasTransition":true},{"easingCurve":0,"hasTransition":false}]})";

// Element 5 keys opacity; element 9 moves along a path with one inner
// point between its keys at 0 and 1000. `layouts` follow the base layout.
std::string manifest(std::string_view mode, std::string_view layouts = "") {
    // In the motion path the points with a time are the anchors that match keys, and the point at
    // (50, 50) without one is the inner point. The layouts text is appended straight after the
    // base entry, so it must be empty or begin with a comma.
    return R"({"document":{"docVersion":4,"width":800,"height":600,
      "layoutBreakpoints":{)" +
           std::string(mode) + R"(,"h":[[1,0],[2,600]],"v":[]},
      "scenes":[{"id":1,"name":"S","type":8,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}}],
        "children":[{"id":5,"type":5,"name":"Box"},{"id":9,"type":5,"name":"Mover"}],
        "timelines":{"timelines":[{"id":1,"name":"T","duration":2000,"respAnims":[
          {"hLayoutId":0,"vLayoutId":0,"animations":[
            {"element_id":5,"inherit":[],"keyframes":[)" +
           opacity_track + R"(,
              {"type":15,"unit":"","keyValues":[{"time":0,"type":10,"value":{"val":"a"}},{"time":400,"type":10,"value":{"val":"b"}}],
               "keyframeSegments":[{"easingCurve":0,"hasTransition":false}]}]},
            {"element_id":9,"inherit":[],"keyframes":[{"type":6,"unit":"px","keyValues":[
                {"time":0,"type":26,"value":{"x":0,"y":0}},{"time":1000,"type":26,"value":{"x":100,"y":0}}],
              "keyframeSegments":[{"easingCurve":0,"hasTransition":true}],
              "motionPath":{"points":[{"time":0,"x":0,"y":0,"x1":0,"y1":0,"x2":10,"y2":20},
                {"x":50,"y":50,"x1":40,"y1":50,"x2":60,"y2":50},
                {"time":1000,"x":100,"y":0,"x1":90,"y1":20,"x2":100,"y2":0}]}}]}]})" +
           std::string(layouts) + R"(]}]}}]}})";
}

// The text starts with a comma because it follows the base entry in respAnims. The inherit
// argument lists the channel types this layout owns: "[]" lets opacity follow the base layout,
// "[14]" detaches it.
std::string breakpoint(std::string_view inherit, std::string_view track = opacity_track) {
    return R"(,{"hLayoutId":2,"vLayoutId":0,"animations":[{"element_id":5,"inherit":)" +
           std::string(inherit) + R"(,"keyframes":[)" + std::string(track) + "]}]}";
}

// The same object names a key or a segment. A segment is identified by the time of the key it
// starts at, so 400 means the stretch from 400 to 2000.
std::string key(std::int64_t element, std::string_view property, std::int64_t time) {
    return R"({"element_id":)" + std::to_string(element) + R"(,"property":")" +
           std::string(property) + R"(","time_ms":)" + std::to_string(time) + "}";
}

// Selects the whole opacity track in ascending time. An inversion reports its keys in this request
// order, not in the order of their new times.
const std::string opacity_keys =
    "[" + key(5, "opacity", 0) + "," + key(5, "opacity", 400) + "," + key(5, "opacity", 2000) + "]";

// The rest argument must be empty or begin with a comma, as it follows the keys array directly.
OperationRun run(Project& project, std::string_view command, const std::string& keys,
                 std::string_view rest = "") {
    const json::Value arguments =
        parse(R"({"scene_id":1,"timeline_id":1,"command":")" + std::string(command) +
              R"(","keys":)" + keys + std::string(rest) + "}");
    return testing::run_document_operation(
        project, [&](json::Value& document) { return bulk_key_edit(document, arguments); });
}

std::string at(const OperationRun& outcome, const std::string& pointer) {
    // A pointer that leads nowhere yields the text "missing", so a comparison fails with a
    // readable value in place of a null dereference.
    const json::Value* found = outcome.document_after.at_pointer(pointer);
    return found ? text_of(*found) : "missing";
}

TEST(KeySegments, InvertMirrorsKeysAndSwapsTheSegments) {
    KESMO_PARSE_OK(project, manifest(R"("responsiveMode":false)"));
    // `segments` chooses nothing for an inversion
    OperationRun inverted = run(project, "invert", opacity_keys, R"(,"segments":[])");
    // The display track of the same element also has a key at 400, but it was not selected and
    // must keep its time.
    expect_changes_below(inverted, {base_tracks + "/0/keyframes/0"});
    // Times are mirrored within the selected span: 0 + 2000 - 400 = 1600. Values travel with their
    // keys, and the segments trade places, so the curve 3 transition that covered 0 to 400 now
    // covers 1600 to 2000.
    EXPECT_EQ(at(inverted, base_tracks + "/0/keyframes/0"), compact(R"({"type":14,"unit":"%",
      "keyValues":[{"time":0,"type":6,"value":{"val":0}},{"time":1600,"type":6,"value":{"val":0.5}},
                   {"time":2000,"type":6,"value":{"val":1}}],
      "keyframeSegments":[{"easingCurve":0,"hasTransition":false},{"easingCurve":3,"hasTransition":true}]})"));
    // the key at 400 is now the one at 1600
    EXPECT_EQ(text_of(*inverted.result), compact(R"({"keys":[
                {"element_id":5,"layer":"main","property":"opacity","time_ms":2000},
                {"element_id":5,"layer":"main","property":"opacity","time_ms":1600},
                {"element_id":5,"layer":"main","property":"opacity","time_ms":0}]})"));
}

TEST(KeySegments, EasingAndTransitionsActOnChosenSegmentsOnly) {
    // Each row sends one command with a key selection and a segment list. A segment is acted on
    // when it is listed and the keys at both of its ends are selected.
    struct Row {
        const char* name;
        const char* command;
        std::string keys;
        std::string segments;
        std::string pointer;  // what changes
        const char* expected; // its value afterwards, or "" for no change at all
    };
    const std::string first_segment = base_tracks + "/0/keyframes/0/keyframeSegments/0";
    // With only the key at 400 selected, the segment's end at 2000 is missing, so nothing changes.
    // Removing a motion transition drops the inner point and pulls the facing handles onto their
    // anchors: (10, 20) becomes (0, 0) and (90, 20) becomes (100, 0). Inverting instead keeps the
    // inner point, reverses the points and exchanges x1, y1 with x2, y2 in each, so the old end
    // handle (90, 20) now leads out of the start.
    const Row rows[] = {
        {"an easing on the listed segment", "easing", opacity_keys,
         "[" + key(5, "opacity", 400) + "]", base_tracks + "/0/keyframes/0/keyframeSegments",
         R"([{"easingCurve":3,"hasTransition":true},{"easingCurve":7,"hasTransition":false}])"},
        {"a listed segment needs both keys selected", "easing", "[" + key(5, "opacity", 400) + "]",
         "[" + key(5, "opacity", 400) + "]", "", ""},
        {"removing a transition", "remove-transition", opacity_keys,
         "[" + key(5, "opacity", 0) + "]", first_segment,
         R"({"easingCurve":3,"hasTransition":false})"},
        {"creating a transition between different values", "create-transition", opacity_keys,
         "[" + key(5, "opacity", 400) + "]", base_tracks + "/0/keyframes/0/keyframeSegments/1",
         R"({"easingCurve":0,"hasTransition":true})"},
        {"the display channel takes no transition", "create-transition",
         "[" + key(5, "display", 0) + "," + key(5, "display", 400) + "]",
         "[" + key(5, "display", 0) + "]", "", ""},
        {"a motion segment loses its inner points and bends", "remove-transition",
         "[" + key(9, "motion_path", 0) + "," + key(9, "motion_path", 1000) + "]",
         "[" + key(9, "motion_path", 0) + "]", base_tracks + "/1/keyframes/0",
         R"({"type":6,"unit":"px","keyValues":[{"time":0,"type":26,"value":{"x":0,"y":0}},
             {"time":1000,"type":26,"value":{"x":100,"y":0}}],
           "keyframeSegments":[{"easingCurve":0,"hasTransition":false}],
           "motionPath":{"points":[{"time":0,"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0},
             {"time":1000,"x":100,"y":0,"x1":100,"y1":0,"x2":100,"y2":0}]}})"},
        {"inverting a motion segment runs the path backwards", "invert",
         "[" + key(9, "motion_path", 0) + "," + key(9, "motion_path", 1000) + "]", "[]",
         base_tracks + "/1/keyframes/0",
         R"({"type":6,"unit":"px","keyValues":[{"time":0,"type":26,"value":{"x":100,"y":0}},
             {"time":1000,"type":26,"value":{"x":0,"y":0}}],
           "keyframeSegments":[{"easingCurve":0,"hasTransition":true}],
           "motionPath":{"points":[{"time":0,"x":100,"y":0,"x1":100,"y1":0,"x2":90,"y2":20},
             {"x":50,"y":50,"x1":60,"y1":50,"x2":40,"y2":50},
             {"time":1000,"x":0,"y":0,"x1":10,"y1":20,"x2":0,"y2":0}]}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KESMO_PARSE_OK(project, manifest(R"("responsiveMode":false)"));
        // Curve 7 is sent with every command, yet the transition and inversion rows expect their
        // old curves, which shows that only "easing" reads it.
        OperationRun outcome =
            run(project, row.command, row.keys, R"(,"curve":7,"segments":)" + row.segments);
        // A row without a pointer has no value to compare, so the check that the document stayed
        // the same is the whole test.
        if (row.pointer.empty()) {
            expect_changes_below(outcome, {});
            continue;
        }
        // The pointer is as narrow as the edit allows: a change anywhere outside it fails here,
        // and the next check fixes the value inside it.
        expect_changes_below(outcome, {row.pointer});
        EXPECT_EQ(at(outcome, row.pointer), compact(row.expected));
    }
}

TEST(KeySegments, LayoutsFollowTheModeAndRefusalsChangeNothing) {
    // Entry 1 exists only when the manifest is given a breakpoint; entry 0 is the base layout.
    const std::string bp_track = "/scenes/0/timelines/timelines/0/respAnims/1/animations/0";
    {
        // Responsive: only the current breakpoint changes, and then owns the channel.
        KESMO_PARSE_OK(project, manifest(R"("responsiveMode":true,"hCurrentId":2,"vCurrentId":0)",
                                         breakpoint("[]")));
        OperationRun outcome = run(project, "invert", opacity_keys);
        // The inherit list changes along with the track: it starts as "[]" and gains 14, the type
        // of the opacity channel, so later base edits no longer apply to this breakpoint.
        expect_changes_below(outcome, {bp_track + "/keyframes", bp_track + "/inherit"});
        EXPECT_EQ(at(outcome, bp_track + "/inherit"), "[14]");
    }
    {
        // Not responsive: a breakpoint that owns the channel is left alone.
        KESMO_PARSE_OK(project, manifest(R"("responsiveMode":false)", breakpoint("[14]")));
        // The breakpoint holds the same opacity track as the base layout, so it could have been
        // inverted too; the 14 in its inherit list is what keeps it out.
        expect_changes_below(run(project, "invert", opacity_keys),
                             {base_tracks + "/0/keyframes/0"});
    }
    struct Row {
        const char* name;
        const char* command;
        std::string layouts;
        std::string keys;
        std::string rest;
        const char* message;
    };
    // In the first row the base layout could be inverted, but the breakpoint follows it and has no
    // key at 2000, so the whole command is refused and the base layout stays as it was too. "left"
    // is a known channel for which element 5 has no track, while "glow" is not a channel at all,
    // hence the two different messages. The row without a curve member gets the integer error, not
    // a default curve.
    const Row rows[] = {
        {"a following layout with fewer keys", "invert",
         breakpoint("[]", R"({"type":14,"unit":"%","keyValues":[{"time":0},{"time":400}],
                              "keyframeSegments":[{}]})"),
         opacity_keys, "", "The selected animation segment changed"},
        {"a curve past the table", "easing", "", opacity_keys,
         R"(,"curve":41,"segments":[)" + key(5, "opacity", 0) + "]", "Invalid easing curve"},
        {"a curve that is no integer", "easing", "", opacity_keys,
         R"(,"segments":[)" + key(5, "opacity", 0) + "]", "Expected integer curve"},
        {"a channel without a track", "invert", "",
         "[" + key(5, "left", 0) + "," + key(5, "left", 1) + "]", "",
         "The selected channel changed"},
        {"an unknown channel", "invert", "", "[" + key(5, "glow", 0) + "]", "",
         "Unknown keyframe channel"},
        {"a bad segment reference", "easing", "", opacity_keys,
         R"(,"segments":[{"element_id":5,"property":"opacity"}])", "Expected integer time_ms"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KESMO_PARSE_OK(project, manifest(R"("responsiveMode":false)", row.layouts));
        expect_refusal(run(project, row.command, row.keys, row.rest), row.message);
    }
}

TEST(KeySegments, StraighteningNeedsBothAnchors) {
    // The function is called directly on a bare track, since the driver would not show which of
    // its two anchor lookups failed. The points sit at times 0 and 5.
    json::Value track =
        parse(R"({"motionPath":{"points":[{"time":0,"x":1,"y":2},{"time":5,"x":3,"y":4}]}})");
    EXPECT_EQ(straighten_motion_segment(track, 1, 5).error().message,
              "Missing start motion anchor");
    // A point with time 0 exists, but it comes before the start at 5, so it does not count as the
    // end: the end anchor has to follow the start anchor.
    EXPECT_EQ(straighten_motion_segment(track, 5, 0).error().message, "Missing end motion anchor");
    json::Value no_path = parse("{}");
    EXPECT_EQ(straighten_motion_segment(no_path, 0, 5).error().message, "Missing motion path");
}

} // namespace
} // namespace kesmo::project
