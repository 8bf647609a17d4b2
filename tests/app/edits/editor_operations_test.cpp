// The editor operation executor on one open session: which operation runs,
// the checks that guard it, the undo step it records under which label,
// and that a refusal leaves manifest, history and editor state alone.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include <kesmo/app/edits/action_list_edits.hpp>
#include <kesmo/app/edits/custom_effects.hpp>
#include <kesmo/app/edits/editor_clipboard.hpp>
#include <kesmo/app/edits/editor_operations.hpp>
#include <kesmo/app/edits/keyframe_bar.hpp>
#include <kesmo/app/edits/operation_checks.hpp>
#include <kesmo/app/edits/timeline_key_edits.hpp>
#include <kesmo/app/pages/snapshot.hpp>
#include <kesmo/app/platform/headless.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/action_records.hpp>
#include <kesmo/project/behaviours/behaviour_records.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "../support/session_edits.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;

// Runs editor operations by name against a headless session and compares the answer, the undo list
// and the manifest text before and after. Most tests go through the Executor fixture: a State is
// taken first, run() sends the request, and then refusal(), expect_step() or expect_no_step()
// judges the outcome. expect_step() also undoes the edit, so one State can serve several edits in
// a row. The derived fixtures open a scene with keys, add the revision and playhead a page would
// send, or redirect the user data folder. The plain tests call the label, check and record
// functions directly, without a session.
const std::string behaviours = std::string(KESMO_FIXTURES) + "/project/behaviours/behaviours.kesmo";
// The key tests rely on element 12 in scene 1, timeline 1 of this document, with opacity keys at 0
// and 500 ms. Changing the fixture file means changing those numbers as well.
const std::string scene_keys = std::string(KESMO_FIXTURES) + "/app/documents/KeyedScene.kesmo";

json::Value parse(std::string_view text) {
    return testing::parse_json(text);
}

// Also used to hand a built request to refusal(), which takes text and parses it again.
std::string text_of(const json::Value& value) {
    return json::write_compact(value);
}

// Success becomes the text "ok", so a test that expects a refusal fails with a readable difference
// when the operation goes through.
std::string message_of(const Result<json::Value>& result) {
    return result ? "ok" : result.error().message;
}

// What a refusal must leave alone.
struct State {
    // Equality is memberwise over these four fields. The clipboard, the playhead and the custom
    // effect library are not among them, so a test that cares about those has to compare them
    // itself.
    std::string text;
    std::size_t steps = 0;
    std::vector<ElementPair> selection;
    std::map<std::int64_t, std::int64_t> timelines;
    friend bool operator==(const State&, const State&) = default;
};

struct Executor : ::testing::Test {
    // Declaration order matters here: session is initialised by open(), which uses clock and
    // clipboard, so both must stand above it.
    ManualClock clock;
    // Stands in for the system pasteboard's change count. The starting number has no meaning of
    // its own; a test raises it to act as another program that copied something.
    std::uint64_t pasteboard = 7;
    std::shared_ptr<SharedClipboard> clipboard = std::make_shared<SharedClipboard>();
    // The lambda reads the counter at the time of each call, so raising pasteboard later is seen
    // without rebuilding reach.
    EditorReach reach{[this] { return pasteboard; }};
    Session session = open(behaviours);

    // Each opened session gets the fixture's clipboard, so content survives when a test replaces
    // its session. With stage false the project is open for inspection only.
    Session open(const std::string& path, bool stage = true) {
        Session opened = testing::open_session(clock, path, "4", stage);
        opened.clipboard = clipboard;
        return opened;
    }
    State state() const {
        return {testing::manifest_text(session), session.project().undo_list.size(),
                session.selection, session.current_timelines};
    }
    Result<json::Value> run(std::string_view name, const json::Value& arguments,
                            bool assistant = false) {
        // The name goes to the executor unchanged, exactly as the test wrote it, which lets a
        // misspelt operation be tested too.
        return run_editor_operation(session, EditorRequest{name, arguments, assistant}, reach);
    }
    Result<json::Value> run(std::string_view name, const char* arguments, bool assistant = false) {
        return run(name, parse(arguments), assistant);
    }
    // A refusal: its message, and nothing changed.
    std::string refusal(std::string_view name, const std::string& arguments,
                        bool assistant = false) {
        // Success is not an error here: the caller gets "ok" and must compare the text. The state
        // check runs either way, which also makes this usable for requests that succeed without
        // changing anything.
        const State before = state();
        const std::string message = message_of(run(name, parse(arguments), assistant));
        EXPECT_EQ(state(), before) << name << " " << arguments;
        return message;
    }
    // One new step under the label; one undo restores the manifest.
    void expect_step(const State& before, const std::string& label) {
        // The assertion ends this helper before back() could be called on an empty list. It
        // returns only from the helper; the calling test goes on.
        ASSERT_EQ(session.project().undo_list.size(), before.steps + 1);
        EXPECT_EQ(session.project().undo_list.back().label, label);
        EXPECT_NE(testing::manifest_text(session), before.text);
        // False selects undo. The step leaves undo_list as it is reverted, so afterwards the count
        // is before.steps again and the same State fits the next edit.
        ASSERT_TRUE(history_step(session, false));
        EXPECT_EQ(testing::manifest_text(session), before.text);
    }
    // Compares count and text only, so it allows an operation to change the selection or the
    // clipboard, as copying does.
    void expect_no_step(const State& before) {
        EXPECT_EQ(session.project().undo_list.size(), before.steps);
        EXPECT_EQ(testing::manifest_text(session), before.text);
    }
};

// The label depends on more than the operation. A lone name change gives "Change Function Name",
// but name plus params gives "Modify Function"; is_main wins over name when both are present. For
// the assistant several operations fall back to their own name in title case, such as "Update
// Timeline Trigger", while an event change or a real index move keeps its special label. Moving
// index 0 to 0 is no move and reads "Change Action".
TEST(BehaviourUndoLabels, FromTheNameArgumentsValueAndWhoAsked) {
    struct Row {
        const char* name;
        const char* arguments;
        const char* value;
        bool assistant;
        const char* label;
    } rows[] = {
        {"add_editor_event_listener", "{}", "{}", false, "Add Action"},
        {"update_timeline_trigger", "{}", "{}", false, "Change Action"},
        {"update_timeline_trigger", "{}", "{}", true, "Update Timeline Trigger"},
        {"update_script", R"({"changes":{"name":"go"}})", "{}", false, "Change Function Name"},
        {"update_script", R"({"changes":{"name":"go","params":[]}})", "{}", false,
         "Modify Function"},
        {"update_timeline_label", R"({"changes":{"name":"intro"}})", "{}", false,
         "Rename Timeline Label"},
        {"update_timeline_label", R"({"changes":{"name":"intro"}})", "{}", true,
         "Update Timeline Label"},
        {"remove_keyframe", "{}", "{}", true, "Delete Keyframe"},
        {"remove_keyframe", "{}", "{}", false, "Remove Keyframe"},
        {"add_editor_timeline_preset_animation", "{}", R"({"name":"Fade"})", false,
         "Insert Effect: Fade"},
        {"add_editor_timeline_preset_animation", "{}", R"({"applied":[{"name":"Spin"}]})", false,
         "Insert Effect: Spin"},
        {"add_timeline_preset_animation", "{}", R"({"name":"Fade"})", true,
         "Add Timeline Preset Animation"},
        {"update_event_listener", R"({"event":"click","changes":{"event":"mouse_up"}})", "{}", true,
         "Change Event"},
        {"update_event_listener", R"({"index":0,"changes":{"index":1}})", "{}", true,
         "Move Action"},
        {"update_event_listener", R"({"index":0,"changes":{"index":0}})", "{}", true,
         "Change Action"},
        {"update_timeline", R"({"changes":{"is_main":true,"name":"x"}})", "{}", false,
         "Change Main Timeline"},
        {"update_timeline", R"({"changes":{"name":"x"}})", "{}", false, "Change Timeline Name"},
        {"update_timeline", R"({"changes":{"name":"x"}})", "{}", true, "Update Timeline"},
        {"remove_timeline_preset_animation", R"({"keep_as_keyframes":true})", "{}", true,
         "Convert to Keyframes"},
        {"edit_effect_row", R"({"command":"down"})", "{}", false, "Move Effect Down"},
        {"edit_effect_row", R"({"command":"rename"})", "{}", false, "Rename Effect"},
        {"save_custom_effect", "{}", "{}", false, "Save Custom Effect"},
    };
    // The name and arguments are printed on failure, since several rows share an operation and the
    // label alone would not tell which row broke.
    for (const Row& row : rows)
        EXPECT_EQ(
            behaviour_undo_label(row.name, parse(row.arguments), parse(row.value), row.assistant),
            row.label)
            << row.name << " " << row.arguments;
}

TEST(OperationChecks, RowsItemsAndPacketsAgainstTheSession) {
    // The second number of a pair is the layer: the checks below match 1 with "across" and 0 with
    // "main".
    const std::vector<ElementPair> selection{{9, 1}, {3, 0}};
    // No list and an empty list both count as inside the selection. The cast in the next calls
    // gives the parsed temporary an address; it lives until the end of the full expression, so the
    // pointer is good for that one call only.
    EXPECT_FALSE(key_rows_outside_selection(nullptr, 5, {}));
    EXPECT_FALSE(key_rows_outside_selection(&(const json::Value&)parse("[]"), 5, {}));
    // Scene rows are measured against the scene ID in the second argument, not against the
    // selection: element 5 passes for scene 5 with nothing selected and fails for scene 6.
    EXPECT_FALSE(key_rows_outside_selection(
        &(const json::Value&)parse(R"([{"layer":"scene","element_id":5}])"), 5, {}));
    EXPECT_TRUE(key_rows_outside_selection(
        &(const json::Value&)parse(R"([{"layer":"scene","element_id":5}])"), 6, {}));
    // A row on an element layer that names no element is outside, whatever is selected.
    EXPECT_TRUE(key_rows_outside_selection(&(const json::Value&)parse(R"([{"layer":"main"}])"), 5,
                                           selection));
    EXPECT_FALSE(key_rows_outside_selection(
        &(const json::Value&)parse(R"([{"layer":"across","element_id":9}])"), 5, selection));
    // Element 9 is selected as {9, 1}, so the same ID on the main layer is a different element and
    // counts as outside.
    EXPECT_TRUE(key_rows_outside_selection(
        &(const json::Value&)parse(R"([{"layer":"main","element_id":9}])"), 5, selection));

    EXPECT_TRUE(items_outside_selection(
        &(const json::Value&)parse(R"([{"layer":"scene","kind":"label","element_id":5}])"), 5,
        selection));
    // The effect carries the scene's own ID, 5, and the label on the main layer names no element;
    // neither needs a selection.
    EXPECT_FALSE(items_outside_selection(
        &(const json::Value&)parse(R"([{"layer":"scene","kind":"effect","element_id":5},
                                       {"layer":"main","kind":"label"}])"),
        5, {}));

    // Only the first item survives. Element 8 is not selected, and the third item sits on a
    // selected element but is a label, not an effect. What remains is element 9, layer 1, preset
    // 2.
    const auto targets = collect_preset_targets(
        parse(R"([{"kind":"effect","layer":"across","element_id":9,"preset_id":2},
                  {"kind":"effect","layer":"main","element_id":8,"preset_id":1},
                  {"kind":"label","layer":"main","element_id":3,"preset_id":4}])"),
        selection);
    EXPECT_EQ(targets, (std::vector<EffectTarget>{{9, 1, 2}}));
    EXPECT_EQ(
        drop_preset_targets(targets, parse(R"({"element_id":9,"layer":"across","preset_id":2})")),
        std::vector<EffectTarget>{});
    // A missing layer is not a wildcard: without "across" the request does not match {9, 1, 2},
    // and the target stays in the list.
    EXPECT_EQ(drop_preset_targets(targets, parse(R"({"element_id":9,"preset_id":2})")), targets);

    // Point rows need at least two rows of six or seven numbers, and the lengths may be mixed; one
    // row, or a row of eight, fails. A rect needs four numbers of which the third may not be
    // negative. A zero height and a negative origin are both accepted.
    struct Shape {
        const char* value;
        bool points;
        bool rect;
    } shapes[] = {
        {"[[1,2,3,4,5,6]]", false, false},
        {"[[1,2,3,4,5,6],[1,2,3,4,5,6,7]]", true, false},
        {"[[1,2,3,4,5,6,7,8],[1,2,3,4,5,6]]", false, false},
        {"[0,0,10,0]", false, true},
        {"[0,0,-1,5]", false, false},
        {"[-5,-5,1,1]", false, true},
        {"[0,0,1]", false, false},
    };
    for (const Shape& shape : shapes) {
        EXPECT_EQ(is_point_rows(parse(shape.value)), shape.points) << shape.value;
        EXPECT_EQ(is_numeric_rect(parse(shape.value)), shape.rect) << shape.value;
    }
    // The action is matched with its exact case.
    EXPECT_EQ(shape_path_action("key"), "key");
    EXPECT_FALSE(shape_path_action("Key"));
    EXPECT_TRUE(index_differs(parse(R"({"index":0,"changes":{"index":1}})")));
    // The request changes only the index, so there is no new event to compare with "click" and the
    // answer is false.
    EXPECT_FALSE(event_differs(parse(R"({"event":"click","changes":{"index":1}})")));
}

// Listing needs no stage, while the edits are turned away. The arguments are empty because the
// refusal does not depend on them.
TEST_F(Executor, InspectionSessionsOnlyList) {
    session = open(behaviours, false);
    auto effects = run("list_preset_effects", "{}");
    ASSERT_TRUE(effects) << effects.error().message;
    EXPECT_FALSE(json::array_at_key(&*effects, "effects").empty());
    for (std::string_view name : {"flip_vertical", "add_script", "edit_event_actions"})
        EXPECT_EQ(refusal(name, "{}"), "This project is open for inspection") << name;
}

TEST_F(Executor, BehaviourEditsAreOneStepUnderTheirLabel) {
    const State before = state();
    // Script 1 is called "go" in the fixture. The undo inside expect_step() brings that name back,
    // which the listing and the repeated update further down rely on.
    ASSERT_TRUE(run("update_script", R"({"script_id": 1, "changes": {"name": "went"}})"));
    expect_step(before, "Change Function Name");
    ASSERT_TRUE(run("add_event_listener", R"({"target": {"kind": "scene", "scene_id": 2},
        "event": "click", "action": "run_javascript", "action_params": {"script_id": 1}})"));
    expect_step(before, "Add Action");
    // A listing and an unchanged update leave the history alone.
    auto listed = run("list_scripts", "{}");
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_NE(text_of(*listed).find("\"go\""), std::string::npos);
    // Writing the name the script already has succeeds, but since the manifest stays the same no
    // undo step may appear.
    ASSERT_TRUE(run("update_script", R"({"script_id": 1, "changes": {"name": "go"}})"));
    expect_no_step(before);
    // Operation names are case-sensitive, so the capital letter makes this an unknown one.
    EXPECT_EQ(refusal("Add_script", "{}"), "Unknown behavior operation");
    EXPECT_EQ(refusal("remove_script", R"({"script_id": 99})"), "Unknown script ID");
}

TEST_F(Executor, NewTimelinesChangeWhatTheSceneShows) {
    // Scene 1 is set to show timeline 4, which gives the test an entry that can be kept or
    // dropped.
    session.current_timelines = {{1, 4}};
    ASSERT_TRUE(run("add_timeline", R"({"scene_id": 1, "name": "Kept", "make_current": false})"));
    EXPECT_EQ(session.current_timelines, (std::map<std::int64_t, std::int64_t>{{1, 4}}));
    EXPECT_EQ(session.project().undo_list.back().label, "New Timeline");
    ASSERT_TRUE(run("add_timeline", R"({"scene_id": 1, "name": "Shown"})"));
    // Without make_current the new timeline becomes the one shown, and this is done by removing
    // the scene's entry, not by storing the new ID in it.
    EXPECT_TRUE(session.current_timelines.empty());
    // A commit that fails puts the entry back.
    session.current_timelines = {{1, 4}};
    // The cast is unchecked and holds only because open() built a headless stage. refusal()
    // compares current_timelines too, so it would catch an entry that was dropped before the
    // failed commit and not restored.
    static_cast<HeadlessStage&>(*session.stage).fail_with = "The stage is gone";
    EXPECT_EQ(refusal("add_timeline", R"({"scene_id": 1, "name": "Lost"})"), "The stage is gone");
}

TEST_F(Executor, ActionContextTellsWhetherCopiedActionsMayBePasted) {
    auto context = run("list_action_context", "{}");
    ASSERT_TRUE(context);
    EXPECT_FALSE(context->find("can_paste")->is_true());
    // With nothing selected, "all" means the scene's own actions, so the copy has a definite
    // source.
    session.selection.clear();
    // Called directly with the same reach, so the change count noted with the copy comes from the
    // counter that the next query reads.
    ASSERT_TRUE(edit_event_actions(session, parse(R"({"all": true, "command": "copy"})"), reach));
    EXPECT_TRUE(run("list_action_context", "{}")->find("can_paste")->is_true());
    ++pasteboard; // another program copied something
    EXPECT_FALSE(run("list_action_context", "{}")->find("can_paste")->is_true());
}

// Builds a request as a page would send it, with the rows it believes are there under "expected".
// These come from the manifest at the time of the call, so a request must be built afresh after
// each edit and not kept across one.
json::Value click_request(const Session& session, std::string_view command,
                          std::string_view indexes) {
    json::Array rows;
    const json::Value document = *project::read_manifest_document(session.project());
    // Keeps just the first scene's entries with event 100, the rows this request addresses as
    // "click", and converts them to the form the operation takes. The indexes in the request count
    // within these rows, not within all events.
    for (const json::Value& entry : json::array_at_key(document.at_pointer("/scenes/0"), "events"))
        if (json::integer_at(entry, "event") == 100)
            rows.push_back(*project::action_to_api(entry));
    json::Value args = parse(R"({"target": {"kind": "scene", "scene_id": 1}, "event": "click"})");
    args.as_object().set("command", std::string(command));
    args.as_object().set("indexes", parse(indexes));
    args.as_object().set("expected", json::Value(std::move(rows)));
    return args;
}

TEST_F(Executor, EventActionsCopyCutAndPasteThroughTheClipboard) {
    const State before = state();
    auto copied = run("edit_event_actions", click_request(session, "copy", "[0]"));
    ASSERT_TRUE(copied) << copied.error().message;
    // The answer carries no packet; the copied rows are found in the session's clipboard instead.
    EXPECT_EQ(copied->find("packet"), nullptr);
    expect_no_step(before);
    ASSERT_TRUE(std::holds_alternative<CopiedActions>(clipboard_content(session)));
    auto pasted = run("edit_event_actions", click_request(session, "paste", "[1]"));
    ASSERT_TRUE(pasted) << pasted.error().message;
    // Pasting at row 1 puts the single copied action after it, so the new selection is row 2.
    EXPECT_EQ(text_of(*pasted->find("selection")), "[2]");
    expect_step(before, "Paste Action");

    ASSERT_TRUE(run("edit_event_actions", click_request(session, "cut", "[1]")));
    expect_step(before, "Remove Action");
    // Copied actions are tied to the change count at the time of the cut. One step further and
    // they are refused, though the session still holds them.
    ++pasteboard;
    EXPECT_EQ(refusal("edit_event_actions", text_of(click_request(session, "paste", "[]"))),
              "The clipboard changed");
    // With the content gone the message is about missing actions, even though the count has also
    // moved on; the content is looked at first.
    replace_clipboard_content(session, {});
    EXPECT_EQ(refusal("edit_event_actions", text_of(click_request(session, "paste", "[]"))),
              "No actions on the clipboard");
    // Row 0 cannot move up: an answer, and nothing written.
    EXPECT_EQ(refusal("edit_event_actions", text_of(click_request(session, "up", "[0]"))), "ok");
    // Two selected elements leave "all" without a single owner, so the copy is refused instead of
    // taking both.
    session.selection = {{1001, 0}, {1002, 0}};
    EXPECT_EQ(refusal("edit_event_actions", R"({"all": true, "command": "copy"})"),
              "Choose a scene or one element");
}

// --- Timeline keys -----------------------------------------------------------

struct TimelineKeys : Executor {
    // Replaces the session that the base fixture opened on the behaviours file. Element 12 on the
    // main layer is selected because the key requests below name it and are checked against the
    // selection.
    void SetUp() override {
        session = open(scene_keys);
        session.selection = {{12, 0}};
    }
    // Takes further members as bare JSON text without braces, then adds the fields that tie the
    // request to what is on screen. The revision is read here, so a request built before the stage
    // moves on is refused as stale.
    json::Value request(std::string_view command, std::string_view rest = "") {
        json::Value args = parse("{" + std::string(rest) + "}");
        args.as_object().set("command", std::string(command));
        args.as_object().set("scene_id", json::Value::integer(1));
        args.as_object().set("timeline_id", json::Value::integer(1));
        args.as_object().set(
            "revision", json::Value::integer(static_cast<std::int64_t>(session.stage->revision())));
        return args;
    }
};

// A fragment for request(), not a JSON document by itself; it has no outer braces and no trailing
// comma, so callers can append more members.
constexpr std::string_view both_keys = R"("keys": [
    {"layer": "main", "element_id": 12, "property": "opacity", "time_ms": 0},
    {"layer": "main", "element_id": 12, "property": "opacity", "time_ms": 500}])";

TEST_F(TimelineKeys, StaleRequestsAreRefusedAndCurrentOnesPass) {
    const State before = state();
    // Moves the edge at 500 ms to 1000 ms. The same body is used for the stale, the wrong timeline
    // and the valid request, so only the guard fields differ between them.
    const std::string scale =
        std::string(both_keys) + R"(, "edge_ms": 500, "destination_ms": 1000)";
    json::Value old = request("scale", scale);
    old.as_object().set(
        "revision", json::Value::integer(static_cast<std::int64_t>(session.stage->revision() - 1)));
    EXPECT_EQ(refusal("edit_timeline_keys", text_of(old)), "The timeline changed before the edit");
    // The revision is current here and only the timeline differs, yet the message is the same as
    // for an old revision.
    json::Value other = request("scale", scale);
    other.as_object().set("timeline_id", json::Value::integer(2));
    EXPECT_EQ(refusal("edit_timeline_keys", text_of(other)),
              "The timeline changed before the edit");
    auto scaled = run("edit_timeline_keys", request("scale", scale));
    ASSERT_TRUE(scaled) << scaled.error().message;
    expect_step(before, "Move Keyframes");

    // With a second element selected, the one named in the request is no longer the sole target,
    // and playback is not added.
    session.selection = {{12, 0}, {13, 0}};
    EXPECT_EQ(refusal("edit_timeline_keys",
                      text_of(request("add-playback",
                                      R"("playhead": 0, "time_ms": 0, "element_id": 12)"))),
              "The playback target changed");
    // The keys belong to element 12 while 13 is selected, so the request describes a selection
    // that is gone.
    session.selection = {{13, 0}};
    EXPECT_EQ(refusal("edit_timeline_keys", text_of(request("delete", both_keys))),
              "The keyframe selection changed");
    EXPECT_EQ(refusal("edit_timeline_keys", text_of(request("paste", R"("playhead": 5)"))),
              "The playhead changed before the edit");
    EXPECT_EQ(refusal("edit_timeline_keys", text_of(request("easing"))), "Missing easing curve");
}

TEST_F(TimelineKeys, CopiedKeysPasteAfterOtherCopiesToo) {
    const State before = state();
    auto copied = run("edit_timeline_keys", request("copy", both_keys));
    ASSERT_TRUE(copied) << copied.error().message;
    EXPECT_EQ(copied->find("packet"), nullptr);
    expect_no_step(before);
    // One copy can allow keys and forbid markers: these are two separate questions about the same
    // content. The packet below holds only a label item, and that is enough for markers.
    const EditorClipboardContent content = clipboard_content(session);
    EXPECT_TRUE(keys_pasteable(content));
    EXPECT_FALSE(markers_pasteable(content));
    EXPECT_TRUE(markers_pasteable(
        CopiedKeys{parse(R"({"items": [{"kind": "label", "layer": "scene"}], "keys": []})"), 0}));
    // Unlike copied actions, copied keys do not expire when the pasteboard count changes. The
    // request's playhead must still equal the session's, hence both are set to 1000.
    ++pasteboard;
    session.playhead_ms = 1000;
    auto pasted = run("edit_timeline_keys", request("paste", R"("playhead": 1000)"));
    ASSERT_TRUE(pasted) << pasted.error().message;
    expect_step(before, "Paste Keyframes");
}

// No keys are named, so there is nothing to write to the manifest. The curve is still stored on
// the project under the scene and timeline, outside the undo history.
TEST_F(TimelineKeys, AnEasingIsRememberedEvenWithoutAChange) {
    const State before = state();
    auto eased = run("edit_timeline_keys", request("easing", R"("curve": 3)"));
    ASSERT_TRUE(eased) << eased.error().message;
    expect_no_step(before);
    EXPECT_EQ(session.project().timeline_easings.at({1, 1}), 3);
    EXPECT_EQ(refusal("edit_timeline_keys", text_of(request("easing", R"("curve": 41)"))),
              "Invalid easing curve");
}

// --- Stage-guarded operations -------------------------------------------------

struct StageOperations : TimelineKeys {
    // The arguments of a page that saw the session as it is.
    std::string seen(std::string_view rest = "") {
        // Puts the session's revision and playhead into the text. The comma before the extra
        // members appears only when there are some, as a trailing comma would not be valid JSON.
        return "{\"revision\": " + std::to_string(session.stage->revision()) +
               ", \"timeline_id\": 1, \"time\": " + std::to_string(session.playhead_ms) +
               (rest.empty() ? "" : ", ") + std::string(rest) + "}";
    }
};

TEST_F(StageOperations, EachCheckRefusesWithItsRowsMessage) {
    const std::string behind = "{\"revision\": " + std::to_string(session.stage->revision() - 1) +
                               ", \"timeline_id\": 1, \"time\": 0}";
    EXPECT_EQ(refusal("list_motion_shape_paths", behind), "The selected motion paths changed");
    EXPECT_EQ(message_of(run("list_motion_shape_paths", parse(seen()))), "ok");
    // A key added on the stage with a revision the stage has left behind.
    const std::string key = R"("scene_id": 1, "timeline_id": 1, "element_id": 12,
        "property": "opacity", "time_ms": 0, "value": 0.5)";
    // The revision sent is one ahead of the stage's. The check wants an exact match, so a higher
    // number is refused just as a lower one is.
    EXPECT_EQ(refusal("add_keyframe",
                      "{\"canvas_revision\": " + std::to_string(session.stage->revision() + 1) +
                          ", " + key + "}"),
              "The shape or playhead changed");

    // A running playback moves the playhead, so keys may not be added at a time the page saw. It
    // is reset right after, or the following cases would stop at this check and never reach their
    // own.
    session.playback = PlaybackClock{clock.now(), 1000, false};
    EXPECT_EQ(refusal("add_shape_path_keyframes", seen(R"("layout": [0, 0], "samples": [])")),
              "The shape or playhead changed");
    session.playback.reset();
    // Element 12 on layer 0 appears twice in the samples; the list must match the selected paths
    // one to one.
    EXPECT_EQ(refusal("add_shape_path_keyframes",
                      seen(R"("layout": [0, 0], "samples": [[12, 0, {}], [12, 0, {}]])")),
              "The selected paths changed");
    EXPECT_EQ(refusal("add_property_keyframe", seen(R"("field": "path")")),
              "Unknown inspector animation property");
    // The loop value must be a real boolean; the text "true" is not converted. The element ID in
    // the next case is held to its type in the same way.
    EXPECT_EQ(refusal("set_editor_loop", R"({"scene_id": 1, "timeline_id": 1, "loop": "true"})"),
              "Invalid loop setting");
    EXPECT_EQ(refusal("set_element_tree_expansion", R"({"layer": 0, "id": "7", "expanded": true})"),
              "Invalid element ID");
    EXPECT_EQ(refusal("set_timeline_display", R"({"scene_id": 2, "timeline_id": 1})"),
              "The displayed timeline changed");
    // From here on the cases take the session apart step by step: two elements, then none, then no
    // scene. The scene goes last because the checks before it need one.
    session.selection = {{12, 0}, {13, 0}};
    EXPECT_EQ(refusal("convert_to_freeform", seen()), "Select one AutoShape");
    session.selection.clear();
    EXPECT_EQ(refusal("copy_shape_path", seen()), "Select one freeform");
    session.current_scene.reset();
    // Both operations need a scene but word the refusal differently, so the two messages are not
    // interchangeable.
    EXPECT_EQ(refusal("flip_vertical", "{}"), "No active scene");
    EXPECT_EQ(refusal("set_editor_loop", "{}"), "No current scene");
}

TEST_F(StageOperations, PathsGoToTheClipboardOnlyWhenWellFormed) {
    const std::string target = R"("target": [12, 0], )";
    // Each packet breaks one rule: a single point row, a rect of three numbers, a rect of negative
    // width. The other half of each packet is well formed, so the refusal can only come from the
    // broken one.
    for (const char* packet : {R"({"points": [[1,2,3,4,5,6]], "rect": [0,0,1,1]})",
                               R"({"points": [[1,2,3,4,5,6],[1,2,3,4,5,6]], "rect": [0,0,1]})",
                               R"({"points": [[1,2,3,4,5,6],[1,2,3,4,5,6]], "rect": [0,0,-1,1]})"})
        EXPECT_EQ(refusal("copy_shape_path", seen(target + "\"packet\": " + packet)),
                  "Invalid clipboard path")
            << packet;
    // Sits at the edge of what is allowed, with rows of seven numbers and a rect of zero height,
    // and must come back from the clipboard unchanged.
    const char* valid = R"({"points": [[1,2,3,4,5,6,1],[7,8,9,10,11,12,2]], "rect": [0,0,10,0]})";
    const State before = state();
    ASSERT_TRUE(run("copy_shape_path", parse(seen(target + "\"packet\": " + valid))));
    expect_no_step(before);
    auto listed = run("list_path_clipboard", parse(seen(R"("target": [12, 0])")));
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_EQ(*listed, parse(valid));
    // The same element ID on the other layer does not count as the selected path.
    EXPECT_EQ(refusal("list_path_clipboard", seen(R"("target": [12, 1])")),
              "The selected path changed");
}

// The switch is written to the manifest but adds nothing to the history. expect_no_step() cannot
// be used, as it demands an unchanged manifest; the count and the text are checked apart and must
// go opposite ways.
TEST_F(StageOperations, TheLoopSwitchIsNoUndoStep) {
    const std::size_t steps = session.project().undo_list.size();
    const std::string before = testing::manifest_text(session);
    auto looped = run("set_editor_loop", R"({"scene_id": 1, "timeline_id": 1, "loop": true})");
    ASSERT_TRUE(looped) << looped.error().message;
    EXPECT_TRUE(looped->is_true());
    EXPECT_EQ(session.project().undo_list.size(), steps);
    EXPECT_NE(testing::manifest_text(session), before);
}

// --- Custom effects --------------------------------------------------------------

struct CustomEffects : TimelineKeys {
    // A folder of its own: tests of this fixture run side by side in
    // processes whose seeds and addresses may be equal.
    fs::path data = [] {
        // mkdtemp() fills in the X characters in place, so it needs a writable string, and pattern
        // holds the real name only after the call. If it fails, the path is empty.
        std::string pattern = (fs::temp_directory_path() / "x-effects-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()) ? pattern : std::string());
    }();
    std::string saved_home;
    void SetUp() override {
        TimelineKeys::SetUp();
        fs::create_directories(data);
        // The value is copied before setenv() runs, since the pointer from getenv() may not
        // survive the change. The environment belongs to the whole process, so it has to be put
        // back afterwards.
        if (const char* home = std::getenv("XDG_DATA_HOME"))
            saved_home = home;
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    void TearDown() override {
        // An empty saved value covers both an unset and an empty variable. Unsetting serves for
        // both, because the XDG rules treat an empty XDG_DATA_HOME as not set.
        if (saved_home.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", saved_home.c_str(), 1);
        fs::remove_all(data);
    }
};

// Saves the opacity animation of element 12 as an effect, which is why CustomEffects builds on the
// document with keys.
constexpr const char* save_drift = R"({"scene_id": 1, "timeline_id": 1, "element_id": 12,
    "layer": "main", "name": "Drift", "category": "Mine", "properties": ["opacity"]})";

TEST_F(CustomEffects, ASavedEffectIsListedAndApplies) {
    const State before = state();
    auto saved = run("save_custom_effect", save_drift);
    ASSERT_TRUE(saved) << saved.error().message;
    // The effect goes to the user's library and not into the project, so saving it leaves both
    // manifest and history as they were.
    expect_no_step(before);
    auto listed = run("list_editor_preset_effects",
                      R"({"scene_id": 1, "timeline_id": 1, "element_id": 12, "layer": "main"})");
    ASSERT_TRUE(listed) << listed.error().message;
    std::string custom_id;
    // The ID is given out on saving and not known beforehand, so the entry is found by its name.
    // Entries without a name are skipped.
    for (const json::Value& effect : json::array_at_key(&*listed, "effects"))
        if (const json::Value* name = effect.find("name"); name && *name == json::Value("Drift"))
            custom_id = effect.find("effect_id")->as_string();
    ASSERT_TRUE(custom_id.starts_with("@profile/")) << text_of(*listed);
    json::Value apply = parse(R"({"scene_id": 1, "timeline_id": 1, "element_id": 12,
        "layer": "main", "start_ms": 1000})");
    apply.as_object().set("effect_id", custom_id);
    auto applied = run("add_editor_timeline_preset_animation", apply);
    ASSERT_TRUE(applied) << applied.error().message;
    // The request holds just the effect's ID; the name in the label has to come from the answer of
    // the operation.
    expect_step(before, "Insert Effect: Drift");
    // The library is one whole file, no temporary left beside it.
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(data))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(CustomEffects, AFailedChangeLeavesTheLibraryWhole) {
    ASSERT_TRUE(run("save_custom_effect", save_drift));
    // refusal() looks at the session only, so the library is read before and after the failed edit
    // and compared here.
    const json::Array library = *load_custom_effect_library();
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(refusal("edit_custom_effect",
                      R"({"effect": "@profile/99", "name": "Gone", "category": "Mine"})"),
              "This custom effect no longer exists");
    EXPECT_EQ(*load_custom_effect_library(), library);
    // Saving an effect does not touch the project, yet it too is refused when the project is open
    // for inspection.
    session = open(scene_keys, false);
    EXPECT_EQ(refusal("save_custom_effect", save_drift), "This project is open for inspection");
}

// --- The keyframe bar ------------------------------------------------------------

TEST(KeyframeRecords, RequestsBecomeTheKeyOperationsArguments) {
    // The old time and the property say which key is meant, and the new time goes under "changes":
    // the key at 500 ms moves to 700. The target's false becomes the layer "main".
    project::KeyframeRequest moved;
    moved.operation = project::KeyframeRequest::Operation::Update;
    moved.property = "opacity";
    moved.time_ms = 500;
    moved.new_time = 700;
    auto arguments = project::keyframe_arguments({1, 2, 12, false}, moved);
    ASSERT_TRUE(arguments);
    EXPECT_EQ(text_of(*arguments),
              R"({"changes":{"time_ms":700},"element_id":12,"layer":"main","property":"opacity",)"
              R"("scene_id":1,"time_ms":500,"timeline_id":2})");
    project::KeyframeRequest eased;
    eased.easing = 41;
    EXPECT_EQ(project::keyframe_arguments({1, 2, 12, true}, eased).error().message,
              "Unknown easing");
    // Zero is a valid easing and is not taken for a missing one. A transition flag of false must
    // likewise be written out, since leaving it away would not say the same.
    eased.easing = 0;
    eased.has_transition = false;
    EXPECT_EQ(
        text_of(*project::keyframe_arguments({1, 2, 12, true}, eased)->find("has_transition")),
        "false");
}

TEST_F(TimelineKeys, KeyframeBarChecksAndTheAutoKeyframeRange) {
    // The playhead is compared exactly, so 499 against 500 is already a change. The layer counts
    // as well: {12, 1} is not the element that was seen as {12, 0}.
    session.playhead_ms = 500;
    EXPECT_EQ(check_selection_unchanged(session, {1, 12, 499, std::nullopt}).error().message,
              "The selected element or playhead has changed");
    EXPECT_TRUE(check_selection_unchanged(session, {1, 12, 500, std::nullopt}));
    session.selection = {{12, 1}};
    EXPECT_FALSE(check_selection_unchanged(session, {1, 12, 500, std::nullopt}));
    session.selection = {{12, 0}, {13, 0}};
    // The request lists one element, but the session has two selected by now, and a keyframe edit
    // needs exactly one.
    EXPECT_EQ(keyframe_edit_context(session, {1, 12, 500, std::vector<ElementPair>{{12, 0}}})
                  .error()
                  .message,
              "Select one element");

    const std::size_t steps = session.project().undo_list.size();
    // The largest accepted time is 999999999; one more is refused.
    EXPECT_EQ(auto_key_range(session, 1, 1, project::RangeSwitch::On, 1000000000u).error().message,
              "Invalid Auto-Keyframe range time");
    ASSERT_TRUE(auto_key_range(session, 1, 1, project::RangeSwitch::On, 999999999u));
    // Switching the range on also turns on auto-keyframe mode. Switching it off again ends the
    // range but leaves the mode on, so the two flags must not be treated as one.
    EXPECT_TRUE(session.project().auto_keyframe_range);
    EXPECT_TRUE(session.project().auto_keyframe_mode);
    ASSERT_TRUE(auto_key_range(session, 1, 1, project::RangeSwitch::Off, std::nullopt));
    EXPECT_TRUE(session.project().auto_keyframe_mode);
    ASSERT_TRUE(clear_auto_key_anchor(session, 1, 1));
    // A cleared anchor is stored as -1, which cannot be confused with an anchor at time 0. None of
    // these switches adds an undo step.
    EXPECT_NE(testing::manifest_text(session).find("\"auto_keyframe_time\":-1"), std::string::npos);
    EXPECT_EQ(session.project().undo_list.size(), steps);
}

TEST_F(Executor, TheEditorStateTellsWhatTheClipboardPastes) {
    HeadlessPlatform platform;
    // Builds a new snapshot on each call, so the flags follow the session and the platform as they
    // are at that moment. The order is keys, markers, copy events, paste events.
    auto flags = [&] {
        auto snapshot = build_editor_snapshot(session, "editor-4", platform);
        EXPECT_TRUE(snapshot) << snapshot.error().message;
        return std::array{snapshot->can_paste_keys, snapshot->can_paste_markers,
                          snapshot->can_copy_events, snapshot->can_paste_events};
    };
    session.selection = {{1001, 0}, {1002, 0}};
    EXPECT_EQ(flags(), (std::array{false, false, false, false}));
    // Even an empty keys packet counts as pasteable keys, and two selected elements do not stand
    // in the way. Markers need at least one item of their own.
    replace_clipboard_content(session, CopiedKeys{parse(R"({"items": [], "keys": []})"), 0});
    EXPECT_EQ(flags(), (std::array{true, false, false, false}));
    replace_clipboard_content(
        session, CopiedKeys{parse(R"({"items": [{"kind": "trigger", "layer": "main"}]})"), 0});
    EXPECT_EQ(flags(), (std::array{true, true, false, false}));
    // One element selected: its events may be copied; copied actions paste
    // while the pasteboard is as it was.
    session.selection = {{1001, 0}};
    // Takes the change count from this test's platform, not from the fixture's counter, because
    // the snapshot is built with that platform. Replacing the content also ends the offer to paste
    // keys and markers.
    replace_clipboard_content(
        session, CopiedActions{json::Array{}, "4", platform.pasteboard_change_count()});
    EXPECT_EQ(flags(), (std::array{false, false, true, true}));
    // The write raises the platform's change count, so the copied actions go stale. Copying events
    // depends only on the selection and stays possible.
    platform.pasteboard_write("public.utf8-plain-text", "other");
    EXPECT_EQ(flags(), (std::array{false, false, true, false}));
}

} // namespace
} // namespace kesmo::app
