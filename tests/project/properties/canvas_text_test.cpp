// The stage's text command, committed as its caller commits it: record
// checks, formats across layouts, the measured fit, text-effect counts, the
// timeline's duration and keys at the editor's time.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>
#include <kesmo/project/properties/canvas_text.hpp>
#include <kesmo/project/properties/property_changes_at_time.hpp>

#include "../model/animation/text_oracles.hpp"
#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::OperationRun;
using testing::parse;
using testing::text_of;

// The knobs that tests turn on the fixture manifest. The defaults give responsive mode off, the
// base layout current, auto-keyframe off, an across-scene layer present, and a main timeline of
// 950 ms, which is exactly where the ten-letter effect ends.
struct Shape {
    bool responsive = false;
    int current_h = 0;
    bool auto_keyframe = false;
    int duration = 950;
    bool across = true;
};

// Replaces each occurrence of `mark`. The search resumes behind the inserted text, so a `by` that
// contains `mark` is not expanded again and cannot loop. `mark` must not be empty: an empty one
// matches at every position and the loop would not end. When `mark` does not occur, the text comes
// back unchanged and nothing reports it.
std::string replaced(std::string text, std::string_view mark, std::string_view by) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
        text.replace(at, mark.size(), by), at += by.size();
    return text;
}

// A by-letter text effect over keys 0 to 500 ms: 10 letters end it at 950.
constexpr std::string_view typewriter = R"({"effectId":2000,"effectName":"Typewriter",
  "effectOptions":{"textAnim":1,"textAnimDelay":10,"animObject":false},"wordCount":2,"letterCount":10,
  "keyframes":[{"type":14,"unit":"","keyValues":[{"time":0,"value":{"val":0}},{"time":500,"value":{"val":1}}],
                "keyframeSegments":[{"easingCurve":0,"hasTransition":true}]}]})";

// A bare `"text"` member without the object around it, because the places that use it supply their
// own braces as `{$PLAIN}`. The colour is a signed 32-bit ARGB number: -16777216 is 0xFF000000,
// opaque black.
constexpr std::string_view plain_text =
    R"("text":{"html":"<p>Hello world</p>","fontSize":12,"fontFamily":"Arial","color":-16777216})";

// Scene 1: a text with a base layout and a breakpoint layout (which keeps
// its own colour and measures its height in percent) carrying a text
// effect on two timelines; a box shape; a locked group around a text; a
// text whose font size and html are keyed; a group. Scene 2 and the
// across-scene layer hold a text each.
std::string manifest(const Shape& shape) {
    // Element id 1001 occurs in scene 1, in scene 2 and in the across-scene layer, so a command
    // that looked up the id without its scene or layer would edit the wrong text. The `$` names
    // are filled in below. Tests address elements, layout entries and tracks by their index here,
    // so inserting an item in the middle of a list breaks their pointers.
    std::string text =
        R"({"appName":"Kesmo Studio","document":{"docVersion":4,"width":800,"height":600,
 "autoKeyframeMode":$AUTO,"autoKeyframeRange":false,
 "layoutBreakpoints":{"responsiveMode":$RESP,"hCurrentId":$H,"vCurrentId":0,"nextId":3,"h":[[1,768],[2,480]],"v":[]},
 "resources":[],
 "scenes":[
  {"id":1,"name":"Intro","nextChildId":1010,"children":[
    {"id":1001,"type":4,"name":"Title","respProps":[
      {"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":200,"h":40,"unitX":0,"unitY":0,"unitW":0,"unitH":0},
        "text":{"html":"<p>Hello world</p>","fontSize":12,"fontFamily":"Arial","color":-16777216,"minHeight":30}}},
      {"hLayoutId":1,"vLayoutId":0,"values":{"inherit":[23],"path":{"l":0,"t":0,"w":0.5,"h":0.1,"unitX":0,"unitY":0,"unitW":1,"unitH":1},
        "text":{"html":"<p>Hello world</p>","fontSize":12,"fontFamily":"Arial","color":-65536}}}]},
    {"id":1002,"type":5,"name":"Box","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{$PLAIN}}]},
    {"id":1003,"type":6,"name":"Locked","isLocked":true,"children":[
      {"id":1004,"type":4,"name":"Inside","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{$PLAIN}}]}]},
    {"id":1005,"type":4,"name":"Pulse","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{$PLAIN}}]},
    {"id":1006,"type":6,"name":"Group","children":[]}],
   "timelines":{"current_timeline":1,"timelines":[
    {"id":1,"name":"Main","duration":$DURATION,"respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":1001,"inherit":[],"keyframes":[],"preset_anims":[$TYPEWRITER]},
        {"element_id":1005,"inherit":[],"preset_anims":[],"keyframes":[
          {"type":25,"unit":"px","keyValues":[{"time":0,"value":{"val":10}},{"time":400,"value":{"val":30}}],
           "keyframeSegments":[{"easingCurve":0,"hasTransition":true}]},
          {"type":61,"unit":"","keyValues":[{"time":0,"value":{"val":"<p>Hello world</p>"}}],"keyframeSegments":[]}]}]},
      {"hLayoutId":1,"vLayoutId":0,"animations":[
        {"element_id":1001,"inherit":[2000],"keyframes":[],"preset_anims":[$TYPEWRITER]}]}]},
    {"id":2,"name":"Other","duration":0,"respAnims":[
      {"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":1001,"inherit":[],"keyframes":[],"preset_anims":[$TYPEWRITER]}]}]}]}},
  {"id":2,"name":"Second","nextChildId":1002,"children":[
    {"id":1001,"type":4,"name":"Caption","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{$PLAIN}}]}],
   "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","respAnims":[]}]}}],
 "acrossScenes":$ACROSS},
 "locations":{}})";
    // This text carries a `$PLAIN` of its own, so `$ACROSS` has to be filled in before `$PLAIN`
    // is, which is why `$PLAIN` comes last.
    const std::string across = R"([{"id":100,"name":"Across","nextChildId":1002,"children":[
      {"id":1001,"type":4,"name":"Banner","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{$PLAIN}}]}]}])";
    text = replaced(text, "$ACROSS", shape.across ? across : "[]");
    text = replaced(text, "$AUTO", shape.auto_keyframe ? "true" : "false");
    text = replaced(text, "$RESP", shape.responsive ? "true" : "false");
    text = replaced(text, "$H", std::to_string(shape.current_h));
    text = replaced(text, "$DURATION", std::to_string(shape.duration));
    text = replaced(text, "$TYPEWRITER", typewriter);
    return replaced(text, "$PLAIN", plain_text);
}

// Parses the fixture for one test. A manifest that does not parse fails the test through
// EXPECT_TRUE and yields an empty Project, so the caller carries on instead of dereferencing an
// error. The error message is read only on failure, since the assertion evaluates what is streamed
// into it only then.
Project open(const Shape& shape = {}) {
    auto project = parse_manifest(manifest(shape));
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project();
}

// The formatting command's values as JSON texts; the defaults repeat what
// the fixture's text 1001 holds.
struct Format {
    // The element id, then its layer: 0 for the scene and 1 for the across-scene layer. Another
    // layer number is refused.
    std::string element = "[1001,0]";
    std::string html = R"("<p>Hello world</p>")";
    std::string bold = "false", italic = "false", underline = "false", strikeout = "false";
    std::string size = "12";
    std::string family = R"("Arial")";
    // Red, green, blue and alpha, each from 0 to 255. The default packs to the fixture's stored
    // -16777216.
    std::array<std::string, 4> color = {"0", "0", "0", "255"};
    // All zero matches a text that stores no highlight, so the default format asks for no change
    // there.
    std::array<std::string, 4> highlight = {"0", "0", "0", "0"};
    // Both spellings stand for a spacing that is not stored: 0 and null leave a text without a
    // spacing as it is.
    std::string word = "0", letter = "null";
    // Names the element that the counts below belong to. It has to agree with `element` in id and
    // layer, so a test that aims at another element sets both members.
    std::string described = R"({"id":1001,"sceneLayer":0})";
    std::string words = "2", letters = "10";
};

// One command parameter. The value goes in as it stands, so it must already be JSON text: a string
// needs its own quotes, as in `Format::html`.
std::string typed(int type, std::string_view value) {
    return R"({"type":)" + std::to_string(type) + R"(,"value":)" + std::string(value) + "}";
}

// Builds a complete valid command from a Format. The order of the formatting parameters is fixed,
// and the refusal rows address them by index: 0 is the element, 1 the html, 2 to 5 the flags, 6
// the font size, 7 the family, 8 to 11 the colour, 12 to 15 the highlight, 16 and 17 the word and
// letter spacing. That makes 18; one fewer is refused.
json::Value record(const Format& f = {}) {
    std::string params = typed(8, f.element) + "," + typed(5, f.html);
    for (const std::string* flag : {&f.bold, &f.italic, &f.underline, &f.strikeout})
        params += "," + typed(4, *flag);
    params += "," + typed(1, f.size) + "," + typed(5, f.family);
    for (const std::string& part : f.color)
        params += "," + typed(1, part);
    for (const std::string& part : f.highlight)
        params += "," + typed(1, part);
    params += "," + typed(1, f.word) + "," + typed(1, f.letter);
    // The description travels as a string that holds JSON, not as an object, hence the extra
    // quoting.
    const std::string units =
        typed(5, json::quote(f.described)) + "," + typed(1, f.words) + "," + typed(1, f.letters);
    // The context says what the stage believed when it sent the command: scene 1, base layout,
    // responsive mode off, timeline 1. It matches the default Shape. `editorTime` and `textFit`
    // are left out because both are optional; tests add them as edits.
    return parse(R"({"actions":[{"cmd":1008,"isUndoCmd":false,"params":[)" + params +
                 R"(]},{"cmd":118,"params":[)" + units +
                 R"(]}],"sceneId":1,"symbolResourceId":-1,"responsive":false,"hLayoutId":0,
                     "vLayoutId":0,"editorTimeline":1})");
}

// Sets the value at a JSON pointer, adding an object member or an array's
// next item when missing.
void put(json::Value& value, std::string_view pointer, std::string_view text) {
    // For a top-level member such as `/actions` the part before the last slash is empty, which as
    // a JSON pointer means the whole value. A missing parent ends only this function, so the test
    // goes on with the edit left out and is marked as failed.
    const std::size_t slash = pointer.rfind('/');
    json::Value* parent = value.at_pointer(pointer.substr(0, slash));
    ASSERT_NE(parent, nullptr) << pointer;
    const std::string name(pointer.substr(slash + 1));
    // An index equal to the size appends: `/actions/2` on the two actions adds a third. Under an
    // array the last step has to be a number.
    if (parent->is_array() && std::stoul(name) == parent->as_array().size())
        parent->as_array().push_back(parse(text));
    else if (parent->is_array())
        parent->as_array().at(std::stoul(name)) = parse(text);
    else
        parent->as_object().set(name, parse(text));
}

using Edits = std::vector<std::pair<std::string, std::string>>;

// Edits apply in the order given, so a later one may reach into what an earlier one put there.
json::Value edited_record(const Format& format, const Edits& edits) {
    json::Value value = record(format);
    for (const auto& [pointer, text] : edits)
        put(value, pointer, text);
    return value;
}

// Runs the command and commits it under the undo name. `scene_id` is the scene open in the window
// and is separate from the record's own `sceneId`; the two must agree, and tests set them apart to
// provoke the refusal.
OperationRun run_command(Project& project, const json::Value& command, std::int64_t scene_id = 1) {
    return testing::run_operation(
        project, [&] { return run_canvas_text_command(project, scene_id, command); },
        std::string(canvas_text_undo_name));
}

// Reads a value from the document after the run. A missing pointer gives a shared empty value, so
// a comparison fails instead of crashing. Otherwise the reference points into `run` and is dead
// once `run` is assigned again.
const json::Value& at(const OperationRun& run, std::string_view pointer) {
    static const json::Value none;
    const json::Value* found = run.document_after.at_pointer(pointer);
    return found != nullptr ? *found : none;
}

// The numbers appended to this are positions in `respProps`, not layout ids; in this fixture they
// happen to coincide, with the base layout at 0 and breakpoint 1 at 1.
const std::string title = "/scenes/0/children/0/respProps/";
const std::string base_text = title + "0/values/text";
const std::string breakpoint_text = title + "1/values/text";
const std::string main_timeline = "/scenes/0/timelines/timelines/0";

// Each row takes a valid command, spoils it in one respect and expects the message of the check
// that should notice. The messages differ between checks, so a row also shows that the earlier
// checks let its command through.
TEST(CanvasTextCommand, RecordChecksRefuseAndLeaveTheManifest) {
    struct Row {
        const char* name;
        Edits edits;
        std::string_view message;
        Format format = {};
        Shape shape = {};
        std::int64_t window_scene = 1;
        // For changes that `put` cannot express, such as swapping actions or dropping a parameter.
        // The lambdas below capture nothing, which lets them convert to this plain function
        // pointer.
        void (*reshape)(json::Array& actions) = nullptr;
    };
    const auto swap = [](json::Array& actions) { std::swap(actions[0], actions[1]); };
    const auto drop_last = [](json::Array& actions) {
        actions[0].find("params")->as_array().pop_back();
    };
    const std::string format_params = "/actions/0/params/";
    // Rows that name another element or layer change `described` along with it; otherwise the unit
    // count check would answer in place of the one under test. For the same reason the row with
    // the scene gone sets both the record's scene and the window's to 9. The two layout rows cover
    // both directions: a record that claims responsive mode on a project without it, and a record
    // for layout 0 after the project moved to layout 1. 4294967296 is 2^32, the first value that
    // no longer fits in 32 bits.
    const std::vector<Row> rows = {
        {"actions no array", {{"/actions", "{}"}}, "Missing Canvas text command"},
        {"actions swapped", {}, "Invalid Canvas text command context", {}, {}, 1, swap},
        {"three actions", {{"/actions/2", "{}"}}, "Invalid Canvas text command context"},
        {"a symbol's stage", {{"/symbolResourceId", "0"}}, "Invalid Canvas text command context"},
        {"another scene's stage", {{"/sceneId", "2"}}, "Invalid Canvas text command context"},
        {"no params", {{"/actions/0/params", "{}"}}, "Invalid Canvas action"},
        {"an undo command", {{"/actions/1/isUndoCmd", "true"}}, "Invalid Canvas text operation"},
        {"17 parameters", {}, "Invalid Canvas text operation", {}, {}, 1, drop_last},
        {"bold typed as an integer",
         {{format_params + "2/type", "1"}},
         "Invalid Canvas text parameters"},
        {"a fractional font size",
         {{format_params + "6/value", "12.5"}},
         "Invalid Canvas text parameters"},
        {"a parameter without a value",
         {{format_params + "7", R"({"type":5})"}},
         "Invalid Canvas text parameters"},
        {"no element id", {}, "Missing text element", Format{.element = R"(["1001",0])"}},
        {"no layer", {}, "Missing text layer", Format{.element = "[1001]"}},
        {"units of the other layer",
         {},
         "Invalid Canvas text unit counts",
         Format{.described = R"({"id":1001,"sceneLayer":1})"}},
        {"units of another element",
         {},
         "Invalid Canvas text unit counts",
         Format{.described = R"({"id":1002,"sceneLayer":0})"}},
        {"negative letters", {}, "Invalid Canvas text unit counts", Format{.letters = "-1"}},
        {"no word count", {}, "Invalid Canvas text unit counts", Format{.words = "null"}},
        {"layer 2",
         {},
         "Unknown text layer",
         Format{.element = "[1001,2]", .described = R"({"id":1001,"sceneLayer":2})"}},
        {"a scene gone", {{"/sceneId", "9"}}, "Scene changed", {}, {}, 9},
        {"no across-scene layer",
         {},
         "Across-scene layer missing",
         Format{.element = "[1001,1]", .described = R"({"id":1001,"sceneLayer":1})"},
         Shape{.across = false}},
        {"inside a locked group",
         {},
         "The text element is locked or missing",
         Format{.element = "[1004,0]", .described = R"({"id":1004,"sceneLayer":0})"}},
        {"no such element",
         {},
         "The text element is locked or missing",
         Format{.element = "[1099,0]", .described = R"({"id":1099,"sceneLayer":0})"}},
        {"responsive mode switched on", {{"/responsive", "true"}}, "The text layout has changed"},
        {"sent before a layout switch",
         {{"/responsive", "true"}},
         "The text layout has changed",
         {},
         Shape{.responsive = true, .current_h = 1}},
        {"a time past 32 bits", {{"/editorTime", "4294967296"}}, "Invalid Canvas text time"},
        {"a negative time", {{"/editorTime", "-1"}}, "Invalid Canvas text time"},
        {"a fractional timeline", {{"/editorTimeline", "1.5"}}, "Invalid Canvas text timeline"},
        {"a group",
         {},
         "Element does not support text",
         Format{.element = "[1006,0]", .described = R"({"id":1006,"sceneLayer":0})"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh project for each row, so that no row depends on what an earlier one left behind.
        Project project = open(row.shape);
        json::Value command = edited_record(row.format, row.edits);
        // Runs after the edits and needs `actions` to be an array still, so a row cannot combine
        // it with an edit that turns the list into something else.
        if (row.reshape != nullptr)
            row.reshape(command.find("actions")->as_array());
        expect_refusal(run_command(project, command, row.window_scene), row.message);
    }
}

TEST(CanvasTextCommand, AbsentTimeAndNullSizePass) {
    // No `editorTime` means 0; a null font size replaces the stored one.
    Project project = open();
    // The breakpoint layout follows the base font size, so the null arrives in both layouts.
    const auto run = run_command(project, record(Format{.size = "null"}));
    expect_changes_below(run, {base_text + "/fontSize", breakpoint_text + "/fontSize"});
    EXPECT_TRUE(at(run, base_text + "/fontSize").is_null());
    EXPECT_EQ(project.undo_list.back().label, "Change Text");
}

// Which layouts a format reaches depends on the mode. With responsive mode off, a change goes to
// the base layout and to the breakpoint as well, unless the breakpoint keeps that property for
// itself. With it on, only the current layout changes, and its entry records that it now has its
// own value.
TEST(CanvasTextCommand, FormatsReachTheLayoutsTheResponsiveRulesGive) {
    struct Row {
        const char* name;
        Shape shape;
        Format format;
        Edits edits;
        std::vector<std::string> changed;                        // below these pointers only
        std::vector<std::pair<std::string, std::string>> values; // pointer, compact JSON
    };
    const std::string fit = "/textFit";
    // Marks a pointer that must not exist. Without quotes it is not JSON, so no real value's text
    // can equal it.
    const std::string absent = "absent";
    // Opaque red packs to 0xFFFF0000, which is -65536 as a signed number; blue is 0xFF0000FF, or
    // -16776961. The breakpoint row sends red because that layout already shows red, leaving the
    // font size as the only difference; its `inherit` list then grows from [23] to [23,25] while
    // the base stays at 12. A measured height of 64 goes to the base box only, since the
    // breakpoint keeps its height of 0.1 in percent. A minimum of -1 removes the stored one.
    const std::vector<Row> rows = {
        {"opaque red",
         {},
         Format{.color = {"255", "0", "0", "255"}},
         {},
         {base_text + "/color"},
         {{base_text + "/color", "-65536"}}},
        {"bold where the base has none, in every layout",
         {},
         Format{.bold = "true"},
         {},
         {base_text + "/bold", breakpoint_text + "/bold"},
         {{base_text + "/bold", "true"}, {breakpoint_text + "/bold", "true"}}},
        {"a colour the breakpoint keeps for itself",
         {},
         Format{.color = {"0", "0", "255", "255"}},
         {},
         {base_text + "/color"},
         {{base_text + "/color", "-16776961"}, {breakpoint_text + "/color", "-65536"}}},
        {"a font size in the current breakpoint layout",
         Shape{.responsive = true, .current_h = 1},
         Format{.size = "14", .color = {"255", "0", "0", "255"}},
         {{"/responsive", "true"}, {"/hLayoutId", "1"}},
         {breakpoint_text + "/fontSize", title + "1/values/inherit"},
         {{breakpoint_text + "/fontSize", "14"},
          {title + "1/values/inherit", "[23,25]"},
          {base_text + "/fontSize", "12"}}},
        {"a measured height and minimum",
         {},
         {},
         {{fit, R"({"height":64,"minHeight":50})"}},
         {title + "0/values/path/h", base_text + "/minHeight"},
         {{title + "0/values/path/h", "64"},
          {base_text + "/minHeight", "50"},
          {title + "1/values/path/h", "0.1"}}},
        {"the minimum removed",
         {},
         {},
         {{fit, R"({"minHeight":-1})"}},
         {base_text + "/minHeight"},
         {{base_text + "/minHeight", absent}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Project project = open(row.shape);
        const auto run = run_command(project, edited_record(row.format, row.edits));
        // Checks that nothing outside the listed pointers moved; the loop after it checks the
        // values themselves. A row needs both, as a change in the right place may still hold the
        // wrong value.
        expect_changes_below(run, row.changed);
        for (const auto& [pointer, expected] : row.values) {
            const json::Value* found = run.document_after.at_pointer(pointer);
            // The marker is handled before `compact` is called, because it is not JSON text.
            if (expected == absent)
                EXPECT_EQ(found, nullptr) << pointer;
            else
                EXPECT_EQ(found ? text_of(*found) : absent, compact(expected)) << pointer;
        }
    }
}

// These commands have a valid context and a valid target, and fail on the format or on the
// measured fit.
TEST(CanvasTextCommand, FormatAndFitRefusals) {
    struct Row {
        const char* name;
        Format format;
        Edits edits;
        std::string_view message;
        Shape shape = {};
    };
    // The values sit just past their limits: 256 is one above the largest colour component, and -2
    // is one below the -1 that removes a minimum. A null `textFit` is refused although leaving the
    // member out is accepted. The box shape holds text but takes no fit. In the last row the
    // project and the record agree on layout 2, so the context passes, yet text 1001 has no entry
    // for that layout.
    const std::vector<Row> rows = {
        {"a colour component of 256",
         Format{.color = {"256", "0", "0", "255"}},
         {},
         "Invalid text color"},
        {"a null highlight component",
         Format{.highlight = {"0", "null", "0", "0"}},
         {},
         "Invalid text color"},
        {"a minimum of -2",
         {},
         {{"/textFit", R"({"minHeight":-2})"}},
         "Invalid measured text box height"},
        {"a height as text",
         {},
         {{"/textFit", R"({"height":"40"})"}},
         "Invalid measured text box height"},
        {"a fit on a box shape",
         Format{.element = "[1002,0]", .described = R"({"id":1002,"sceneLayer":0})"},
         {{"/textFit", R"({"height":40})"}},
         "Invalid text fit target"},
        {"a null fit", {}, {{"/textFit", "null"}}, "Invalid text fit target"},
        {"no entry for the current layout",
         {},
         {{"/responsive", "true"}, {"/hLayoutId", "2"}},
         "The active text layout is missing",
         Shape{.responsive = true, .current_h = 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Project project = open(row.shape);
        expect_refusal(run_command(project, edited_record(row.format, row.edits)), row.message);
    }
}

// Sends exactly what the fixture stores, with a fit equal to the stored height of 40 and minimum
// of 30. The command succeeds and still names the element in its result, but reports no change,
// and the manifest keeps its bytes.
TEST(CanvasTextCommand, RepeatingTheTextChangesNoByte) {
    Project project = open();
    const std::string before = testing::manifest_text(project);
    auto outcome = run_canvas_text_command(
        project, 1, edited_record({}, {{"/textFit", R"({"height":40,"minHeight":30})"}}));
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_FALSE(outcome->is_changed());
    EXPECT_EQ(outcome->result, (CanvasTextChange{1, {1001}}));
    EXPECT_EQ(testing::manifest_text(project), before);
    // Null spacings and a false flag are what an absent value already means.
    outcome = run_canvas_text_command(project, 1, record(Format{.word = "null"}));
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_FALSE(outcome->is_changed());
}

// The span of a member or item of the manifest text, by a list of steps.
json::Span span_at(std::string_view text, std::vector<std::string> path) {
    json::Span span{0, text.size()};
    for (const std::string& step : path) {
        if (!step.empty() && std::isdigit(static_cast<unsigned char>(step[0]))) {
            auto items = json::read_raw_array(text, span);
            EXPECT_TRUE(items);
            span = (*items).at(std::stoul(step));
        } else {
            auto members = json::read_raw_object(text, span);
            EXPECT_TRUE(members && members->find(step));
            span = *members->find(step);
        }
    }
    return span;
}

// An edit rewrites only the scene or layer it touches. Everything before and after it must stay
// identical byte for byte, including spacing and line breaks that a full rewrite of the manifest
// would lose.
TEST(CanvasTextCommand, OnlyTheEditedLayerIsSpliced) {
    struct Row {
        const char* name;
        Format format;
        std::vector<std::string> path;
    };
    // Both rows target id 1001. The second reaches the banner in the across-scene layer, so the
    // bytes of scene 1, with its own 1001, have to stay as they were.
    const Row rows[] = {
        {"a scene",
         Format{.html = R"("<p>Hi there, friends</p>")", .words = "3", .letters = "15"},
         {"document", "scenes", "0"}},
        {"the across-scene layer",
         Format{
             .element = "[1001,1]", .bold = "true", .described = R"({"id":1001,"sceneLayer":1})"},
         {"document", "acrossScenes", "0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Project project = open();
        const std::string before = testing::manifest_text(project);
        // Taken from the text before the run, because the edit may change the length of the scene
        // and with it all later offsets.
        const json::Span edited = span_at(before, row.path);
        const auto run = run_command(project, record(row.format));
        ASSERT_TRUE(run.result) << run.result.error().message;
        // Without a real change the comparisons below would hold trivially.
        ASSERT_NE(run.text_after, before);
        // The part behind the edited span is compared from the end of the text, where its length
        // is the same before and after even if the span grew or shrank.
        const std::size_t tail = before.size() - edited.end;
        EXPECT_EQ(run.text_after.substr(0, edited.start), before.substr(0, edited.start));
        EXPECT_EQ(run.text_after.substr(run.text_after.size() - tail), before.substr(edited.end));
        // The history step restores the bytes.
        undo_step(project);
        EXPECT_EQ(testing::manifest_text(project), before);
    }
}

TEST(CanvasTextCommand, NewTextGivesTheCurrentTimelinesEffectsItsCounts) {
    // The counts are the stage's; it counts as count_text_units does.
    const std::string html = "<p>Hi there, friends</p>";
    // Punctuation counts as letters and spaces do not: `Hi` has 2, `there,` has 6 and `friends`
    // has 7, which makes 15 in 3 words.
    ASSERT_EQ(count_text_units(html), (TextUnits{3, 15}));
    const Format format{.html = json::quote(html), .words = "3", .letters = "15"};
    const std::string preset = main_timeline + "/respAnims/0/animations/0/preset_anims/0";
    const std::string breakpoint_preset =
        main_timeline + "/respAnims/1/animations/0/preset_anims/0";
    const std::string other_preset =
        "/scenes/0/timelines/timelines/1/respAnims/0/animations/0/preset_anims/0";

    // With responsive mode off, the effects of both layouts in the current timeline take the new
    // counts. The second timeline keeps its 10, though its effect is on the same element.
    Project project = open();
    auto run = run_command(project, record(format));
    for (const std::string& changed : {preset, breakpoint_preset}) {
        EXPECT_EQ(text_of(at(run, changed + "/wordCount")), "3") << changed;
        EXPECT_EQ(text_of(at(run, changed + "/letterCount")), "15") << changed;
    }
    EXPECT_EQ(text_of(at(run, other_preset + "/letterCount")), "10");
    EXPECT_EQ(text_of(at(run, base_text + "/html")), json::quote(html));

    // Responsive mode on: the current layout's entries only.
    Project responsive = open(Shape{.responsive = true, .current_h = 1});
    run = run_command(responsive,
                      edited_record(format, {{"/responsive", "true"}, {"/hLayoutId", "1"}}));
    EXPECT_EQ(text_of(at(run, breakpoint_preset + "/letterCount")), "15");
    EXPECT_EQ(text_of(at(run, preset + "/letterCount")), "10");

    // A spacing leaves the counts alone, even when the counts sent differ.
    Project spacing = open();
    // The counts are taken over only when the html changes. The 7 and 70 sent here differ from the
    // stored 2 and 10 and must leave no trace.
    run = run_command(spacing, record(Format{.letter = "2", .words = "7", .letters = "70"}));
    expect_changes_below(run, {base_text + "/letterSpace", breakpoint_text + "/letterSpace"});
}

TEST(CanvasTextCommand, TakesTheLettersAStageCounts) {
    // A stage counts letters as Intl.Segmenter does: clusters of several
    // code points are one letter each, here and in the model's own count.
    const std::string words = "Caf\u0065\u0301 \U0001F469\u200D\U0001F469\u200D\U0001F467 ok";
    // The expected number comes from a Node script and is not written down here, so the stage's
    // way of counting, the model's count and the stored count are held to one another. The build
    // has to define both macros, and KESMO_SOURCE_DIR must be a string literal for the path to
    // join up.
    const std::vector<std::int64_t> letters = testing::oracle_counts(
        KESMO_NODE, KESMO_SOURCE_DIR "/tests/project/model/animation/letter_counts.mjs", {words});
    ASSERT_EQ(letters.size(), 1u);
    const std::string html = "<p>" + words + "</p>";
    ASSERT_EQ(count_text_units(html), (TextUnits{3, static_cast<std::size_t>(letters[0])}));

    Project project = open();
    const auto run = run_command(project, record(Format{.html = json::quote(html),
                                                        .words = "3",
                                                        .letters = std::to_string(letters[0])}));
    const std::string preset = main_timeline + "/respAnims/0/animations/0/preset_anims/0";
    EXPECT_EQ(at(run, preset + "/letterCount").as_integer(), letters[0]);
    EXPECT_EQ(at(run, preset + "/wordCount").as_integer(), 3);
}

// The timeline is extended to the end of its content but is not cut back to it.
TEST(CanvasTextCommand, TheDurationFollowsTheContentEnd) {
    // 15 letters end the text effect at 500 + 14 × 50 ms.
    const Format longer{.html = R"("<p>Hi there, friends</p>")", .words = "3", .letters = "15"};
    struct Row {
        int duration;
        const char* expected;
    };
    // The old text ended at 500 + 9 × 50 = 950 ms. A duration equal to that end and one slightly
    // past it both grow to 1200, as the longer effect would otherwise be cut off; 5000 already
    // leaves room and stays.
    const Row rows[] = {{950, "1200"}, {1000, "1200"}, {5000, "5000"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.duration);
        Project project = open(Shape{.duration = row.duration});
        const auto run = run_command(project, record(longer));
        EXPECT_EQ(text_of(at(run, main_timeline + "/duration")), row.expected);
    }
}

// Covers where a text change goes when the editor stands at a given time: into the stored value,
// into an existing track, into a new track, or only into some of these. The outcome depends on
// auto-keyframe mode, on whether the property is animated, and on whether the sent value differs
// from the one shown.
TEST(CanvasTextCommand, KeysAtTheEditorTime) {
    // Text 1005 is the fourth child of scene 1, hence index 3, but the second animation of the
    // base layout, hence index 1 below. Its track 0 holds the font size and track 1 the html.
    const std::string pulse_size = "/scenes/0/children/3/respProps/0/values/text/fontSize";
    const std::string pulse_tracks = main_timeline + "/respAnims/0/animations/1/keyframes";
    const Format pulse{.element = "[1005,0]", .described = R"({"id":1005,"sceneLayer":0})"};
    const Edits at_200 = {{"/editorTime", "200"}};
    const Shape keying{.auto_keyframe = true};

    // The font size shows 20 at 200 ms: 14 takes a key there.
    Format size = pulse;
    // The font size track runs from 10 at 0 ms to 30 at 400 ms, so halfway it shows 20 while the
    // stored size is 12. The 14 differs from both. Its key at 200 falls between the two existing
    // ones and becomes item 1.
    size.size = "14";
    Project project = open(keying);
    auto run = run_command(project, edited_record(size, at_200));
    expect_changes_below(run, {pulse_size, pulse_tracks + "/0"});
    EXPECT_EQ(text_of(at(run, pulse_tracks + "/0/keyValues/1/time")), "200");
    EXPECT_EQ(at(run, pulse_tracks + "/0/keyValues/1/value/val").as_double(), 14);
    // One step holds both the stored size and the key.
    undo_step(project);
    EXPECT_EQ(testing::manifest_text(project), run.text_before);
    redo_step(project);
    EXPECT_EQ(testing::manifest_text(project), run.text_after);

    // Auto-keyframe off, the track follows the change instead of taking a
    // key.
    project = open();
    run = run_command(project, edited_record(size, at_200));
    expect_changes_below(run, {pulse_size, pulse_tracks + "/0/keyValues"});
    // The values in the track change, but it still has its two original keys and none at 200.
    EXPECT_EQ(at(run, pulse_tracks + "/0/keyValues").as_array().size(), 2u);

    // The size the animation shows asks for no key, though the stored size
    // changes.
    size.size = "20";
    project = open(keying);
    run = run_command(project, edited_record(size, at_200));
    expect_changes_below(run, {pulse_size});

    // A new html text lands on the keyed html.
    Format html = pulse;
    html.html = R"("<p>Bye</p>")";
    project = open(keying);
    run = run_command(project, edited_record(html, at_200));
    // The html track had a single key at 0, so the new one is item 1.
    EXPECT_EQ(text_of(at(run, pulse_tracks + "/1/keyValues/1/time")), "200");
    EXPECT_EQ(text_of(at(run, pulse_tracks + "/1/keyValues/1/value/val")), R"("<p>Bye</p>")");

    // Nothing animated: no key with auto-keyframe off; with it on, a new
    // track in the current timeline.
    const Format bigger{.size = "18"};
    project = open();
    run = run_command(project, edited_record(bigger, at_200));
    expect_changes_below(run, {base_text + "/fontSize", breakpoint_text + "/fontSize"});
    project = open(keying);
    run = run_command(project, edited_record(bigger, at_200));
    // This reference points into `run`, so it has to be used up before `run` is assigned again
    // further down.
    const json::Value& tracks = at(run, main_timeline + "/respAnims/0/animations/0/keyframes");
    ASSERT_TRUE(tracks.is_array());
    ASSERT_EQ(tracks.as_array().size(), 1u);
    // The same type number as the fixture's own font size track.
    EXPECT_EQ(text_of(*tracks.as_array()[0].find("type")), "25");
    // The new track and the stored size share one undo step.
    EXPECT_EQ(run.undo_steps, 1u);
    // The other timeline animates the same element, yet its list of tracks has to stay empty.
    EXPECT_EQ(at(run, "/scenes/0/timelines/timelines/1/respAnims/0/animations/0/keyframes")
                  .as_array()
                  .size(),
              0u);

    // Without `editorTime` the key lands at 0.
    project = open(keying);
    run = run_command(project, record(bigger));
    EXPECT_EQ(text_of(at(run, main_timeline + "/respAnims/0/animations/0/keyframes/0/keyValues")),
              compact(R"([{"time":0,"type":6,"value":{"val":18},"valueMinus":{"val":18}}])"));
}

// Guards a shortcut. If the recorder ever had work to do in this situation, skipping it would lose
// that work, so the test runs it by hand on the command's result and expects no change. A new
// format that the recorder handles needs adding here too.
TEST(CanvasTextCommand, LeavesOutOnlyARecorderRunThatChangesNothing) {
    // Without text tracks and with auto-keyframe mode off the command does
    // not run the keyframe recorder; run on the result, it changes nothing.
    Project project = open();
    // Changes many formats at once, so that one run covers the different kinds of property the
    // recorder is told about.
    const Format everything{.html = R"("<p>New</p>")",
                            .bold = "true",
                            .size = "18",
                            .color = {"255", "0", "0", "255"},
                            .highlight = {"0", "0", "255", "255"},
                            .word = "3",
                            .letter = "1",
                            .words = "1",
                            .letters = "3"};
    // Calls the command directly and commits nothing: the new state sits in `outcome->changed`,
    // while `project` still holds the old one. The element can therefore be read from both sides
    // below.
    auto outcome =
        run_canvas_text_command(project, 1, edited_record(everything, {{"/editorTime", "200"}}));
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->is_changed());
    const json::Value before = *testing::document_of(project).at_pointer("/scenes/0/children/0");
    const json::Value after =
        *testing::document_of(*outcome->changed).at_pointer("/scenes/0/children/0");
    // Tells the recorder which properties changed. It has to match the formats set in
    // `everything`, otherwise the recorder would not look at them and the test would prove less
    // than it appears to.
    const json::Value keyed = parse(R"({"_canvas_text":true,"text_format":{"color":true,
        "highlight_color":true,"font_size":true,"letter_space":true,"word_space":true}})");
    const ContainerSizes no_sizes;
    const Project& result = *outcome->changed;
    // Runs on the finished result with the same scene, timeline and time of 200 ms as the command,
    // and with auto-keyframe off.
    auto keys = apply_manifest_edit(result, [&](json::Value& document) {
        return apply_property_changes_at_time(
            document, PropertyChangeAtTime{result.timeline_easings, 1, ElementLayer::Main, 1, 200,
                                           false, false, LayoutPair{}, keyed, std::nullopt, before,
                                           after, no_sizes});
    });
    ASSERT_TRUE(keys) << keys.error().message;
    EXPECT_FALSE(keys->is_changed());
}

// The stage's text edits (the commands its test expects it to send), each
// one "Change Text" step with the new text, the measured box and the
// counts on the element's text effect.
TEST(CanvasTextCommand, TheStagesTextEditsReplay) {
    // Each row of the fixture holds a name, the command as sent, the expected changes as pointers
    // relative to the element's values, and the word and letter counts.
    const json::Value fixture = parse(testing::read_fixture("stage/text.json"));
    // The effect's counts before the edit are neither text's.
    const std::string effect =
        replaced(std::string(typewriter), R"("wordCount":2,"letterCount":10)",
                 R"("wordCount":1,"letterCount":1)");
    // A smaller stage than the main fixture: one scene, one layout, and the same effect on a text
    // and on a box shape. Scene and timeline sit at the same indexes as in the main fixture, so
    // `main_timeline` works here as well.
    const std::string stage = replaced(
        R"({"document":{"docVersion":4,"width":800,"height":450,"resources":[],
  "scenes":[{"id":1,"name":"One","nextChildId":3,"children":[
    {"id":1,"type":4,"name":"Text","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":
      {"path":{"l":100,"t":100,"w":200,"h":40,"unitX":0,"unitY":0,"unitW":0,"unitH":0},
       "text":{"html":"Hello","fontSize":16,"fontFamily":"Arial","color":-16777216}}}]},
    {"id":2,"type":5,"name":"Box","respProps":[{"hLayoutId":0,"vLayoutId":0,"values":
      {"path":{"l":400,"t":100,"w":160,"h":60,"unitX":0,"unitY":0,"unitW":0,"unitH":0},
       "text":{"html":"Box","fontSize":14,"fontFamily":"Arial","color":-16777216}}}]}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":2000,
      "respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[
        {"element_id":1,"inherit":[],"keyframes":[],"preset_anims":[$EFFECT]},
        {"element_id":2,"inherit":[],"keyframes":[],"preset_anims":[$EFFECT]}]}]}]}}],
  "acrossScenes":[]},"locations":{}})",
        "$EFFECT", effect);
    const json::Array* rows = json::array_at(&fixture, "rows");
    ASSERT_NE(rows, nullptr);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(rows->empty());
    for (const json::Value& row : *rows) {
        const std::string name = row.find("name")->as_string();
        // Parsed anew for each row, so every command meets the same starting text and an empty
        // undo list.
        auto parsed = parse_manifest(stage);
        ASSERT_TRUE(parsed) << parsed.error().message;
        Project project = std::move(*parsed);
        const json::Value& command = *row.find("command");
        // The element id is read from the command's first parameter, so rows may aim at either
        // element. A command without one gives 0, whose pointers lead nowhere, and the row fails.
        const std::int64_t id =
            command.at_pointer("/actions/0/params/0/value/0")->as_integer().value_or(0);
        // Ids 1 and 2 are listed in that order among the children and among the animations, so the
        // index is the id minus one. Reordering the stage would break this.
        const std::string element = "/scenes/0/children/" + std::to_string(id - 1);
        const std::string values = element + "/respProps/0/values";
        std::vector<std::string> changed;
        for (const auto& [pointer, value] : row.find("changes")->as_object())
            changed.push_back(values + pointer);
        const std::string preset =
            main_timeline + "/respAnims/0/animations/" + std::to_string(id - 1) + "/preset_anims/0";
        // The counts are listed separately because the fixture's changes cover only the element's
        // values, and the effect lives in the timeline.
        changed.push_back(preset + "/wordCount");
        changed.push_back(preset + "/letterCount");
        const auto run = run_command(project, command);
        SCOPED_TRACE(name);
        expect_changes_below(run, changed);
        for (const auto& [pointer, value] : row.find("changes")->as_object())
            EXPECT_EQ(text_of(at(run, values + pointer)), text_of(value)) << pointer;
        // Words first, then letters.
        const json::Array& counts = row.find("counts")->as_array();
        EXPECT_EQ(text_of(at(run, preset + "/wordCount")), text_of(counts[0]));
        EXPECT_EQ(text_of(at(run, preset + "/letterCount")), text_of(counts[1]));
        // The text, the box and the counts have to arrive as one step, so that a single undo takes
        // the whole edit back.
        ASSERT_EQ(project.undo_list.size(), 1u);
        EXPECT_EQ(project.undo_list.back().label, "Change Text");
    }
}

} // namespace
} // namespace kesmo::project
