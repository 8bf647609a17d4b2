// Stage commands through the edit driver, committed under their undo name.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/keyframes/path_keys.hpp>
#include <kesmo/project/properties/canvas_actions.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// A fixture of what the stage page sends, which its own tests expect.
json::Value stage_fixture(std::string_view name) {
    // The name is relative to the stage folder inside the project fixtures, as "commands.json".
    return parse(testing::read_fixture("stage/" + std::string(name)));
}

// A box measured in percent horizontally, in the base layout and two
// breakpoint layouts (the second sizes its width itself, the third measures
// its width in percent), a locked box, and a timeline with a motion path.
std::string manifest(int current_h) {
    // The argument changes just two things: the current horizontal layout, and responsiveMode,
    // which is true for a layout other than 0. The box's four layouts start with the same left of
    // 0.1, so a test can tell from the widths 100, 100, 80 and 0.5 which ones an edit reached.
    // nextChildId is 1003, so no element has that id and the tests can use it as an unknown one.
    return R"({"document":{"docVersion":4,"width":800,"height":600,
  "layoutBreakpoints":{"responsiveMode":)" +
           std::string(current_h != 0 ? "true" : "false") + R"(,"hCurrentId":)" +
           std::to_string(current_h) + R"(,"vCurrentId":0,"nextId":4,
    "h":[[1,768],[2,480],[3,320]],"v":[]},
  "resources":[],
  "scenes":[{"id":1,"name":"Intro","nextChildId":1003,
    "children":[
      {"id":1001,"type":5,"name":"Box","respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0.1,"t":20,"w":100,"h":50,"unitX":1,"unitY":0,"unitW":0,"unitH":0},"transform":{"scaleX":1}}},
        {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[],"path":{"l":0.1,"t":20,"w":100,"h":50,"unitX":1,"unitY":0,"unitW":0,"unitH":0},"transform":{"scaleX":1}}},
        {"hLayoutId":2,"vLayoutId":0,"values":{"inherit":[4],"path":{"l":0.1,"t":20,"w":80,"h":50,"unitX":1,"unitY":0,"unitW":0,"unitH":0},"transform":{"scaleX":1}}},
        {"hLayoutId":3,"vLayoutId":0,"values":{"inherit":[],"path":{"l":0.1,"t":20,"w":0.5,"h":50,"unitX":1,"unitY":0,"unitW":1,"unitH":0},"transform":{"scaleX":1}}}]},
      {"id":1002,"type":5,"name":"Locked","isLocked":true,"respProps":[
        {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":10,"h":10,"unitX":0,"unitY":0,"unitW":0,"unitH":0}}}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":1000,"respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":1001,"inherit":[],"auto_orient":false,"auto_morph":true,"preset_anims":[],"keyframes":[
        {"type":6,"keyValues":[{"time":0,"type":26,"value":{"x":0,"y":0},"valueMinus":{"x":0,"y":0}},
                               {"time":1000,"type":26,"value":{"x":100,"y":0},"valueMinus":{"x":100,"y":0}}],
         "keyframeSegments":[{"easingCurve":0,"hasTransition":true}],
         "motionPath":{"points":[
           {"time":0,"startpoint":true,"closepath":false,"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0},
           {"time":1000,"startpoint":false,"closepath":false,"x":100,"y":0,"x1":100,"y1":0,"x2":100,"y2":0}]}}]}]}]}]}}],
  "acrossScenes":[]},"locations":{}})";
}

// ASSERT can't be used in a function that returns a value. A parse failure is therefore recorded
// as an ordinary test failure, and an empty project is returned in place of the missing one.
Project open(int current_h = 0) {
    auto project = parse_manifest(manifest(current_h));
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project();
}

// The locked element is selected on purpose. An edit of 1002 gets past the selection check and is
// refused for its lock, while 1003 is refused because it isn't in the selection.
const std::vector<std::pair<std::int64_t, std::int64_t>> selected = {{1001, 0}, {1002, 0}};

// Runs one action list the way an edit is made: compute the outcome, then commit it under its undo
// name. Text and document are captured before and after, so a test can compare the two states. On
// a refusal nothing is committed, but the state afterwards is still captured, which lets the
// caller check that the manifest didn't move.
OperationRun run_command(Project& project, std::string_view actions_text,
                         std::string_view text = "") {
    const json::Value actions = parse(actions_text);
    // The members are filled by position. The two captures made here must be taken before the
    // action runs, and the empty places are set further down.
    OperationRun run{
        json::Value(), testing::manifest_text(project), {}, testing::document_of(project), {}, 0};
    const std::size_t steps = project.undo_list.size();
    auto outcome = canvas_geometry_action(project, {1, 1, 0, selected}, actions, text);
    if (!outcome) {
        run.result = fail(outcome.error());
    } else {
        run.result = json::Value();
        // The label is derived from the same actions and text as the edit, so tests can read it
        // from the last undo entry.
        commit_undoable(project, *outcome,
                        undo_record({}, canvas_geometry_undo_name(actions, text)));
    }
    run.text_after = testing::manifest_text(project);
    run.document_after = testing::document_of(project);
    // Counted as a difference because several commands may run on one project, whose list then
    // isn't empty at the start.
    run.undo_steps = project.undo_list.size() - steps;
    return run;
}

// The pair [id,0] must equal an entry of the selection, second number included.
std::string element(std::int64_t id) {
    return R"({"type":0,"value":[)" + std::to_string(id) + ",0]}";
}

// Builds a geometry command in the order the parser expects: the element, three unused objects,
// the list of property codes, then one value object for each code. For "[7,0]" with 150 and 25,
// code 7 takes 150 and code 0 takes 25. The values arrive as ready JSON text joined by commas, so
// a test can also pass too few or a malformed one.
std::string resize(std::string_view codes, std::string_view values, std::int64_t id = 1001) {
    return R"([{"cmd":1000,"params":[)" + element(id) + R"(,{},{},{},{"value":)" +
           std::string(codes) + "}," + std::string(values) + "]}]";
}

// Whole numbers as the stage sends them, without a fraction.
std::string value(double v) {
    // The cast drops the fraction, so 150 compares equal to itself and is sent as 150, while 0.5
    // becomes 0 and keeps its decimal form. The number must fit a 64-bit integer for the cast to
    // be defined.
    const bool whole = v == static_cast<double>(static_cast<std::int64_t>(v));
    return R"({"value":)" +
           (whole ? std::to_string(static_cast<std::int64_t>(v)) : json::number_text(v)) + "}";
}

// A pointer that leads nowhere gives an empty value, so the comparison fails and the test goes on.
// That value is static because a reference is returned. A reference to a found member points into
// the run, which must outlive it.
const json::Value& at(const OperationRun& run, std::string_view pointer) {
    static const json::Value none;
    const json::Value* found = run.document_after.at_pointer(pointer);
    return found != nullptr ? *found : none;
}

// Ends in a slash so that an index can follow. The index is the position in the list, which in
// this manifest equals the horizontal layout id.
constexpr std::string_view box = "/scenes/0/children/0/respProps/";

TEST(CanvasGeometry, ScalesAndPercentCoordinatesAreStoredAsFractions) {
    Project project = open();
    // Code 7 sets the horizontal scale, where 150 is stored as 1.5. Code 0 sets the left edge, and
    // as the box measures it with unit 1, 25 is stored as 0.25.
    const auto run = run_command(project, resize("[7,0]", value(150) + "," + value(25)));
    expect_changes_below(run, {"/scenes/0/children/0/respProps"});
    // All four layouts change, even the third with its "inherit" of [4]. That entry covers the
    // width alone, so scale and left still follow the base layout.
    for (int layout = 0; layout < 4; ++layout) {
        const std::string values = std::string(box) + std::to_string(layout) + "/values";
        EXPECT_EQ(at(run, values + "/transform/scaleX").as_double(), 1.5);
        EXPECT_EQ(at(run, values + "/path/l").as_double(), 0.25);
    }
    EXPECT_EQ(project.undo_list.back().label, "Change Geometry");
}

// The stage page's own commands (the rows its test expects it to send),
// each one "Change Geometry" step with its change and nothing else.
TEST(CanvasGeometry, TheStagesGesturesReplay) {
    const json::Value fixture = stage_fixture("commands.json");
    // The two boxes differ in their units: the first stores pixels, the second fractions of its
    // surroundings. The same gesture must therefore be written back in different numbers.
    const std::string boxes = R"({"document":{"docVersion":4,"width":800,"height":450,
  "resources":[],
  "scenes":[{"id":1,"name":"One","nextChildId":3,"children":[
    {"id":1,"type":5,"name":"Pixels","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":
      {"path":{"l":100,"t":100,"w":120,"h":80,"unitX":0,"unitY":0,"unitW":0,"unitH":0}}}]},
    {"id":2,"type":5,"name":"Percent","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":
      {"path":{"l":0.5,"t":0.1,"w":0.1,"h":0.2,"unitX":1,"unitY":1,"unitW":1,"unitH":1}}}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":2000,
      "respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[]}]}]}}],
  "acrossScenes":[]},"locations":{}})";
    const json::Array* rows = json::array_at(&fixture, "rows");
    ASSERT_NE(rows, nullptr);
    ASSERT_FALSE(rows->empty());
    for (const json::Value& row : *rows) {
        const std::string name = row.find("name")->as_string();
        auto parsed = parse_manifest(boxes);
        ASSERT_TRUE(parsed) << parsed.error().message;
        Project project = std::move(*parsed);
        const json::Value* target = row.find("target");
        const auto id = target->as_array()[0].as_integer().value_or(0);
        // Rebuilds the full parameter list from the short fixture row. As in the text commands
        // above, five entries come before the values, and the value at place i belongs to the code
        // at place i.
        json::Array params{
            json::Object{{"type", json::Value::integer(8)}, {"value", *target}}, json::Object{},
            json::Object{}, json::Object{},
            json::Object{{"type", json::Value::integer(8)}, {"value", *row.find("codes")}}};
        for (const json::Value& v : row.find("values")->as_array())
            params.push_back(json::Object{{"type", json::Value::integer(2)}, {"value", v}});
        const json::Value actions = json::Array{
            json::Object{{"cmd", json::Value::integer(1000)}, {"params", std::move(params)}}};
        const std::vector<std::pair<std::int64_t, std::int64_t>> chosen = {{id, 0}};
        auto outcome = canvas_geometry_action(project, {1, 1, 0, chosen}, actions, "");
        ASSERT_TRUE(outcome) << name << ": " << outcome.error().message;
        EXPECT_EQ(canvas_geometry_undo_name(actions, ""), "Change Geometry") << name;
        commit_undoable(project, *outcome, undo_record({}, canvas_geometry_undo_name(actions, "")));
        const json::Value after = testing::document_of(project);
        // The ids 1 and 2 stand at positions 0 and 1 of the children, so the position is the id
        // less one.
        const std::string values =
            "/scenes/0/children/" + std::to_string(id - 1) + "/respProps/0/values";
        for (const auto& [pointer, want] : row.find("changes")->as_object()) {
            const json::Value* found = after.at_pointer(values + pointer);
            ASSERT_NE(found, nullptr) << name << " " << pointer;
            // The two fallbacks differ on purpose. If neither side held a number, -1e300 would
            // meet 1e300 and the check would fail, where equal fallbacks would let it pass.
            EXPECT_DOUBLE_EQ(found->as_double().value_or(-1e300), want.as_double().value_or(1e300))
                << name << " " << pointer;
        }
        // The project is parsed anew for each row, so a count of one means that the row's edit
        // made exactly one step.
        EXPECT_EQ(project.undo_list.size(), 1u) << name;
    }
}

// Code 4 is the width. From the base layout it reaches layouts 0 and 1. Layout 2 keeps its 80
// because its "inherit" already lists 4, and layout 3 keeps 0.5, a width stored in another unit.
TEST(CanvasGeometry, AWidthReachesTheLayoutsTheCurrentOneLeads) {
    Project project = open();
    auto run = run_command(project, resize("[4]", value(300)));
    expect_changes_below(
        run, {std::string(box) + "0/values/path/w", std::string(box) + "1/values/path/w"});
    EXPECT_EQ(at(run, std::string(box) + "0/values/path/w").as_double(), 300);
    EXPECT_EQ(at(run, std::string(box) + "1/values/path/w").as_double(), 300);

    Project breakpoint = open(1);
    run = run_command(breakpoint, resize("[4]", value(300)));
    // With breakpoint 1 current, the edit stays inside that layout. The code 4 is added to its
    // "inherit" list, which marks the width as the layout's own from now on.
    expect_changes_below(run, {std::string(box) + "1/values"});
    EXPECT_EQ(text_of(at(run, std::string(box) + "1/values/inherit")), "[4]");
    // A second width finds the mark in place. The value moves to 310, but the code must not be
    // listed twice.
    run = run_command(breakpoint, resize("[4]", value(310)));
    EXPECT_EQ(text_of(at(run, std::string(box) + "1/values/inherit")), "[4]");
    EXPECT_EQ(at(run, std::string(box) + "1/values/path/w").as_double(), 310);
}

TEST(CanvasGeometry, RefusalsAndNoOpsLeaveTheManifest) {
    Project project = open();
    // These two are accepted but change nothing: a command that brings no geometry, and a width of
    // 100, which layouts 0 and 1 hold already.
    expect_changes_below(run_command(project, R"([{"cmd":115}])"), {});
    expect_changes_below(run_command(project, resize("[4]", value(100))), {});

    struct Refusal {
        std::string actions;
        std::string_view message;
    };
    // Each row pairs a malformed or forbidden command with the exact message it must give. In the
    // second row the first value is fine and the next one is negative, so checking can't stop
    // after one value. The row with two codes and one value shows that the lengths must match. In
    // the anchor rows, the time 1000000000 lies far beyond the 1000 ms timeline, and the index -1
    // is refused as an anchor.
    std::vector<Refusal> refusals = {
        {resize("[4]", value(-1)), "Invalid geometry value"},
        {resize("[5,4]", value(1) + "," + value(-0.5)), "Invalid geometry value"},
        {resize("[4]", R"({"value":"1"})"), "Invalid geometry value"},
        {resize("[4,5]", value(1)), "Incomplete geometry properties"},
        {resize("[3]", value(1)), "Unknown Canvas geometry property"},
        {resize("[4.5]", value(1)), "Invalid geometry property"},
        {resize("[4]", value(1), 1002), "The element is locked or missing"},
        {resize("[4]", value(1), 1003), "The Canvas selection changed"},
        {R"([{"cmd":1000}])", "Missing Canvas parameters"},
        {R"([{"cmd":1000,"params":[]}])", "Incomplete Canvas action"},
        {R"([{"cmd":1000,"params":[{"value":[1001]}]}])", "Missing Canvas element"},
        {R"([{"cmd":1000,"params":[{"value":[1001,"0"]}]}])", "Invalid Canvas element"},
        {R"([{"cmd":1000,"params":[{"value":[1001,0.5]}]}])", "Invalid Canvas element"},
        {R"([{"cmd":7,"params":[)" + element(1001) + "]}]", "Unsupported Canvas edit"},
        {R"([{"params":[)" + element(1001) + "]}]", "Unsupported Canvas edit"},
        {R"([{"cmd":1009,"params":[)" + element(1001) + "," + value(3) + "," + value(1) + "," +
             value(2) + "]}]",
         "Invalid shape adjustment count"},
        {R"([{"cmd":1038,"params":[)" + element(1001) + R"(,{"value":[]}]}])",
         "Missing freeform points"},
        {R"([{"cmd":1038,"params":[)" + element(1001) +
             R"(,{"value":"[[1,2,3,4,5]]"},{"value":[10,10]}]}])",
         "Invalid freeform point"},
        {R"([{"cmd":1038,"params":[)" + element(1001) +
             R"(,{"value":"[[1,2,3,4,5,6]]"},{"value":[10]}]}])",
         "Missing path width and height"},
        {R"([{"cmd":29,"params":[)" + element(1001) + "," + value(1) + "," + value(50) + "," +
             value(0) + "," + value(50) + "," + value(0) + "," + value(50) + "," + value(0) + "," +
             value(1000000000) + "]}]",
         "Time outside the timeline range"},
        {R"([{"cmd":29,"params":[)" + element(1001) + "," + value(-1) + "]}]",
         "Invalid motion path anchor"},
        {R"([{"cmd":32,"params":[)" + element(1001) + "," + value(1) + "," + value(50) + "]}]",
         "Incomplete Canvas action"},
    };
    // Freeform points are read with the reader's nesting limit.
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    // The brackets are balanced, so depth is the one thing wrong with this text. The error is
    // reported at column 128, the last opening bracket, and the JSON reader's own message reaches
    // the caller unchanged.
    refusals.push_back({R"([{"cmd":1038,"params":[)" + element(1001) + R"(,{"value":")" + deep +
                            R"("},{"value":[10,10]}]}])",
                        "recursion limit exceeded at line 1 column 128"});
    // One project serves for all rows. That works because a refusal leaves it as it was; a row
    // that was accepted by mistake could also disturb those after it.
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.actions);
        expect_refusal(run_command(project, refusal.actions), refusal.message);
    }
    const json::Value actions = parse(resize("[4]", value(1)));
    // Called directly, since the helper always names scene 1. The manifest has no scene 9, and the
    // actions themselves are valid, so the scene is what gets refused.
    auto unknown = canvas_geometry_action(project, {9, 1, 0, selected}, actions, "");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Unknown scene");
}

// Zero is the lower bound for a width. Together with the refused -1 it pins the check to "below
// zero" and not "zero or below".
TEST(CanvasGeometry, ZeroWidthIsAccepted) {
    Project project = open();
    const auto run = run_command(project, resize("[4]", value(0)));
    ASSERT_TRUE(run.result) << run.result.error().message;
    EXPECT_EQ(at(run, std::string(box) + "0/values/path/w").as_double(), 0);
}

TEST(CanvasGeometry, AnAnchorInsertTakesTheTimelinesEasing) {
    Project project = open();
    // The easing is stored in the project under a pair of ids, scene 1 and timeline 1. The
    // manifest's own segment has easing 0, so a 7 in the result can only come from this entry.
    project.timeline_easings[{1, 1}] = 7;
    // After the element come the anchor index 1, three x and y pairs of (50, 0), and the time 500.
    // That is the middle of a path running from 0 to 100 within 1000 ms.
    const std::string insert = R"([{"cmd":29,"params":[)" + element(1001) + "," + value(1) + "," +
                               value(50) + "," + value(0) + "," + value(50) + "," + value(0) + "," +
                               value(50) + "," + value(0) + "," + value(500) + "]}]";
    const auto run = run_command(project, insert);
    const std::string track =
        "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes/0";
    expect_changes_below(run, {track});
    // The new key stands between the two old ones, which moves the key at 1000 to index 2. A
    // second segment is needed for the extra gap, and it is the one that carries easing 7.
    EXPECT_EQ(at(run, track + "/keyValues/1/time").as_integer(), 500);
    EXPECT_EQ(text_of(at(run, track + "/keyframeSegments/1")),
              compact(R"({"easingCurve":7,"hasTransition":true})"));
    EXPECT_EQ(project.undo_list.back().label, "Insert Anchor Point");
}

// The rows show what decides a label. Command 1009 wins over 1000 in either order. The given text
// counts for "Fit Size to Path" but not for "Other", which gives way to the general name. For the
// anchor commands 29 and 32 the text "Change Path" is passed over as well. A list without a known
// edit still gets "Change Geometry".
TEST(CanvasGeometry, UndoNames) {
    const std::vector<std::tuple<std::string, std::string, std::string>> rows = {
        {R"([{"cmd":1000},{"cmd":1009}])", "", "Change Shape Adjustment"},
        {R"([{"cmd":1009},{"cmd":1000}])", "", "Change Shape Adjustment"},
        {R"([{"cmd":1000}])", "Fit Size to Path", "Fit Size to Path"},
        {R"([{"cmd":1000}])", "Other", "Change Geometry"},
        {R"([{"cmd":29},{"cmd":32}])", "Change Path", "Move Anchor Point"},
        {R"([{"cmd":115}])", "", "Change Geometry"},
    };
    for (const auto& [actions, text, name] : rows)
        EXPECT_EQ(canvas_geometry_undo_name(parse(actions), text), name) << actions << text;
}

TEST(CanvasActions, ParsingCollectsOneEditPerElement) {
    const std::vector<std::pair<std::int64_t, std::int64_t>> selection = {{4, 0}};
    // All four commands name element 4, so they must end in a single edit. A freeform point is
    // sent as x, y and two control points, with an optional seventh number: 1 sets "startpoint", 2
    // sets "closepath", and without it both are false. The points travel as JSON text inside a
    // string, so they are parsed a second time.
    const auto parsed = parse_canvas_actions(
        parse(R"([{"cmd":1000,"params":[{"value":[4,0]},{},{},{},{"value":[0]},{"value":1}]},
                  {"cmd":1000,"params":[{"value":[4,0]},{},{},{},{"value":[0]},{"value":2}]},
                  {"cmd":1038,"params":[{"value":[4,0]},
                    {"value":"[[1,2,3,4,5,6,1],[7,8,9,10,11,12,2],[0,0,0,0,0,0]]"},
                    {"value":[30,40]},{"value":"M0"}]},
                  {"cmd":30,"params":[{"value":[4,0]},{"value":2},{"value":5}]}])"),
        selection);
    ASSERT_TRUE(parsed) << parsed.error().message;
    ASSERT_EQ(parsed->elements.size(), 1u);
    const ElementGeometryEdit& edit = parsed->elements.at({4, 0});
    // Property 0 was sent twice, first as 1 and then as 2. The later command wins.
    EXPECT_EQ(edit.values.at(0), 2);
    EXPECT_EQ(text_of(edit.object), compact(R"({"path":{"points":[
        {"x":1,"y":2,"x1":3,"y1":4,"x2":5,"y2":6,"startpoint":true,"closepath":false},
        {"x":7,"y":8,"x1":9,"y1":10,"x2":11,"y2":12,"startpoint":false,"closepath":true},
        {"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0,"startpoint":false,"closepath":false}],
        "path_width":30,"path_height":40}})"));
    // The outline "M0" is kept apart from the object that holds the points. It is still a JSON
    // value, hence the quotes in the expected text.
    EXPECT_EQ(text_of(edit.stage_path), "\"M0\"");
    // Anchor edits go to a list of their own, not into the element's edit. From command 30, the 2
    // becomes the anchor index and the 5 the effect id.
    ASSERT_EQ(parsed->anchors.size(), 1u);
    EXPECT_EQ(parsed->anchors[0].kind, AnchorEditKind::remove);
    EXPECT_EQ(parsed->anchors[0].index, 2u);
    EXPECT_EQ(parsed->anchors[0].effect_id, 5);
}

} // namespace
} // namespace kesmo::project

namespace kesmo::project {
namespace {

TEST(CanvasGeometry, FitSizeToPathLeavesAnAnimatedPathAlone) {
    std::string text = manifest(0);
    const std::string tracks = R"("keyframes":[)";
    // Puts a track of type 60, the type that path keys use, in front of the motion track. The
    // comma at the end is needed because that track follows. The searched text must occur in the
    // manifest: with no match, find returns npos and replace throws.
    text.replace(text.find(tracks), tracks.size(), tracks + R"({"type":60,"keyValues":[]},)");
    auto project = parse_manifest(text);
    ASSERT_TRUE(project) << project.error().message;
    // The two runs send the same command and differ in the text alone. Under the "Fit Size to
    // Path" label the keyed path blocks the resize, while without it the width goes through as
    // usual. The first run changes nothing, so the second starts from the same state.
    expect_changes_below(run_command(*project, resize("[4]", value(300)), "Fit Size to Path"), {});
    expect_changes_below(
        run_command(*project, resize("[4]", value(300))),
        {std::string(box) + "0/values/path/w", std::string(box) + "1/values/path/w"});
}

} // namespace
} // namespace kesmo::project

namespace kesmo::project {
namespace {

// The stage test's document: the freeform 1 at (100, 100), 100 x 100 px,
// with a closed square path drawn 1:1 with the pen (which takes path keys,
// as the line tools do not), and a 2000 ms timeline.
constexpr std::string_view square = R"({"document":{"docVersion":4,"width":800,"height":450,
  "resources":[],
  "scenes":[{"id":1,"name":"One","nextChildId":2,"children":[
    {"id":1,"type":11,"name":"Path","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":
      {"path":{"l":100,"t":100,"w":100,"h":100,"unitX":0,"unitY":0,"unitW":0,"unitH":0},
       "autoshapeType":593,"bzpath":{"pathW":100,"pathH":100,"points":[
        {"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0,"startpoint":true},
        {"x":100,"y":0,"x1":100,"y1":0,"x2":100,"y2":0},
        {"x":100,"y":100,"x1":100,"y1":100,"x2":100,"y2":100},
        {"x":0,"y":100,"x1":0,"y1":100,"x2":0,"y2":100,"closepath":true}]}}}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":2000,
      "respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[]}]}]}}],
  "acrossScenes":[]},"locations":{}})";

// The stage's path edits (the rows its test expects it to send), each one
// step under its label with the new box and path.
TEST(CanvasGeometry, TheStagesPathEditsReplay) {
    // Replays edits that alter box and outline together. Both commands of a row must land in one
    // undo step, since undoing just the box would leave it out of line with its path.
    const json::Value fixture = stage_fixture("paths.json");
    const json::Array* rows = json::array_at(&fixture, "rows");
    ASSERT_NE(rows, nullptr);
    ASSERT_FALSE(rows->empty());
    for (const json::Value& row : *rows) {
        const std::string name = row.find("name")->as_string();
        const std::string label = row.find("text")->as_string();
        auto parsed = parse_manifest(std::string(square));
        ASSERT_TRUE(parsed) << parsed.error().message;
        Project project = std::move(*parsed);
        const json::Value target = *row.find("target");
        const auto typed = [](std::int64_t type, json::Value value) {
            return json::Value(
                json::Object{{"type", json::Value::integer(type)}, {"value", std::move(value)}});
        };
        json::Array geometry{typed(8, target), json::Object{}, json::Object{}, json::Object{},
                             typed(8, *row.find("codes"))};
        for (const json::Value& v : row.find("values")->as_array())
            geometry.push_back(typed(2, v));
        // The points are written out as text and sent as a string, the form the freeform command
        // reads. The path's width and height follow as an array of two.
        const json::Array path{typed(8, target),
                               typed(5, json::Value(text_of(*row.find("points")))),
                               typed(8, *row.find("size"))};
        // The box comes first and the outline second, in one action list. The label is taken from
        // the text passed beside them, so both calls below must receive the same one.
        const json::Value actions = json::Array{
            json::Object{{"cmd", json::Value::integer(1000)}, {"params", std::move(geometry)}},
            json::Object{{"cmd", json::Value::integer(1038)}, {"params", path}}};
        const std::vector<std::pair<std::int64_t, std::int64_t>> chosen = {{1, 0}};
        auto outcome = canvas_geometry_action(project, {1, 1, 0, chosen}, actions, label);
        ASSERT_TRUE(outcome) << name << ": " << outcome.error().message;
        EXPECT_EQ(canvas_geometry_undo_name(actions, label), label) << name;
        commit_undoable(project, *outcome,
                        undo_record({}, canvas_geometry_undo_name(actions, label)));
        EXPECT_EQ(project.undo_list.size(), 1u) << name;
        EXPECT_EQ(project.undo_list.back().label, label) << name;
        const json::Value after = testing::document_of(project);
        const std::string values = "/scenes/0/children/0/respProps/0/values";
        const json::Array& want = row.find("values")->as_array();
        // The names are matched to the sent values by position, so a row has to list its values as
        // left, top, width and height.
        const char* keys[] = {"l", "t", "w", "h"};
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(
                after.at_pointer(values + "/path/" + keys[i])->as_double().value_or(-1),
                want[i].as_double().value_or(-2))
                << name << " " << keys[i];
        const json::Value* bzpath = after.at_pointer(values + "/bzpath");
        ASSERT_NE(bzpath, nullptr) << name;
        const json::Array& points = bzpath->find("points")->as_array();
        const json::Array& sent = row.find("points")->as_array();
        // The counts must agree before the loop, which indexes both lists by the same number. The
        // loop compares the position of each point; its control points are not looked at.
        ASSERT_EQ(points.size(), sent.size()) << name;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_DOUBLE_EQ(points[i].find("x")->as_double().value_or(-1),
                             sent[i].as_array()[0].as_double().value_or(-2))
                << name << " point " << i;
            EXPECT_DOUBLE_EQ(points[i].find("y")->as_double().value_or(-1),
                             sent[i].as_array()[1].as_double().value_or(-2))
                << name << " point " << i;
        }
        EXPECT_DOUBLE_EQ(bzpath->find("pathW")->as_double().value_or(-1),
                         row.find("size")->as_array()[0].as_double().value_or(-2));
    }
}

// The same drag on a keyed path: the message the stage sends instead, with
// the arguments the page passes on, is one step that keys the freeform's
// path at the playhead and leaves its box and stored path alone.
TEST(CanvasGeometry, TheStagesPathKeyLandsAtThePlayhead) {
    const json::Value fixture = stage_fixture("paths.json");
    const json::Value* message = fixture.at_pointer("/keyed/shapePathKey");
    ASSERT_NE(message, nullptr);
    // The pointer must lead to a member of the message. A value that is no integer turns into -1,
    // which matches no id in this document.
    const auto number = [&](std::string_view pointer) {
        return message->at_pointer(pointer)->as_integer().value_or(-1);
    };
    auto parsed = parse_manifest(std::string(square));
    ASSERT_TRUE(parsed) << parsed.error().message;
    Project project = std::move(*parsed);
    // Taken before the commit, so that the element's stored values can be compared as a whole
    // afterwards.
    const json::Value before = testing::document_of(project);
    // A reference into the fixture, which must stay alive for as long as the samples are used,
    // down to the last checks.
    const json::Value& samples = *message->find("samples");
    const PathKeysAtPlayhead request{number("/scene"), number("/timeline"), number("/time"),
                                     LayoutPair{number("/layout/0"), number("/layout/1")}, samples};
    auto outcome = add_keyframe_at_playhead(project, request);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(outcome->result, 1);
    commit_undoable(project, *outcome, undo_record({}, "Add Keyframe"));
    EXPECT_EQ(project.undo_list.size(), 1u);

    const json::Value after = testing::document_of(project);
    const std::string values = "/scenes/0/children/0/respProps/0/values";
    // The drag may add a key but not touch the element: box, outline and shape type are compared
    // in one go.
    EXPECT_EQ(*after.at_pointer(values), *before.at_pointer(values));
    const json::Value* animation =
        after.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0/animations/0");
    // The document starts with an empty animation list, so the entry at index 0 must have been
    // created by this edit, and its element id has to be set.
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->find("element_id")->as_integer(), 1);
    const json::Array& tracks = animation->find("keyframes")->as_array();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].find("type")->as_integer(), 60);
    const json::Array& keys = tracks[0].find("keyValues")->as_array();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].find("time")->as_integer(), 500);
    // The key holds the sampled outline as a stored path.
    const json::Value& sampled = samples.as_array()[0].as_array()[2];
    const json::Value* path = keys[0].at_pointer("/value/val");
    ASSERT_NE(path, nullptr) << text_of(keys[0]);
    EXPECT_EQ(*path->find("points"), *sampled.find("points"));
    // The same numbers have two names: the message says path_width and path_height, while the
    // stored key says pathW and pathH. The conversion must rename them and leave the values alone.
    EXPECT_EQ(*path->find("pathW"), *sampled.find("path_width"));
    EXPECT_EQ(*path->find("pathH"), *sampled.find("path_height"));
}

} // namespace
} // namespace kesmo::project

namespace kesmo::project {
namespace {

// The stage's motion-path anchor actions (the rows its test expects it to
// send), each one step under its undo name with the anchors it leaves.
TEST(CanvasGeometry, TheStagesAnchorEditsReplay) {
    const json::Value fixture = stage_fixture("anchors.json");
    // The path has three points but the track has two keys, at 0 and 1000. The middle point
    // carries the time -1 and has no key, so the edits are tried on both sorts of anchor in one
    // path.
    const std::string moving = R"({"document":{"docVersion":4,"width":800,"height":450,
  "resources":[],
  "scenes":[{"id":1,"name":"One","nextChildId":2,"children":[
    {"id":1,"type":5,"name":"Box","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":
      {"path":{"l":100,"t":100,"w":50,"h":50,"unitX":0,"unitY":0,"unitW":0,"unitH":0}}}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":2000,
      "respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":1,"inherit":[],
        "auto_orient":false,"auto_morph":true,"preset_anims":[],"keyframes":[
        {"type":6,"keyValues":[{"time":0,"type":26,"value":{"x":0,"y":0},"valueMinus":{"x":0,"y":0}},
                               {"time":1000,"type":26,"value":{"x":200,"y":0},"valueMinus":{"x":200,"y":0}}],
         "keyframeSegments":[{"easingCurve":0,"hasTransition":true}],
         "motionPath":{"points":[
           {"time":0,"startpoint":true,"closepath":false,"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0},
           {"time":-1,"startpoint":false,"closepath":false,"x":100,"y":50,"x1":100,"y1":50,"x2":100,"y2":50},
           {"time":1000,"startpoint":false,"closepath":false,"x":200,"y":0,"x1":200,"y1":0,"x2":200,"y2":0}]}}]}]}]}]}}],
  "acrossScenes":[]},"locations":{}})";
    const json::Array* rows = json::array_at(&fixture, "rows");
    ASSERT_NE(rows, nullptr);
    // The exact count makes the test fail when rows are added to or dropped from the fixture, so
    // such a change is noticed here.
    ASSERT_EQ(rows->size(), 3u);
    for (const json::Value& row : *rows) {
        const std::string name = row.find("name")->as_string();
        auto parsed = parse_manifest(moving);
        ASSERT_TRUE(parsed) << parsed.error().message;
        Project project = std::move(*parsed);
        json::Array params;
        // The fixture lists bare values, and their type number is chosen by shape: 8 for an array,
        // 2 for anything else.
        for (const json::Value& v : row.find("values")->as_array())
            params.push_back(
                json::Object{{"type", json::Value::integer(v.is_array() ? 8 : 2)}, {"value", v}});
        // The command number comes from the row, so one loop can replay different anchor actions.
        const json::Value actions =
            json::Array{json::Object{{"cmd", *row.find("cmd")}, {"params", std::move(params)}}};
        const std::vector<std::pair<std::int64_t, std::int64_t>> chosen = {{1, 0}};
        auto outcome = canvas_geometry_action(project, {1, 1, 0, chosen}, actions, "");
        ASSERT_TRUE(outcome) << name << ": " << outcome.error().message;
        const std::string label = canvas_geometry_undo_name(actions, "");
        EXPECT_EQ(label, row.find("undo")->as_string()) << name;
        commit_undoable(project, *outcome, undo_record({}, label));
        EXPECT_EQ(project.undo_list.size(), 1u) << name;
        const json::Value after = testing::document_of(project);
        const json::Value* points = after.at_pointer("/scenes/0/timelines/timelines/0/respAnims/0/"
                                                     "animations/0/keyframes/0/motionPath/points");
        ASSERT_NE(points, nullptr) << name;
        const json::Array& want = row.find("points")->as_array();
        // An edit may add or remove a point, so the length is part of the expected result. It must
        // also hold before the loop reads the points by index.
        ASSERT_EQ(points->as_array().size(), want.size()) << name;
        for (std::size_t i = 0; i < want.size(); ++i) {
            const json::Value& point = points->as_array()[i];
            EXPECT_DOUBLE_EQ(point.find("x")->as_double().value_or(-1),
                             want[i].as_array()[0].as_double().value_or(-2))
                << name << " " << i;
            EXPECT_DOUBLE_EQ(point.find("y")->as_double().value_or(-1),
                             want[i].as_array()[1].as_double().value_or(-2))
                << name << " " << i;
        }
    }
}

} // namespace
} // namespace kesmo::project
