// The domain tools on one session: history steps and the inspection refusal.

#include <gtest/gtest.h>

#include <kesmo/app/assistant/tools/domain.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/timelines/timeline_display_options.hpp>

#include "../../support/element_round_trip.hpp"
#include "../../support/session_edits.hpp"

namespace kesmo::app {
namespace {

using testing::rename_element;

// The ids written out in the tests on this project come from the file itself: scene 1 at index 0,
// scene 2 at index 1, elements 10, 11 and 12 on the main layer of scene 1, and 31 on the across
// layer. A change to the file moves those expectations.
const std::string fixture = std::string(KESMO_FIXTURES) + "/app/documents/Two.kesmo";

// Passing false for stage leaves the session with a null stage, which is what makes the tools
// treat the project as open for inspection. The clock comes in by reference, so each test declares
// it before the session and it is destroyed after the session.
Session open_fixture(Clock& clock, bool stage = true) {
    auto project = project::open_project_file(fixture, nullptr);
    EXPECT_TRUE(project) << project.error().message;
    Session session(clock, std::move(*project),
                    stage ? std::make_unique<HeadlessStage>() : nullptr);
    session.document_id = "3";
    session.current_scene = 1;
    session.scene_selection = {1};
    return session;
}

// Folds both outcomes into one string, so a single comparison covers an answer or a refusal.
// Compact JSON cannot begin with the bare word error, so the two never look alike. Expected
// answers are exact text and list their keys in alphabetical order.
std::string text_of(const Result<json::Value>& result) {
    return result ? json::write_compact(*result) : "error: " + result.error().message;
}

TEST(DomainTools, UndoAndRedoAnswerTheStepAndTheLists) {
    ManualClock clock;
    Session session = open_fixture(clock);
    const json::Value none = json::Object{};
    EXPECT_EQ(text_of(run_domain_tool(session, "undo", none)), "error: No change to undo");
    EXPECT_EQ(text_of(run_domain_tool(session, "redo", none)), "error: No change to redo");
    // The whole manifest is kept as text, so the check after the undo catches a change anywhere in
    // the project, not just in the renamed element.
    const std::string before = *project::write_manifest_text(session.project());
    ASSERT_TRUE(
        commit_session_edit(session, rename_element(session, 12, "Box"), "Rename Box", false, 0));
    // A commit gives undo a step but redo nothing: redo has an answer only after an undo.
    EXPECT_EQ(text_of(run_domain_tool(session, "redo", none)), "error: No change to redo");
    // The rename is the only step, so taking it back empties the undo side and fills the redo
    // side. The redo below gives the mirrored flags.
    EXPECT_EQ(text_of(run_domain_tool(session, "undo", none)),
              R"({"can_redo":true,"can_undo":false,"undone":"Rename Box"})");
    EXPECT_EQ(*project::write_manifest_text(session.project()), before);
    EXPECT_EQ(text_of(run_domain_tool(session, "redo", none)),
              R"({"can_redo":false,"can_undo":true,"redone":"Rename Box"})");
    EXPECT_NE(*project::write_manifest_text(session.project()), before);
}

TEST(DomainTools, AnUndoKeepsTheTimelineDisplayOptionsOfTheSession) {
    ManualClock clock;
    Session session = open_fixture(clock);
    // Reads the manifest afresh on each call, so it sees what the last undo left. The document is
    // held in a local because at_pointer returns a pointer into it. A missing key gives nullopt,
    // which compares unequal to 10.
    const auto grid_size = [&]() -> std::optional<std::int64_t> {
        const json::Value document = *project::read_manifest_document(session.project());
        const json::Value* grid = document.at_pointer("/scenes/0/timelines/timelines/0/grid_size");
        return grid ? grid->as_integer() : std::nullopt;
    };
    // The temporary document lives until the end of this full expression, and value() hands out a
    // plain integer, so nothing here points into it afterwards.
    const std::int64_t timeline_id = project::read_manifest_document(session.project())
                                         ->at_pointer("/scenes/0/timelines/timelines/0/id")
                                         ->as_integer()
                                         .value();
    // The rename has to be committed before the option is set. In the other order the document
    // that the undo brings back would already hold the 10, and the last check would pass without
    // the session laying the option over it.
    ASSERT_TRUE(
        commit_session_edit(session, rename_element(session, 12, "Box"), "Rename Box", false, 0));
    // Setting the display option keeps no history step: after the one undo below, can_undo is
    // already false.
    ASSERT_TRUE(project::set_timeline_display(session.timeline_display, session.project(), 1,
                                              timeline_id,
                                              json::parse(R"({"grid_size":10})").value()));
    ASSERT_EQ(grid_size(), 10);
    // The undone step's document predates the option; the session lays it over again.
    EXPECT_EQ(text_of(run_domain_tool(session, "undo", json::Object{})),
              R"({"can_redo":true,"can_undo":false,"undone":"Rename Box"})");
    EXPECT_EQ(grid_size(), 10);
}

TEST(DomainTools, InspectionRefusesEveryEditBeforeDispatch) {
    ManualClock clock;
    Session session = open_fixture(clock, false);
    const json::Value none = json::Object{};
    // The arguments are empty and the history has no steps, so each of these tools would have its
    // own complaint to make. Getting the same refusal from all five shows that it comes ahead of
    // argument checks and of the undo lists.
    for (std::string_view edit : {"add_element", "undo", "redo", "update_scene", "add_keyframe"})
        EXPECT_EQ(text_of(run_domain_tool(session, edit, none)),
                  "error: This project is open for inspection")
            << edit;
    // Reads still answer.
    auto scenes = run_domain_tool(session, "list_scenes", none);
    ASSERT_TRUE(scenes) << scenes.error().message;
    EXPECT_EQ(scenes->as_array().size(), 2u);
    // Without a current scene, get_selection still answers, with a null scene_id and an empty list
    // instead of an error.
    session.current_scene.reset();
    EXPECT_EQ(text_of(run_domain_tool(session, "get_selection", none)),
              R"({"elements":[],"scene_id":null})");
}

TEST(DomainTools, ElementRowsAndTheSelection) {
    ManualClock clock;
    Session session = open_fixture(clock, false);
    auto rows = run_domain_tool(session, "list_elements",
                                json::Object{{"scene_id", json::Value::integer(1)}});
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_FALSE(rows->as_array().empty());
    const json::Value& group = rows->as_array()[0];
    EXPECT_EQ(group.find("element_id")->as_integer(), 10);
    EXPECT_EQ(group.find("type")->as_string(), "group");
    EXPECT_EQ(group.find("layer")->as_string(), "main");
    // A parent_id of 0 marks an element at the top level, outside any group.
    EXPECT_EQ(group.find("parent_id")->as_integer(), 0);
    EXPECT_EQ(group.find("x")->as_double(), 20);
    EXPECT_EQ(group.find("y")->as_double(), 30);
    EXPECT_EQ(group.find("width")->as_double(), 200);

    // Scene 1 has no element 99. The stale entry is left out of the answer without an error, so
    // two selected entries give one row.
    session.selection = {{12, 0}, {99, 0}};
    auto selected = run_domain_tool(session, "get_selection", json::Object{});
    ASSERT_TRUE(selected) << selected.error().message;
    EXPECT_EQ(selected->find("scene_id")->as_integer(), 1);
    ASSERT_EQ(selected->find("elements")->as_array().size(), 1u);
    EXPECT_EQ(selected->find("elements")->as_array()[0].find("element_id")->as_integer(), 12);

    // A missing scene_id and one given as the string "1" get the same refusal: a numeric string is
    // not converted. Only a real integer gets as far as the lookup, where 99 fails as an unknown
    // scene.
    const std::vector<std::pair<json::Value, std::string>> refusals = {
        {json::Object{}, "error: Expected integer scene_id"},
        {json::Object{{"scene_id", "1"}}, "error: Expected integer scene_id"},
        {json::Object{{"scene_id", json::Value::integer(99)}}, "error: Unknown scene"},
    };
    for (const auto& [arguments, text] : refusals)
        EXPECT_EQ(text_of(run_domain_tool(session, "list_elements", arguments)), text);
}

// Writes into the document at a JSON pointer, outside history.
void set_member(Session& session, const std::string& pointer, std::string key, json::Value value) {
    // The edit works out an outcome first, and a separate commit puts it into the project without
    // an undo step. The pointer must name an existing object, and an empty pointer means the
    // document root. This goes round the tools, so it also works on sessions open for inspection.
    // A failed ASSERT leaves only this helper, not the calling test.
    auto outcome =
        project::apply_manifest_edit(session.project(), [&](json::Value& document) -> Result<void> {
            document.at_pointer(pointer)->as_object().set(key, value);
            return {};
        });
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(project::commit_without_history(session.project(), *outcome));
}

TEST(DomainTools, BehaviourToolsRunAsTheEditorsOperations) {
    ManualClock clock;
    Session session = open_fixture(clock);
    // The empty pointer puts scripts at the root of the document. The one function has id 2, the
    // id that the calls below ask for.
    set_member(session, "", "scripts", *json::parse(R"({"current_id":3,"functions":[
        {"id":2,"type":0,"uuid":"a","name":"go","params":["to"],"content":"return to;"}]})"));
    // Taken after the scripts are in place, so the comparison further down measures the refused
    // edits alone.
    const std::string before = *project::write_manifest_text(session.project());
    EXPECT_EQ(text_of(run_domain_tool(session, "list_scripts", json::Object{})),
              R"([{"name":"go","params":["to"],"script_id":2}])");
    // With a script_id the answer is a single object that adds the body, which is stored under
    // content. Without one it is an array of rows that leave the body out.
    EXPECT_EQ(text_of(run_domain_tool(session, "list_scripts",
                                      json::Object{{"script_id", json::Value::integer(2)}})),
              R"({"body":"return to;","name":"go","params":["to"],"script_id":2})");
    EXPECT_EQ(text_of(run_domain_tool(session, "list_scripts",
                                      json::Object{{"script_id", json::Value::integer(9)}})),
              "error: Unknown script ID");
    const auto listeners =
        run_domain_tool(session, "list_event_listeners",
                        *json::parse(R"({"target":{"kind":"scene","scene_id":1}})"));
    ASSERT_TRUE(listeners) << listeners.error().message;
    EXPECT_TRUE(listeners->find("listeners")->is_array());

    // Edits run as the editor's operations: a refusal changes nothing and
    // keeps no step.
    for (std::string_view edit :
         {"update_script", "remove_script", "add_event_listener", "remove_event_listener"}) {
        // Empty arguments make each edit fail. Ruling out the unknown tool message as well shows
        // that the name is known and that the refusal comes from the tool itself.
        const std::string answer = text_of(run_domain_tool(session, edit, json::Object{}));
        EXPECT_TRUE(answer.starts_with("error: ")) << edit;
        EXPECT_NE(answer, "error: Unknown domain tool " + std::string(edit));
    }
    EXPECT_EQ(*project::write_manifest_text(session.project()), before);
    // An empty list here also confirms that set_member left no step, so the count of 1 below
    // belongs to the rename alone.
    EXPECT_TRUE(session.project().undo_list.empty());
    const auto renamed = run_domain_tool(
        session, "update_script", *json::parse(R"({"script_id":2,"changes":{"name":"went"}})"));
    ASSERT_TRUE(renamed) << renamed.error().message;
    ASSERT_EQ(session.project().undo_list.size(), 1u);
    // The step carries the editor's wording for this operation, not the name of the tool.
    EXPECT_EQ(session.project().undo_list.back().label, "Change Function Name");
}

TEST(DomainTools, SceneRowsReadTheirDefaults) {
    ManualClock clock;
    Session session = open_fixture(clock, false);
    // The two numbers lie on either side of the end of the named easings: 40 reads as
    // out_in_bounce, while 41 has no name and reads as null instead of failing the listing.
    set_member(session, "/scenes/1", "tsEasing", json::Value::integer(41));
    set_member(session, "/scenes/0", "tsEasing", json::Value::integer(40));
    auto scenes = run_domain_tool(session, "list_scenes", json::Object{});
    ASSERT_TRUE(scenes) << scenes.error().message;
    // Both references point into the answer held by scenes, which must stay alive and unassigned
    // while they are used.
    const json::Value& intro = scenes->as_array()[0];
    const json::Value& outro = scenes->as_array()[1];
    EXPECT_TRUE(intro.find("current")->as_bool());
    EXPECT_FALSE(outro.find("current")->as_bool());
    EXPECT_EQ(intro.find("element_count")->as_integer(), 3);
    EXPECT_EQ(outro.find("index")->as_integer(), 1);
    EXPECT_TRUE(outro.find("auto_advance")->as_bool());
    EXPECT_EQ(json::write_compact(*intro.find("transition")),
              R"({"direction":0,"duration_ms":0,"easing_type":"out_in_bounce","type":0})");
    EXPECT_TRUE(outro.at_pointer("/transition/easing_type")->is_null());
    EXPECT_EQ(json::write_compact(*intro.find("perspective")), R"({"x":50,"y":50,"z":1200})");
}

TEST(DomainTools, TimelineRowsFollowTheEditorsView) {
    ManualClock clock;
    Session session = open_fixture(clock, false);
    // The labels are stored out of order on purpose: b at 300, an unnamed one at 100, a at 300.
    // The listing sorts by time and then by name, giving 100, then a and b at 300, and the missing
    // name reads as an empty string.
    set_member(session, "/scenes/0/timelines/timelines/1", "map_label_to_ts",
               *json::parse(R"([{"label_name":"b","label_value":300},{"label_value":100},)"
                            R"({"label_name":"a","label_value":300}])"));
    const json::Value scene1 = json::Object{{"scene_id", json::Value::integer(1)}};
    auto listed = run_domain_tool(session, "list_timelines", scene1);
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_EQ(listed->find("scene_id")->as_integer(), 1);
    const json::Array& rows = listed->find("timelines")->as_array();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].find("is_main")->as_bool());
    EXPECT_FALSE(rows[1].find("is_main")->as_bool());
    EXPECT_TRUE(rows[0].find("is_current")->as_bool());
    EXPECT_EQ(rows[0].find("duration_ms")->as_integer(), 0) << "no explicit duration is set";
    // The explicit duration stays 0 in the answer, and the length the timeline really runs for is
    // reported beside it, here 2000 ms.
    EXPECT_EQ(rows[0].find("effective_duration_ms")->as_integer(), 2000);
    EXPECT_TRUE(rows[1].find("loop")->as_bool());
    EXPECT_EQ(json::write_compact(*rows[1].find("labels")),
              R"([{"name":"","time_ms":100},{"name":"a","time_ms":300},)"
              R"({"name":"b","time_ms":300}])");
    // The editor switched to the other timeline; the stored one is unchanged.
    session.current_timelines[1] = 2;
    // Assigning to listed replaces the answer that rows refers into, so rows must not be used from
    // here on. The checks below look up the new answer by pointer instead.
    listed = run_domain_tool(session, "list_timelines", scene1);
    ASSERT_TRUE(listed);
    EXPECT_FALSE(listed->at_pointer("/timelines/0/is_current")->as_bool());
    EXPECT_TRUE(listed->at_pointer("/timelines/1/is_current")->as_bool());
}

TEST(DomainTools, AddElementChecksKeysThenInsertsOneStep) {
    ManualClock clock;
    Session session = open_fixture(clock);
    // Builds a request for scene 1 and never names a layer, so the main layer seen in the answer
    // further down is the tool's default.
    auto request = [](std::string type, json::Object properties) {
        return json::Value(json::Object{{"properties", std::move(properties)},
                                        {"scene_id", json::Value::integer(1)},
                                        {"type", std::move(type)}});
    };
    // The refusal names the offending key and then the keys that would be taken. A text element
    // has three of its own to list, while a group has none beyond those of every type, so its
    // sentence ends there.
    const std::pair<json::Value, std::string> refusals[] = {
        {request("text", {{"corner", json::Value::integer(4)}}),
         "error: corner was not applied: text elements do not take it. Use the keys of every "
         "type or text, text_html, text_format."},
        {request("group", {{"text", "x"}}),
         "error: text was not applied: group elements do not take it. Use the keys of every "
         "type."},
    };
    for (const auto& [arguments, text] : refusals)
        EXPECT_EQ(text_of(run_domain_tool(session, "add_element", arguments)), text);
    EXPECT_TRUE(session.project().undo_list.empty());

    // An ellipse takes a rectangle's corner: the insertion judges its value.
    auto cornered = run_domain_tool(session, "add_element",
                                    request("ellipse", {{"corner", json::Value::integer(4)}}));
    EXPECT_EQ(text_of(cornered).find("was not applied"), std::string::npos) << text_of(cornered);
    auto added = run_domain_tool(session, "add_element", request("ellipse", {}));
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(added->find("scene_id")->as_integer(), 1);
    EXPECT_EQ(added->find("layer")->as_string(), "main");
    // The exact count of 1 also shows that the request with a corner above left no step, whatever
    // it answered.
    ASSERT_EQ(session.project().undo_list.size(), 1u);
    EXPECT_EQ(session.project().undo_list.back().label, "Insert Element");
    const auto id = added->find("element_id")->as_integer();
    auto again = run_domain_tool(session, "add_element", request("text", {}));
    ASSERT_TRUE(again);
    // The second insertion must get an id of its own, since later calls address elements by id.
    EXPECT_NE(again->find("element_id")->as_integer(), id);
    EXPECT_EQ(session.project().undo_list.size(), 2u);
}

json::Value arguments_of(std::string_view text) {
    // ASSERT macros need a function that returns void, so a bad text is recorded with EXPECT and a
    // null value is returned in place of dereferencing a failed parse.
    auto value = json::parse(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : json::Value();
}

TEST(DomainTools, ElementToolsCommitOneStepOrRefuseWithoutOne) {
    ManualClock clock;
    Session session = open_fixture(clock);
    // A selection is set up front so that the duplicate rows have something to preserve.
    session.selection = {{12, 0}};
    auto manifest = [&] { return *project::write_manifest_text(session.project()); };
    struct Row {
        const char* tool;
        const char* arguments;
        std::string answer; // the error, or the label of the one step
        bool refused;
    };
    // The rows run in order on one session, and each accepted edit stays applied for the rows
    // after it. Element 31 is therefore duplicated before it is deleted, and the name Boxy given
    // here is relied on after the loop. Moving a row can change the answers of later ones.
    const Row rows[] = {
        {"update_element", R"({"scene_id":1,"element_id":10,"changes":{"text":"x"}})",
         "text was not applied: group elements do not take it. Use the keys of every type.", true},
        {"update_element", R"({"scene_id":1,"element_id":12,"layer":"side","changes":{}})",
         "Unknown element layer", true},
        {"update_element", R"({"scene_id":9,"element_id":12,"changes":{}})", "Unknown scene", true},
        {"delete_element", R"({"scene_id":1,"element_id":31})",
         "Element 31 not found: the main layer of scene 1 has no element with that ID. Call "
         "list_elements for element IDs.",
         true},
        {"delete_element", R"({"scene_id":1,"element_id":12,"layer":"side"})",
         "Editing the across layer is not supported", true},
        {"duplicate_element", R"({"scene_id":1,"layer":"across"})", "Expected integer element_id",
         true},
        {"arrange_elements", R"({"scene_id":2,"element_ids":[12],"operation":"align_left"})",
         "Cannot apply align_left: scene 2 is not the scene the editor shows (scene 1). Call "
         "show_in_editor with scene_id 2, then call again.",
         true},
        {"update_element", R"({"scene_id":1,"element_id":12,"changes":{"name":"Boxy"}})",
         "Update Element", false},
        {"arrange_elements", R"({"scene_id":1,"element_ids":[12,10],"operation":"align_left"})",
         "Set Alignment", false},
        {"group_elements", R"({"scene_id":1,"element_ids":[10,12]})", "Group", false},
        {"duplicate_element", R"({"scene_id":1,"element_id":31,"layer":"across"})",
         "Duplicate Element", false},
        {"delete_element", R"({"scene_id":1,"element_id":31,"layer":"across"})", "Delete Element",
         false},
        {"duplicate_element", R"({"scene_id":1,"element_id":13})", "Unknown or locked element",
         true},
        {"duplicate_element", R"({"scene_id":1,"element_id":12})", "Duplicate Element", false},
        {"delete_element", R"({"scene_id":1,"element_id":11})", "Delete Element", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.tool) + " " + row.arguments);
        const std::string before = manifest();
        // The count is taken per row because earlier accepted rows have already left steps. A
        // refused row must leave it as it is and an accepted one must raise it by exactly 1, even
        // where a tool touches several elements.
        const std::size_t steps = session.project().undo_list.size();
        const auto selection = session.selection;
        auto answer = run_domain_tool(session, row.tool, arguments_of(row.arguments));
        if (row.refused) {
            EXPECT_EQ(text_of(answer), "error: " + row.answer);
            EXPECT_EQ(manifest(), before);
            EXPECT_EQ(session.project().undo_list.size(), steps);
            continue;
        }
        ASSERT_TRUE(answer) << answer.error().message;
        ASSERT_EQ(session.project().undo_list.size(), steps + 1);
        EXPECT_EQ(session.project().undo_list.back().label, row.answer);
        // Not every tool answers with a changed member, so it is checked only where it is present.
        if (const json::Value* changed = answer->find("changed")) {
            EXPECT_TRUE(changed->is_true());
        }
        // The name is turned into a std::string so that the text is compared; comparing two char
        // pointers would compare addresses.
        if (std::string(row.tool) == "duplicate_element") {
            // The copy's id; the tool keeps the editor's selection.
            EXPECT_NE(answer->find("element_id")->as_integer(), 31);
            // Elements 31 and 12 are the originals in the two accepted duplicate rows, so the new
            // id must match neither.
            EXPECT_NE(answer->find("element_id")->as_integer(), 12);
            EXPECT_TRUE(answer->find("name")->is_string());
            EXPECT_EQ(session.selection, selection);
        }
        // False steps back and true steps forward. The undo must restore the manifest exactly as
        // it was before the row, and the redo puts the edit back because later rows build on it.
        ASSERT_TRUE(history_step(session, false));
        EXPECT_EQ(manifest(), before);
        ASSERT_TRUE(history_step(session, true));
    }
    // The same values again change nothing and keep no step.
    const std::size_t steps = session.project().undo_list.size();
    // Element 12 already has this name from the table. Seven rows there were accepted, so the list
    // holds 7 steps and must still hold 7 after this call, which succeeds but reports no change.
    auto same = run_domain_tool(
        session, "update_element",
        arguments_of(R"({"scene_id":1,"element_id":12,"changes":{"name":"Boxy"}})"));
    ASSERT_TRUE(same) << same.error().message;
    EXPECT_FALSE(same->find("changed")->is_true());
    EXPECT_EQ(session.project().undo_list.size(), steps);
}

TEST(DomainTools, SceneToolsCommitOneStepOrRefuseWithoutOne) {
    ManualClock clock;
    Session session = open_fixture(clock);
    auto manifest = [&] { return *project::write_manifest_text(session.project()); };
    auto call = [&](std::string_view tool, std::string_view arguments) {
        return run_domain_tool(session, tool, arguments_of(arguments));
    };
    // Messages about a bad member spell out its path inside the arguments, such as
    // changes.transition.easing_type, so a caller can find it in a nested object. The last row
    // fails for another reason: Outro is already the name of scene 2.
    const std::pair<const char*, std::string> refusals[] = {
        {R"({"scene_id":1,"changes":{"perspective":{"w":1}}})",
         "changes.perspective has no setting w"},
        {R"({"scene_id":1,"changes":{"transition":{"easing_type":"wobble"}}})",
         "changes.transition.easing_type is not an easing name"},
        {R"({"scene_id":1,"changes":{"transition":{"speed":1}}})",
         "changes.transition has no setting speed"},
        {R"({"scene_id":1,"changes":{"perspective":4}})", "changes.perspective must be an object"},
        {R"({"scene_id":1,"changes":[]})", "changes must be an object"},
        {R"({"scene_id":1,"changes":{"name":"Outro"}})",
         "The scene name already exists.\nPlease enter another name."},
    };
    // One snapshot serves all the rows, since each refusal must leave the project as it was
    // opened.
    const std::string opened = manifest();
    for (const auto& [arguments, message] : refusals) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(text_of(call("update_scene", arguments)), "error: " + message);
        EXPECT_EQ(manifest(), opened);
        EXPECT_TRUE(session.project().undo_list.empty());
    }

    // One step each, taken back byte for byte by one undo.
    auto one_step = [&](std::string_view tool, std::string_view arguments,
                        const std::string& label) -> json::Value {
        const std::string before = manifest();
        const std::size_t steps = session.project().undo_list.size();
        auto answer = call(tool, arguments);
        EXPECT_TRUE(answer) << answer.error().message;
        // The lambda returns a value, so ASSERT cannot be used in it. This return keeps a failed
        // answer from being dereferenced at the end and skips checks that would have no step to
        // look at.
        if (!answer)
            return json::Value();
        EXPECT_EQ(session.project().undo_list.size(), steps + 1);
        EXPECT_EQ(session.project().undo_list.back().label, label);
        const std::string after = manifest();
        EXPECT_TRUE(history_step(session, false));
        EXPECT_EQ(manifest(), before);
        // The redo leaves the edit applied, so each call to one_step starts from the result of the
        // one before.
        EXPECT_TRUE(history_step(session, true));
        EXPECT_EQ(manifest(), after);
        return *answer;
    };
    const json::Value eased =
        one_step("update_scene",
                 R"({"scene_id":1,"changes":{"transition":{"easing_type":"out_in_bounce"}}})",
                 "Update Scene");
    EXPECT_TRUE(eased.find("changed")->is_true());
    // The name sent by the caller is stored as a number: out_in_bounce becomes 40, the same pair
    // that list_scenes reads the other way.
    EXPECT_EQ(project::read_manifest_document(session.project())
                  ->at_pointer("/scenes/0/tsEasing")
                  ->as_integer(),
              40);
    // The same value again: no change, no step.
    const std::size_t steps = session.project().undo_list.size();
    auto again = call("update_scene",
                      R"({"scene_id":1,"changes":{"transition":{"easing_type":"out_in_bounce"}}})");
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_FALSE(again->find("changed")->is_true());
    EXPECT_EQ(session.project().undo_list.size(), steps);

    const json::Value first = one_step("add_scene", R"({"index":0})", "Insert Scene");
    EXPECT_EQ(first.find("index")->as_integer(), 0);
    // By now one_step has undone and redone the insertion, so this holds for the state after the
    // redo as well: the new scene is the current one.
    EXPECT_EQ(session.current_scene, first.find("scene_id")->as_integer());
    EXPECT_EQ(session.project().scenes.front().id, first.find("scene_id")->as_integer());

    const json::Value copy = one_step("duplicate_scene", R"({"scene_id":2})", "Duplicate Scene");
    EXPECT_NE(copy.find("scene_id")->as_integer(), 2);
    // The insertion at index 0 moved scene 2 from index 1 to index 2, and the copy lands right
    // after its source, at 3.
    EXPECT_EQ(copy.find("index")->as_integer(), 3);
    EXPECT_EQ(session.current_scene, copy.find("scene_id")->as_integer());

    const json::Value deleted = one_step("delete_scene", R"({"scene_id":2})", "Delete Scene");
    EXPECT_EQ(json::write_compact(deleted), R"({"changed":true,"name":"Outro","scene_id":2})");
}

TEST(DomainTools, TheLastSceneStays) {
    ManualClock clock;
    Session session = open_fixture(clock);
    // Removing scene 2 leaves scene 1 alone in the project. This is the single step counted at the
    // end, so the refused deletion adds none.
    ASSERT_TRUE(run_domain_tool(session, "delete_scene", arguments_of(R"({"scene_id":2})")));
    const std::string before = *project::write_manifest_text(session.project());
    EXPECT_EQ(text_of(run_domain_tool(session, "delete_scene", arguments_of(R"({"scene_id":1})"))),
              "error: Keep at least one scene in the project");
    EXPECT_EQ(*project::write_manifest_text(session.project()), before);
    EXPECT_EQ(session.project().undo_list.size(), 1u);
}

TEST(DomainTools, AddSceneGivesAProjectWithoutScenesABlankOne) {
    ManualClock clock;
    // This session only supplies a valid manifest. The project under test is parsed from that text
    // once its scenes are emptied.
    const Session source = open_fixture(clock);
    auto manifest = json::parse(*project::write_manifest_text(source.project()));
    ASSERT_TRUE(manifest);
    // The written manifest keeps the document under a document key, so the pointer starts there,
    // unlike the pointers given to set_member, which start at the document itself.
    manifest->at_pointer("/document")->as_object().set("scenes", json::Array{});
    auto project = project::parse_manifest(json::write_compact(*manifest));
    ASSERT_TRUE(project) << project.error().message;
    Session session(clock, std::move(*project), std::make_unique<HeadlessStage>());
    // With no scenes in the project, 0 is the only index that can be inserted at, so 1 is already
    // outside.
    EXPECT_EQ(text_of(run_domain_tool(session, "add_scene", arguments_of(R"({"index":1})"))),
              "error: Scene index is outside the project");
    EXPECT_TRUE(session.project().undo_list.empty());
    // Read before the insertion, which may move the counter on. The id is never below 1: a
    // next_scene_id of 0 would still give scene 1.
    const std::int64_t id = std::max<std::int64_t>(1, session.project().next_scene_id);
    EXPECT_EQ(text_of(run_domain_tool(session, "add_scene", arguments_of(R"({"index":0})"))),
              R"({"index":0,"name":"Scene_1","scene_id":)" + std::to_string(id) + "}");
    EXPECT_EQ(session.current_scene, session.project().scenes.front().id);
    ASSERT_EQ(session.project().undo_list.size(), 1u);
    EXPECT_EQ(session.project().undo_list.back().label, "Insert Scene");
}

TEST(DomainTools, GetElementReadsTheCurrentLayoutInUpdateForm) {
    ManualClock clock;
    Session session = open_fixture(clock);
    auto get = [&](std::string_view arguments) {
        return run_domain_tool(session, "get_element", arguments_of(arguments));
    };
    // A missing member gives (none), while a member that is present but null gives null, so the
    // two cannot be mistaken for each other in the checks below.
    auto member = [](const json::Value& object, std::string_view pointer) {
        const json::Value* found = object.at_pointer(pointer);
        return found ? json::write_compact(*found) : std::string("(none)");
    };
    // Width in percent of its group.
    auto label = get(R"({"scene_id":1,"element_id":11})");
    ASSERT_TRUE(label) << label.error().message;
    EXPECT_EQ(member(*label, "/units/width"), R"("percent")");
    // The stored percentage is reported, not the resolved size: 25 percent of a group 200 wide
    // would be 50. The units member tells the caller how to read the number.
    EXPECT_EQ(member(*label, "/width"), "25");
    EXPECT_EQ(member(*label, "/parent_id"), "10");
    EXPECT_EQ(member(*label, "/scene_id"), "1");

    // Defaults of a missing transform, a border without a colour.
    auto box = get(R"({"scene_id":1,"element_id":12})");
    ASSERT_TRUE(box) << box.error().message;
    // Scale and origin are given in percent, so an untouched element reads 100 and 50 here. The
    // layer is also filled in, although the request did not name one.
    const std::pair<const char*, const char*> defaults[] = {
        {"/rotation", "0"},
        {"/scale_x", "100"},
        {"/scale_y", "100"},
        {"/origin_x", "50"},
        {"/origin_y", "50"},
        {"/origin_z", "0"},
        {"/pin", R"("bottom_right")"},
        {"/opacity", "1"},
        {"/display", "true"},
        {"/tab_index", "-2"},
        {"/cursor", R"("auto")"},
        {"/border/color", R"("#000000")"},
        {"/border/style", R"("solid")"},
        {"/border/width", "2"},
        {"/layer", R"("main")"},
        {"/element_id", "12"},
    };
    for (const auto& [pointer, text] : defaults)
        EXPECT_EQ(member(*box, pointer), text) << pointer;

    // Element 12 is the second child of scene 0 in the document, hence children/1. Writing through
    // set_member sets up stored values without going through update_element and its checks.
    const std::string values = "/scenes/0/children/1/respProps/0/values";
    set_member(session, values, "transform", *json::parse(R"({"scaleX":1.5})"));
    // A coordinateType of 7 matches no named pin, so the pin reads as null below instead of
    // failing the read.
    set_member(session, values + "/path", "coordinateType", json::Value::integer(7));
    // Colours are stored as one number with alpha in the top byte. 0x80FF0000 reads as #80ff0000,
    // alpha first, while the full alpha of 0xFF00FF00 is dropped to give #00ff00. The values do
    // not fit a signed 32-bit integer, so they are held in 64 bits.
    const std::pair<std::int64_t, const char*> colours[] = {{0x80FF0000, R"("#80ff0000")"},
                                                            {0xFF00FF00, R"("#00ff00")"}};
    for (const auto& [stored, text] : colours) {
        set_member(session, values + "/border", "color", json::Value::integer(stored));
        auto read = get(R"({"scene_id":1,"element_id":12})");
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(member(*read, "/border/color"), text);
        // The stored factor 1.5 is reported as 150 percent.
        EXPECT_EQ(member(*read, "/scale_x"), "150");
        EXPECT_EQ(member(*read, "/pin"), "null");
    }

    auto badge = get(R"({"scene_id":1,"element_id":31,"layer":"across"})");
    ASSERT_TRUE(badge) << badge.error().message;
    EXPECT_EQ(member(*badge, "/layer"), R"("across")");
    const std::size_t steps = session.project().undo_list.size();
    // Layer names are matched with their case, so Main is unknown. Element 31 exists only on the
    // across layer, and without a layer the search stays on main and does not find it.
    const std::pair<const char*, const char*> refusals[] = {
        {R"({"scene_id":1,"element_id":12,"layer":"Main"})", "Unknown layer"},
        {R"({"scene_id":1,"element_id":31})", "Unknown element"},
        {R"({"scene_id":1})", "Expected integer element_id"},
    };
    for (const auto& [arguments, message] : refusals)
        EXPECT_EQ(text_of(get(arguments)), std::string("error: ") + message) << arguments;
    EXPECT_EQ(session.project().undo_list.size(), steps);

    // As in the listing, an element of another layer that has no size of
    // its own fails the read of any element.
    const std::string across = "/acrossScenes/0/children/0/respProps/0/values/path";
    // This has to come last: with both dimensions of the across element made automatic, even the
    // read of element 11 on the main layer fails, and so would the checks above.
    set_member(session, across, "unitW", json::Value::integer(2));
    set_member(session, across, "unitH", json::Value::integer(2));
    EXPECT_EQ(text_of(get(R"({"scene_id":1,"element_id":11})")),
              "error: Both dimensions are automatic");
}

} // namespace
} // namespace kesmo::app

namespace kesmo::app {
namespace {

// What get_element reads, passed back whole as update_element's changes,
// changes nothing: one element of each type, on both layers.
TEST(DomainTools, GetElementAnswersPassBackUnchanged) {
    ManualClock clock;
    auto project = project::open_project_file(
        std::string(KESMO_FIXTURES) + "/app/state/Selection.kesmo", nullptr);
    ASSERT_TRUE(project) << project.error().message;
    Session session(clock, std::move(*project), std::make_unique<HeadlessStage>());
    session.current_scene = 1;
    session.scene_selection = {1};
    // An id is looked up within a layer, so each entry pairs the two. The list must follow the
    // fixture when elements are added or renumbered there.
    const testing::ElementOnLayer elements[] = {{12, "main"},  {50, "main"}, {60, "main"},
                                                {61, "main"},  {70, "main"}, {14, "main"},
                                                {40, "across"}};
    testing::expect_read_elements_pass_back(session, elements);

    // The display goes back in the form it was read in.
    json::Object hide{{"scene_id", json::Value::integer(1)},
                      {"element_id", json::Value::integer(12)},
                      {"changes", json::Object{{"display", false}}}};
    auto hidden = run_domain_tool(session, "update_element", json::Value(hide));
    ASSERT_TRUE(hidden) << hidden.error().message;
    EXPECT_TRUE(hidden->find("changed")->is_true());
    auto read =
        run_domain_tool(session, "get_element", *json::parse(R"({"scene_id":1,"element_id":12})"));
    ASSERT_TRUE(read);
    // Reading the element again shows that the false reached the document and was not merely
    // acknowledged in the answer.
    EXPECT_FALSE(read->find("display")->is_true());
}

} // namespace
} // namespace kesmo::app

namespace kesmo::app {
namespace {

const std::string kinds_fixture = std::string(KESMO_FIXTURES) + "/app/assistant/Kinds/Kinds.kesmo";

// One element of each kind, a keyed shape path, a background image, widgets
// on a package and a page, an instance two groups deep, and the across
// layer: every answer passes back whole, identity and facts included.
TEST(DomainTools, EveryKindOfElementPassesBackWhole) {
    ManualClock clock;
    Session session = testing::open_session(clock, kinds_fixture, "3");
    // Where the media files are found.
    session.project_path = kinds_fixture;
    // Ids 1 and 2 appear twice, once on each layer. An id alone does not identify an element here,
    // so the layer has to go with every read and update.
    const testing::ElementOnLayer elements[] = {
        {1, "main"},  {2, "main"},  {3, "main"},   {4, "main"},  {5, "main"},
        {6, "main"},  {7, "main"},  {8, "main"},   {9, "main"},  {11, "main"},
        {12, "main"}, {13, "main"}, {18, "main"},  {16, "main"}, {14, "main"},
        {15, "main"}, {17, "main"}, {1, "across"}, {2, "across"}};
    testing::expect_read_elements_pass_back(session, elements);

    // The facts the fixture is there to show.
    const auto read = [&](std::int64_t id, const char* layer = "main") {
        // Returns a copy of the answer. Pointers that find gives into that temporary are valid
        // only to the end of the statement, so each check below reads the element again instead of
        // keeping one.
        auto answer = run_domain_tool(session, "get_element",
                                      json::Object{{"scene_id", json::Value::integer(1)},
                                                   {"element_id", json::Value::integer(id)},
                                                   {"layer", layer}});
        EXPECT_TRUE(answer) << answer.error().message;
        return answer ? *answer : json::Value();
    };
    EXPECT_EQ(json::write_compact(*read(6).find("duration_ms")), "250");
    EXPECT_EQ(json::write_compact(*read(7).find("duration_ms")), "500");
    EXPECT_FALSE(read(4).find("auto_morph")->is_true());
    EXPECT_EQ(read(2).find("background_resource_name")->as_string(), "photo");
    EXPECT_EQ(read(12).find("resource_url")->as_string(), "resource://ad/index.html");
    // The answer gives the immediate parent, group 16, even though that group lies inside another.
    EXPECT_EQ(read(14).find("parent_id")->as_integer(), 16);
}

// A read-only member is refused when it differs from what get_element
// reports, by name, and nothing changes; the members around it do not land.
TEST(DomainTools, ReadOnlyMembersThatDifferAreRefusedByName) {
    ManualClock clock;
    Session session = testing::open_session(clock, kinds_fixture, "3");
    session.project_path = kinds_fixture;
    // Taken once, since neither the refused updates nor the refused insertion below may alter the
    // project.
    const std::string opened = testing::manifest_text(session);
    const std::string differs =
        " is read-only and differs from the element's: pass it back as get_element returns it, "
        "or leave it out";
    struct Row {
        std::int64_t element_id;
        const char* changes;
        std::string message;
    };
    // Some rows put a writable member next to the refused one, such as name beside element_id or
    // volume beside duration_ms. The unchanged manifest then shows that the update is refused as a
    // whole. For parent_id the message points to move_element instead of using the common ending.
    const Row rows[] = {
        {1, R"({"type":"image"})", "type" + differs},
        {1, R"({"name":"Renamed","element_id":2})", "element_id" + differs},
        {1, R"({"scene_id":2})", "scene_id" + differs},
        {1, R"({"layer":"across"})", "layer" + differs},
        {14, R"({"parent_id":0})",
         "parent_id is read-only and differs from the element's: move_element changes the parent"},
        {6, R"({"duration_ms":1,"volume":1})", "duration_ms" + differs},
        {5, R"({"resource_name":"other"})", "resource_name" + differs},
        {5, R"({"resource_svg":true})", "resource_svg" + differs},
        {12, R"({"resource_url":"resource://ad/other.html"})", "resource_url" + differs},
        {2, R"({"background_resource_name":"clip"})", "background_resource_name" + differs},
        {4, R"({"auto_morph":true})", "auto_morph" + differs},
        // Absent from the answer is not the same as what it says.
        {1, R"({"duration_ms":250})", "duration_ms" + differs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.changes);
        const json::Value arguments =
            json::Object{{"scene_id", json::Value::integer(1)},
                         {"element_id", json::Value::integer(row.element_id)},
                         {"changes", testing::parse_json(row.changes)}};
        EXPECT_EQ(text_of(run_domain_tool(session, "update_element", arguments)),
                  "error: " + row.message);
        // The list stays empty over all the rows, so a refusal does not leave even an empty step
        // behind.
        EXPECT_TRUE(session.project().undo_list.empty());
        EXPECT_EQ(testing::manifest_text(session), opened);
    }

    // A new element has nothing to compare them with; the display is taken
    // as get_element gives it.
    EXPECT_EQ(
        text_of(run_domain_tool(
            session, "add_element",
            testing::parse_json(R"({"scene_id":1,"type":"text","properties":{"type":"text"}})"))),
        "error: type is read-only: leave it out of properties");
    EXPECT_EQ(testing::manifest_text(session), opened);
    auto added = run_domain_tool(
        session, "add_element",
        testing::parse_json(R"({"scene_id":1,"type":"text","properties":{"display":false}})"));
    ASSERT_TRUE(added) << added.error().message;
    // The id comes from the insertion's own answer, passed on as the same JSON value, so the test
    // does not depend on which number the new element was given.
    auto hidden = run_domain_tool(session, "get_element",
                                  json::Object{{"scene_id", json::Value::integer(1)},
                                               {"element_id", *added->find("element_id")}});
    ASSERT_TRUE(hidden) << hidden.error().message;
    EXPECT_FALSE(hidden->find("display")->is_true());
}

} // namespace
} // namespace kesmo::app
