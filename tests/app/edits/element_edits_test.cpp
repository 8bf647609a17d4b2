// The element operations and the organisation of an open document, on one
// session: what each selects, the undo step it records, and that a refusal
// leaves manifest, history and selection as they were.

#include <gtest/gtest.h>

#include <kesmo/app/edits/arrange_or_move.hpp>
#include <kesmo/app/edits/edit_table.hpp>
#include <kesmo/app/edits/element_edits.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/open_project.hpp>

#include "../support/session_edits.hpp"

namespace kesmo::app {
namespace {

// The literal ids in the tests below belong to this document. It has scenes 1, 2 and 3; elements
// such as 12 and 13 are on the main layer of scene 1, and 40 and 41 are on the across layer.
// Changing the fixture means checking every id, name and message here.
const std::string fixture = std::string(KESMO_FIXTURES) + "/app/documents/Organise.kesmo";

// With `stage` false the session opens for inspection and edits are refused. Each test declares
// its clock before the session, so the clock is destroyed last.
Session open_fixture(Clock& clock, bool stage = true) {
    return testing::open_session(clock, fixture, "4", stage);
}

json::Value parse(std::string_view text) {
    return testing::parse_json(text);
}

// The whole document as text, so two states can be compared byte for byte.
std::string manifest(const Session& session) {
    return testing::manifest_text(session);
}

// What a refusal must leave alone.
struct View {
    // Holds the full text, so an edit that forgets to record its step still shows up as a
    // difference.
    std::string text;
    std::size_t steps;
    // Pairs of element id and layer, where 0 is the main layer and 1 the across layer. Vector
    // equality also compares order, so {12, 13} and {13, 12} are different selections.
    std::vector<ElementPair> selection;
    friend bool operator==(const View&, const View&) = default;
};
// Takes copies, so the view stays as it was while the session is edited further. `current_scene`
// and `scene_selection` are not part of it; tests that depend on the shown scene compare it
// themselves.
View view_of(const Session& session) {
    return {manifest(session), session.project().undo_list.size(), session.selection};
}

// Folds success and failure into one string, so a single comparison covers both and a mismatch
// prints the actual refusal. "ok" stands for success.
std::string message_of(const Result<json::Value>& result) {
    return result ? "ok" : result.error().message;
}
// The same folding for operations that succeed without returning a value.
std::string message_of(const Result<void>& result) {
    return result ? "ok" : result.error().message;
}

// One new step with the label, which one undo takes back byte for byte.
void expect_one_step(Session& session, const View& before, const std::string& label) {
    // Guards the `back()` below, which needs a non-empty list. A failed ASSERT leaves only this
    // helper, so the calling test still runs on after it.
    ASSERT_EQ(session.project().undo_list.size(), before.steps + 1);
    EXPECT_EQ(session.project().undo_list.back().label, label);
    EXPECT_NE(manifest(session), before.text);
    // `false` undoes the step and `true`, below, redoes it. Ending on the redo leaves the edit
    // applied, so a caller can build its next step on the result.
    ASSERT_TRUE(history_step(session, false));
    EXPECT_EQ(manifest(session), before.text);
    ASSERT_TRUE(history_step(session, true));
}

TEST(ElementOperation, AcrossDuplicatesAreSelectedOnlyWhenTheCallerLetsGo) {
    ManualClock clock;
    Session session = open_fixture(clock);
    // A main-layer element that the duplicate does not touch, so both outcomes are visible: kept
    // means still {12, 0}, replaced means the copy on layer 1.
    session.selection = {{12, 0}};
    const View before = view_of(session);
    // The assistant keeps the selection.
    auto kept = element_operation(session, "duplicate_element", 1, {40}, KeepSelection::Yes);
    ASSERT_TRUE(kept) << kept.error().message;
    const auto copy = kept->find("element_id")->as_integer();
    // Must hold before the dereferences below, since the answer may carry no integer id.
    ASSERT_TRUE(copy);
    EXPECT_NE(*copy, 40);
    EXPECT_EQ(session.selection, before.selection);
    expect_one_step(session, before, "Duplicate Element");

    // The menu, in the shown scene, selects the copies on the across layer.
    const View second = view_of(session);
    auto menu = element_operation(session, "duplicate_element", 1, {40}, KeepSelection::No);
    ASSERT_TRUE(menu) << menu.error().message;
    // Exactly one pair is expected: the copy replaces {12, 0} rather than joining it, and the
    // original 40 is not selected either.
    EXPECT_EQ(session.selection,
              (std::vector<ElementPair>{{*menu->find("element_id")->as_integer(), 1}}));
    expect_one_step(session, second, "Duplicate Element");
}

TEST(ElementOperation, ADeleteAnswersTheRowWithChangedAndKeepsTheRest) {
    ManualClock clock;
    Session session = open_fixture(clock);
    // Both across elements are selected but only 41 is deleted. Even with `KeepSelection::Yes` the
    // deleted pair has to go, or the selection would name an element that no longer exists; {40,
    // 1} stays.
    session.selection = {{40, 1}, {41, 1}};
    const View before = view_of(session);
    auto deleted = element_operation(session, "delete_element", 1, {41}, KeepSelection::Yes);
    ASSERT_TRUE(deleted) << deleted.error().message;
    EXPECT_EQ(deleted->find("element_id")->as_integer(), 41);
    EXPECT_TRUE(deleted->find("changed")->is_true());
    EXPECT_EQ(session.selection, (std::vector<ElementPair>{{40, 1}}));
    expect_one_step(session, before, "Delete Element");
}

TEST(ElementOperation, RefusalsChangeNothing) {
    ManualClock clock;
    // Opened without staging, so the refusal comes although element 40 is a valid target.
    Session inspection = open_fixture(clock, false);
    EXPECT_EQ(
        message_of(element_operation(inspection, "delete_element", 1, {40}, KeepSelection::Yes)),
        "This project is open for inspection");
    Session session = open_fixture(clock);
    const View before = view_of(session);
    // A main-layer id is no across element; a name outside the two is the
    // operation's to refuse.
    EXPECT_NE(message_of(element_operation(session, "delete_element", 1, {12}, KeepSelection::Yes)),
              "ok");
    // Element 40 exists on the across layer, so it is the operation name alone that is refused
    // here.
    EXPECT_EQ(message_of(element_operation(session, "rename_element", 1, {40}, KeepSelection::Yes)),
              "Unknown across-layer operation");
    // One comparison covers both refusals above, as neither may leave a trace in the session.
    EXPECT_EQ(view_of(session), before);
}

TEST(RenameElement, OnlyTheSelectionThePageSawMayBeRenamed) {
    ManualClock clock;
    Session session = open_fixture(clock);
    // The selection each row's `expected` is measured against, order included.
    session.selection = {{12, 0}, {13, 0}};
    const View before = view_of(session);
    // `expected` is the selection the page believed it was editing; `target` is the element to
    // rename, as id and layer.
    struct Row {
        const char* name;
        std::int64_t scene;
        std::vector<ElementPair> expected;
        ElementPair target;
        std::string message;
    };
    // The first three rows differ from the session in order, scene or content. The fourth matches
    // the selection but targets 14, which is not in it. Only the last passes those checks and
    // reaches the name: element 13 is already called "Other".
    const Row rows[] = {
        {"another order", 1, {{13, 0}, {12, 0}}, {12, 0}, "The selection changed before the edit"},
        {"another scene", 2, {{12, 0}, {13, 0}}, {12, 0}, "The selection changed before the edit"},
        {"no selection", 1, {}, {12, 0}, "The selection changed before the edit"},
        {"target outside", 1, {{12, 0}, {13, 0}}, {14, 0}, "The selection changed before the edit"},
        {"taken name",
         1,
         {{12, 0}, {13, 0}},
         {12, 0},
         "The element name already exists.\nPlease enter another name."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row asks for the taken name "Other", so the rows that answer with the selection
        // message also show that the selection is checked before the name.
        EXPECT_EQ(message_of(rename_element(session, row.scene, row.expected, row.target.first,
                                            row.target.second, "Other")),
                  row.message);
        EXPECT_EQ(view_of(session), before);
    }
    // The session is given the same odd pair as the request, so the selection check passes and the
    // unknown layer 2 is what gets refused.
    session.selection = {{12, 2}};
    EXPECT_EQ(message_of(rename_element(session, 1, {{12, 2}}, 12, 2, "Boxed")),
              "Unknown element layer");
    // Restores what `before` holds; otherwise the views and the renames below would start from the
    // layer 2 pair.
    session.selection = before.selection;

    ASSERT_EQ(message_of(rename_element(session, 1, before.selection, 12, 0, "Boxed")), "ok");
    // Checked ahead of `expect_one_step`, so it sees the selection as the rename left it, before
    // any undo or redo.
    EXPECT_EQ(session.selection, before.selection);
    expect_one_step(session, before, "Change Element Name");
    // The name it has already: no step.
    const View renamed = view_of(session);
    // Renaming "Boxed" to "Boxed" is answered as success, not as a taken name: an element does not
    // clash with itself.
    ASSERT_EQ(message_of(rename_element(session, 1, before.selection, 12, 0, "Boxed")), "ok");
    EXPECT_EQ(view_of(session), renamed);
}

TEST(RemoveScenePropertyOverride, RefusesAnotherSelectionOrNoOverride) {
    ManualClock clock;
    Session session = open_fixture(clock);
    const View before = view_of(session);
    const json::Value field = "width";
    // The three calls get further one after the other: a list naming another scene, then a string
    // where a list belongs, then the right list [1], which passes both checks and fails only
    // because no override of the field exists.
    EXPECT_EQ(
        message_of(remove_scene_property_override(session, parse(R"({"scene_ids":[2]})"), field)),
        "The selection or playhead has changed");
    EXPECT_EQ(
        message_of(remove_scene_property_override(session, parse(R"({"scene_ids":"1"})"), field)),
        "Expected a list of IDs");
    EXPECT_EQ(
        message_of(remove_scene_property_override(session, parse(R"({"scene_ids":[1]})"), field)),
        "There is no override for the current selection");
    EXPECT_EQ(view_of(session), before);
}

// --- Organisation and arrangement ------------------------------------------

TEST(ArrangeOrMove, OrganisationMovesSelectWhatTheyMade) {
    ManualClock clock;
    Session session = open_fixture(clock);
    session.selection = {{12, 0}, {13, 0}};
    // Not const, because each successful edit stays applied after its check and the next one needs
    // a new baseline.
    View before = view_of(session);

    // A single move keeps the selection.
    auto moved = arrange_or_move_elements(
        session, "move_element",
        parse(R"({"scene_id":1,"element_ids":[21],"parent_id":10,"index":0})"));
    ASSERT_TRUE(moved) << moved.error().message;
    // Element 21 was moved while 12 and 13 were selected, so this shows that the moved element
    // does not take over the selection.
    EXPECT_EQ(session.selection, before.selection);
    expect_one_step(session, before, "Move Element");

    // Grouping selects the new group.
    before = view_of(session);
    auto grouped =
        arrange_or_move_elements(session, "group_editor_selection",
                                 parse(R"({"scene_id":1,"layer":"main","element_ids":[12,20]})"));
    ASSERT_TRUE(grouped) << grouped.error().message;
    ASSERT_EQ(session.selection.size(), 1u);
    // The group gets a new id, and the test expects new ids in this fixture to be 50 or higher. So
    // it cannot be one of the grouped elements 12 and 20.
    EXPECT_GE(session.selection.front().first, 50);
    EXPECT_EQ(session.selection.front().second, 0);
    expect_one_step(session, before, "Group");

    // To the across layer and back, with the layer of the selection.
    before = view_of(session);
    auto across = arrange_or_move_elements(
        session, "move_elements_to_layer",
        parse(R"({"scene_id":1,"element_ids":[13],"layer":"main","to_layer":"across"})"));
    ASSERT_TRUE(across) << across.error().message;
    ASSERT_EQ(session.selection.size(), 1u);
    // The layer in the pair has to follow the element: a selection still saying 0 would point at
    // the main layer it has left.
    EXPECT_EQ(session.selection.front().second, 1);
    expect_one_step(session, before, "Show Across Scenes");
    before = view_of(session);
    // The id is read from the selection instead of repeating 13, so the way back does not depend
    // on the element keeping its id across layers. This also relies on the selection still naming
    // it after the undo and redo above.
    auto back = arrange_or_move_elements(session, "move_elements_to_layer",
                                         parse(R"({"scene_id":1,"element_ids":[)" +
                                               std::to_string(session.selection[0].first) +
                                               R"(],"layer":"across","to_layer":"main"})"));
    ASSERT_TRUE(back) << back.error().message;
    ASSERT_EQ(session.selection.size(), 1u);
    EXPECT_EQ(session.selection.front().second, 0);
    // The same operation as the move before it, but the label follows the direction.
    expect_one_step(session, before, "Show in Current Scene");
}

TEST(ArrangeOrMove, ArrangementsKeepTheSelectionAndNameTheirStep) {
    ManualClock clock;
    Session session = open_fixture(clock);
    // Only 13 is selected while 12 and 13 are aligned: the elements come from the arguments, not
    // from the selection.
    session.selection = {{13, 0}};
    const View before = view_of(session);
    auto aligned = arrange_or_move_elements(
        session, "arrange_elements",
        parse(R"({"scene_id":1,"element_ids":[12,13],"operation":"align_left"})"));
    ASSERT_TRUE(aligned) << aligned.error().message;
    // Compares the complete answer, so key order, names and the order of the elements count as
    // well. Elements are listed as in the arguments, 12 before 13.
    EXPECT_EQ(json::write_compact(*aligned),
              R"({"changed":true,"elements":[)"
              R"({"element_id":12,"layer":"main","name":"Box","scene_id":1},)"
              R"({"element_id":13,"layer":"main","name":"Other","scene_id":1}]})");
    EXPECT_EQ(session.selection, before.selection);
    expect_one_step(session, before, "Set Alignment");

    // Aligned already: no change, no step.
    const View aligned_view = view_of(session);
    auto again = arrange_or_move_elements(
        session, "arrange_elements",
        parse(R"({"scene_id":1,"element_ids":[12,13],"operation":"align_left"})"));
    ASSERT_TRUE(again) << again.error().message;
    // Asks for a real boolean false, so a value of another type cannot pass as "unchanged".
    EXPECT_TRUE(again->find("changed")->is_bool() && !again->find("changed")->as_bool());
    EXPECT_EQ(view_of(session), aligned_view);

    auto sized = arrange_or_move_elements(
        session, "arrange_elements",
        parse(R"({"scene_id":1,"element_ids":[13,12],"operation":"same_width"})"));
    ASSERT_TRUE(sized) << sized.error().message;
    // Measured from `aligned_view`, so exactly one step may have been added since then; the
    // repeated alignment in between must have recorded none.
    expect_one_step(session, aligned_view, "Set Same Size");
}

TEST(ArrangeOrMove, RefusalsNameTheNextToolAndChangeNothing) {
    ManualClock clock;
    Session session = open_fixture(clock);
    session.selection = {{12, 0}};
    const View before = view_of(session);
    // The arguments stay as JSON text, so a row can leave out a key or give a value of the wrong
    // type.
    struct Row {
        const char* name;
        std::string operation;
        std::string arguments;
        std::string message;
    };
    // The messages are compared in full because they tell the caller which tool to call next and
    // with which ids. Some rows show the finer rules: the ids "12" and -1 are both unusable,
    // leaving nothing selected; 40 is looked up on the main layer when no layer is given; and with
    // [12, 14] or [10, 12] the message names only the element at fault.
    const Row rows[] = {
        {"no scene", "arrange_elements", R"({"element_ids":[12]})", "Missing scene ID"},
        {"no arrangement", "arrange_elements", R"({"scene_id":1,"element_ids":[12]})",
         "Missing arrangement"},
        {"unknown scene", "arrange_elements",
         R"({"scene_id":9,"element_ids":[12],"operation":"align_left"})",
         "Scene 9 not found: it is not a main scene of the open project. Call list_scenes for "
         "scene IDs."},
        {"scene not shown", "arrange_elements",
         R"({"scene_id":2,"element_ids":[12],"operation":"align_left"})",
         "Cannot apply align_left: scene 2 is not the scene the editor shows (scene 1). Call "
         "show_in_editor with scene_id 2, then call again."},
        {"no usable id", "arrange_elements",
         R"({"scene_id":1,"element_ids":["12",-1],"operation":"align_left"})",
         "Select elements to organize"},
        {"missing element", "arrange_elements",
         R"({"scene_id":1,"element_ids":[12,99],"operation":"align_left"})",
         "Element 99 not found: the main layer of scene 1 has no element with that ID. Call "
         "list_elements for element IDs."},
        {"across id as main", "arrange_elements",
         R"({"scene_id":1,"element_ids":[40],"operation":"align_left"})",
         "Element 40 not found: the main layer of scene 1 has no element with that ID. Call "
         "list_elements for element IDs."},
        {"locked", "arrange_elements",
         R"({"scene_id":1,"element_ids":[12,14],"operation":"align_top"})",
         "Cannot apply align_top: element 14 is locked. Call update_element with changes "
         "{\"locked\": false} on it first."},
        {"inside a locked group", "arrange_elements",
         R"({"scene_id":1,"element_ids":[31],"operation":"align_top"})",
         "Cannot apply align_top: element 31 is locked. Call update_element with changes "
         "{\"locked\": false} on it first."},
        {"different parents", "arrange_elements",
         R"({"scene_id":1,"element_ids":[11,21],"operation":"distribute_horizontal_center"})",
         "Cannot apply distribute_horizontal_center: elements 11 and 21 have different parents. "
         "Give elements of one group, or of the scene root; call list_elements for parents."},
        {"not a group", "arrange_elements",
         R"({"scene_id":1,"element_ids":[10,12],"operation":"layout_group"})",
         "Cannot apply layout_group: element 12 is not a group. Give group elements only."},
        {"not media", "arrange_elements",
         R"({"scene_id":1,"element_ids":[12],"operation":"original_size"})",
         "Cannot apply original_size: element 12 is not an image or video. Give image and video "
         "elements only."},
        {"unknown organisation", "arrange", R"({"scene_id":1,"element_ids":[12]})",
         "Unknown element operation"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            message_of(arrange_or_move_elements(session, row.operation, parse(row.arguments))),
            row.message);
        // All rows share one session, so this also ensures that no row starts from a state changed
        // by an earlier one.
        EXPECT_EQ(view_of(session), before);
    }
    // Repeats a complete request in an inspection session, so only the way the project was opened
    // can cause the refusal.
    Session inspection = open_fixture(clock, false);
    EXPECT_EQ(message_of(arrange_or_move_elements(
                  inspection, "arrange_elements",
                  parse(R"({"scene_id":1,"element_ids":[12],"operation":"align_left"})"))),
              "This project is open for inspection");
}

TEST(DragElements, DraggedElementsComeFromOneLayer) {
    ManualClock clock;
    Session session = open_fixture(clock);
    session.selection = {{12, 0}};
    const View before = view_of(session);
    // Three ways not to be on one layer share one message: a main and an across element together,
    // no element at all, and the unknown layer 2.
    for (const char* dragged : {R"([[12,0],[40,1]])", R"([])", R"([[12,2]])"}) {
        SCOPED_TRACE(dragged);
        EXPECT_EQ(message_of(drag_elements(session, 1,
                                           parse(std::string(R"({"dragged":)") + dragged +
                                                 R"(,"target_id":10,"position":"inside"})"))),
                  "Choose elements on one layer");
        EXPECT_EQ(view_of(session), before);
    }
    ASSERT_EQ(message_of(drag_elements(
                  session, 1, parse(R"({"dragged":[[12,0]],"target_id":13,"position":"above"})"))),
              "ok");
    // A drag records the same label as the "move_element" operation.
    expect_one_step(session, before, "Move Element");
}

// --- Through the page's edit command -----------------------------------------

EditRequest edit_request(std::string action, std::vector<ElementPair> elements,
                         std::optional<std::int64_t> scene = 1) {
    // Fields that are not set here keep their defaults; callers add `organize`, `changes` or
    // `name` when the action needs them.
    EditRequest request;
    request.action = std::move(action);
    // This always sets the field, even from an empty list. An empty selection and a missing one
    // are different requests, and a missing one needs a `reset()` afterwards.
    request.elements = std::move(elements);
    request.scene = scene;
    return request;
}

// Goes through the dispatcher instead of calling an operation directly, so the lookup of the row
// and its own checks are tested too.
std::string run(Session& session, EditRequest request) {
    auto result = dispatch_edit(session, request, std::nullopt);
    return result ? "ok" : result.error().message;
}

TEST(EditRows, RefusalsOfTheOrganisationAndMenuRows) {
    ManualClock clock;
    Session session = open_fixture(clock);
    session.selection = {{12, 0}, {40, 1}};
    const View before = view_of(session);
    // Without options `request.organize` stays unset, which is a different case from the empty
    // object "{}" and has its own message.
    auto organize = [&](std::vector<ElementPair> elements, std::optional<std::string> options) {
        EditRequest request = edit_request("organize", std::move(elements));
        if (options)
            request.organize = parse(*options);
        return request;
    };
    // Sets a name on every request, so none of these rows can be refused for lacking one.
    auto menu = [&](std::string action, std::vector<ElementPair> elements) {
        EditRequest request = edit_request(std::move(action), std::move(elements));
        request.name = "Named";
        return request;
    };
    struct Row {
        const char* name;
        EditRequest request;
        std::string message;
    };
    // One main and one across element. The rows need this mix to be refused for it, and the others
    // show which complaint comes first: "edit_display_order" reports the missing order, not the
    // mixed layers.
    const std::vector<ElementPair> shown = before.selection;
    Row rows[] = {
        {"organize, another order", organize({{40, 1}, {12, 0}}, R"({"operation_name":"x"})"),
         "The selection changed"},
        {"organize, no options", organize(shown, std::nullopt), "Missing organization options"},
        {"organize, options no object", organize(shown, "[1]"), "Invalid organization options"},
        {"organize, no action", organize(shown, "{}"), "Missing organization action"},
        {"organize, both layers", organize(shown, R"({"operation_name":"group_elements"})"),
         "Choose elements on one layer"},
        {"organize, no order", organize(shown, R"({"operation_name":"edit_display_order"})"),
         "Missing display order"},
        {"menu, another order", menu("duplicate-elements", {{40, 1}, {12, 0}}),
         "The selection changed before the edit"},
        {"menu, no selection", edit_request("delete-elements", {}), "Missing selection"},
        {"menu, mixed duplicate", menu("duplicate-elements", shown),
         "Select editable elements on the main scene layer"},
        {"menu, unknown", menu("sing", shown), "Unknown editor action"},
        {"scene clipboard, no operation", menu("scene-clipboard", shown),
         "Missing scene operation"},
        {"paste, empty clipboard", menu("paste-animation", shown), "No elements on the clipboard"},
    };
    // Row 7, counted from 0, is "menu, no selection". Inserting or removing a row above it means
    // changing this index.
    rows[7].request.elements.reset();
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(session, row.request), row.message);
        EXPECT_EQ(view_of(session), before);
    }

    // Two elements on one layer, so the refusals below are about how many elements there are and
    // no longer about mixed layers.
    session.selection = {{12, 0}, {13, 0}};
    const View mains = view_of(session);
    EXPECT_EQ(run(session, organize(mains.selection, R"({"operation_name":"move_element"})")),
              "Choose one element to move");
    EXPECT_EQ(run(session, menu("rename-element", mains.selection)), "Unknown editor action");
    session.selection = {{40, 1}, {41, 1}};
    // Two across elements get a different answer from the two main ones above, so the layer of the
    // selection decides which check is reached.
    EXPECT_EQ(run(session, menu("rename-element", session.selection)),
              "Select one element to rename");
    // The request below carries an empty list too. The two must agree, or the call would stop at
    // "The selection changed" before it looks at the elements.
    session.selection.clear();
    EXPECT_EQ(run(session, organize({}, R"({"operation_name":"ungroup_elements"})")),
              "Select elements to organize");
    // The test itself changed the selection, so it is put back before the views are compared; what
    // the comparison then tests is the document and its history.
    session.selection = mains.selection;
    EXPECT_EQ(view_of(session), mains);
}

TEST(EditRows, EveryRowHasItsBody) {
    ASSERT_FALSE(edit_rows().empty());
    for (const EditRow& row : edit_rows())
        EXPECT_NE(row.run, nullptr) << row.action;
    // Looking up an unknown action still yields a row with a body to run, so the caller has no
    // null function to guard against here.
    EXPECT_NE(edit_row("no such action").run, nullptr);
}

TEST(EditRows, EachRowRecordsOneStepUnderItsName) {
    ManualClock clock;
    Session session = open_fixture(clock);
    // `changes` and `name_text` are separate because a rename takes its target from the first and
    // its new text from the second.
    struct Row {
        const char* name;
        std::vector<ElementPair> selection;
        std::string action;
        std::optional<std::string> organize;
        std::optional<std::string> changes;
        std::optional<std::string> name_text;
        std::string label;
    };
    // The rows run on one session and their edits add up, so order matters: "delete" removes 13
    // and 40, and the rows after it use neither. The labels depend on the layer as well. Renaming
    // 13 records "Change Element Name" but renaming 41 "Update Element", and duplicating records
    // "Duplicate Elements" for 13 but "Duplicate Element" for 41.
    const Row rows[] = {
        {"same size",
         {{12, 0}, {13, 0}},
         "organize",
         R"({"operation_name":"arrange_elements","operation":"same_width"})",
         {},
         {},
         "Set Same Size"},
        {"alignment",
         {{12, 0}, {13, 0}},
         "organize",
         R"({"operation_name":"arrange_elements","operation":"align_top"})",
         {},
         {},
         "Set Alignment"},
        {"display order",
         {{12, 0}},
         "organize",
         R"({"operation_name":"edit_display_order","order":"front"})",
         {},
         {},
         "Change Display Order"},
        {"duplicate main", {{13, 0}}, "duplicate-elements", {}, {}, {}, "Duplicate Elements"},
        {"group",
         {{12, 0}, {13, 0}},
         "organize",
         R"({"operation_name":"group_elements"})",
         {},
         {},
         "Group"},
        {"rename from the tree",
         {{12, 0}},
         "rename-element",
         {},
         R"({"target":[12,0]})",
         "Boxed",
         "Change Element Name"},
        {"rename the scene row",
         {{12, 0}},
         "rename-element",
         {},
         R"({"root_layer":0})",
         "Opening",
         "Change Scene Name"},
        {"rename from the menu",
         {{13, 0}},
         "rename-element",
         {},
         {},
         "Another",
         "Change Element Name"},
        {"rename across from the menu",
         {{41, 1}},
         "rename-element",
         {},
         {},
         "Flag",
         "Update Element"},
        {"delete", {{13, 0}, {40, 1}}, "delete-elements", {}, {}, {}, "Delete Elements"},
        {"duplicate across", {{41, 1}}, "duplicate-elements", {}, {}, {}, "Duplicate Element"},
        {"rectangle", {}, "rectangle", {}, {}, {}, "Insert Rectangle"},
        {"text", {}, "text", {}, {}, "Hello", "Insert Text"},
        {"duplicate scene", {}, "duplicate-scene", {}, {}, {}, "Duplicate Scene"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Resets what an earlier row may have moved, so each row starts with scene 1 shown and
        // selected, which is the scene `edit_request` names by default.
        session.current_scene = 1;
        session.scene_selection = {1};
        // Has to equal the elements of the request, since an edit whose selection differs from the
        // session's is refused.
        session.selection = row.selection;
        const View before = view_of(session);
        EditRequest request = edit_request(row.action, row.selection);
        if (row.organize)
            request.organize = parse(*row.organize);
        if (row.changes)
            request.changes = parse(*row.changes);
        request.name = row.name_text;
        ASSERT_EQ(run(session, request), "ok");
        expect_one_step(session, before, row.label);
        if (row.action == "duplicate-elements") {
            // The menu selects the copy, on the layer of the original.
            ASSERT_EQ(session.selection.size(), 1u);
            // Together with the equal layer on the next line, this means the ids differ: the copy
            // is selected and not its original.
            EXPECT_NE(session.selection.front(), row.selection.front());
            EXPECT_EQ(session.selection.front().second, row.selection.front().second);
        }
        // `row.name` is a C string; the `std::string` makes this compare the text and not two
        // pointers. The other "organize" rows create no element, so only the group has a new id to
        // check.
        if (row.action == "organize" && row.name == std::string("group")) {
            ASSERT_EQ(session.selection.size(), 1u);
            EXPECT_GE(session.selection.front().first, 50);
        }
    }
}

TEST(EditRows, ANewSceneFollowsTheLastSelectedScene) {
    ManualClock clock;
    Session session = open_fixture(clock);
    // Scene 1 is the one the request names, while 3 is the last one selected. Inserting after 1
    // would put the new scene second; the expected place is fourth.
    session.scene_selection = {1, 3};
    const View before = view_of(session);
    ASSERT_EQ(run(session, edit_request("new-scene", {})), "ok");
    // A reference, not a copy, so the same name shows five scenes after the second insertion
    // below.
    const auto& scenes = session.project().scenes;
    ASSERT_EQ(scenes.size(), 4u);
    EXPECT_EQ(scenes[0].id, 1);
    EXPECT_EQ(scenes[1].id, 2);
    EXPECT_EQ(scenes[2].id, 3);
    EXPECT_EQ(session.current_scene, scenes[3].id);
    expect_one_step(session, before, "Insert Scene");
    // Without a shown scene the scene clipboard's blank scene comes last.
    session.current_scene.reset();
    // The request names no scene either, in agreement with the session, which no longer shows one.
    ASSERT_EQ(run(session, edit_request("new-scene", {}, std::nullopt)), "ok");
    ASSERT_EQ(scenes.size(), 5u);
    EXPECT_EQ(session.current_scene, scenes[4].id);
    EXPECT_EQ(session.project().undo_list.back().label, "Insert Scene");
}

TEST(EditRows, DeletingTheShownSceneShowsTheNextOneUntilNoneIsLeft) {
    ManualClock clock;
    Session session = open_fixture(clock);
    // Starts in the middle of scenes 1, 2 and 3, so there is a neighbour on both sides and the
    // choice of the next one is visible.
    session.current_scene = 2;
    session.selection = {};
    const View before = view_of(session);
    // A page that saw another scene changes nothing.
    EXPECT_EQ(run(session, edit_request("delete-scene", {}, 1)), "The displayed scene changed");
    EXPECT_EQ(view_of(session), before);

    ASSERT_EQ(run(session, edit_request("delete-scene", {}, 2)), "ok");
    // With 1 and 3 left, the scene after the deleted one is shown, not the one before it.
    EXPECT_EQ(session.current_scene, 3);
    ASSERT_EQ(session.project().scenes.size(), 2u);
    expect_one_step(session, before, "Delete Scene");
    // The undo and redo in between must end with scene 3 shown again, as the next request names it
    // and would otherwise be refused.
    ASSERT_EQ(session.current_scene, 3);
    ASSERT_EQ(run(session, edit_request("delete-scene", {}, 3)), "ok");
    // Scene 3 was the last in order, so there is no next one and the remaining scene 1 is shown.
    EXPECT_EQ(session.current_scene, 1);
    ASSERT_EQ(run(session, edit_request("delete-scene", {}, 1)), "ok");
    // With no scene left the value is empty; it does not keep the id of a deleted scene.
    EXPECT_EQ(session.current_scene, std::nullopt);
    EXPECT_TRUE(session.project().scenes.empty());
    // Three deletions, three steps: neither the refused request nor the undo and redo added any.
    EXPECT_EQ(session.project().undo_list.size(), before.steps + 3);
    EXPECT_EQ(session.project().undo_list.back().label, "Delete Scene");
}

} // namespace
} // namespace kesmo::app
