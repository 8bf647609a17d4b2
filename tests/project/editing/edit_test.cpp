/*
 * Checks how a manifest edit turns one Project into the next. apply_manifest_edit hands the
 * document tree to a callback, writes what changed into the text as splices and returns a new
 * Project, leaving the one passed in as it was. Further tests cover the id counters raised along
 * the way, the tree kept in edit_base for a following edit, commit_project, which exchanges an
 * edited project with a session, and two small lookups on JSON values. Many tests compare exact
 * text from the fixture basic.kesmo, so its numbers and spacing are part of what they expect.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/diff.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>

#include "../project_test_support.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;
using testing::read_fixture;
using testing::set_at;

// An edit that sets the value at a JSON pointer of the document.
// Where two texts differ: the bytes of each between their common prefix and
// suffix.
std::pair<std::string, std::string> difference(const std::string& a, const std::string& b) {
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    // The suffix may only use bytes the prefix has not taken. For "aa" and "aaa" the prefix takes
    // two bytes, none of the first text is left, and the result is an empty string and "a" instead
    // of overlapping ranges.
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    return {a.substr(prefix, a.size() - prefix - suffix),
            b.substr(prefix, b.size() - prefix - suffix)};
}

TEST(ApplyManifestEdit, AnEditThatChangesNothingLeavesTheTextAlone) {
    std::string text = read_fixture("basic.kesmo");
    KESMO_PARSE_OK(project, text);
    // A raised floor is not a change by itself: it reaches the text only together with a real
    // edit, so this one must leave 1003 in place.
    project.counter_floors[{CounterKind::Scene, 1}] = 1012; // above the stored 1003
    // The value the callback returns comes back in outcome->result even though no new project is
    // made.
    auto outcome = apply_manifest_edit(project, [](json::Value&) -> Result<int> { return 42; });
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_FALSE(outcome->is_changed());
    EXPECT_EQ(outcome->result, 42);
    EXPECT_EQ(manifest_text(project), text);
}

TEST(ApplyManifestEdit, RewritesOnlyTheChangedValue) {
    std::string text = read_fixture("basic.kesmo");
    KESMO_PARSE_OK(project, text);
    auto outcome =
        apply_manifest_edit(project, set_at("/scenes/0/children/0/respProps/0/values/path/w",
                                            json::Value::integer(150)));
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->is_changed());
    const Project& changed = *outcome->changed;
    // The width goes from 100 to 150. The prefix ends after the 1 and the suffix begins at the
    // last 0, which leaves one differing digit on each side.
    EXPECT_EQ(difference(text, changed.text.str()),
              (std::pair<std::string, std::string>{"0", "5"}));
    EXPECT_NE(changed.text.find(R"("w": 150, "h": 50)"), std::string::npos);
    EXPECT_EQ(project.text, text); // the project passed in stays as it was
}

TEST(ApplyManifestEdit, RewritesTheSmallestObjectThatGainsAMember) {
    std::string text = read_fixture("basic.kesmo");
    KESMO_PARSE_OK(project, text);
    auto outcome = apply_manifest_edit(project, [](json::Value& document) -> Result<void> {
        document.at_pointer("/scenes/1")->as_object().set("isSelected", true);
        return {};
    });
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->is_changed());
    std::string expected = text;
    std::string old_scene = R"({"id": 2, "name": "Outro", "children": []})";
    // Gaining a member rewrites the whole scene, without blanks and with its members in name
    // order. The fixture must hold old_scene exactly, because replace throws when find returns
    // npos.
    expected.replace(expected.find(old_scene), old_scene.size(),
                     R"({"children":[],"id":2,"isSelected":true,"name":"Outro"})");
    EXPECT_EQ(outcome->changed->text, expected);
}

TEST(ApplyManifestEdit, WritesRaisedCountersWithAChange) {
    KESMO_PARSE_OK(project, read_fixture("basic.kesmo"));
    project.counter_floors[{CounterKind::Scene, 1}] = 1012;
    project.counter_floors[{CounterKind::Breakpoints, 0}] = 2; // below the stored 3
    auto outcome = apply_manifest_edit(project, set_at("/width", json::Value::integer(801)));
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->is_changed());
    std::string_view text = outcome->changed->text;
    // Counters only move up: the floor 1012 replaces the stored 1003, while the floor 2 for
    // Breakpoints loses to the stored 3.
    EXPECT_NE(text.find(R"("nextChildId": 1012,)"), std::string::npos);
    EXPECT_NE(text.find(R"("nextId": 3,)"), std::string::npos);
    // The floor also goes along to the new project, so that later edits still respect it.
    EXPECT_EQ(outcome->changed->counter_floors.at({CounterKind::Scene, 1}), 1012);
}

TEST(ApplyManifestEdit, GivesAMissingCounterOnlyAFloorAboveItsMinimum) {
    KESMO_PARSE_OK(project, read_fixture("basic.kesmo"));
    // Scene 2 stores no nextChildId. A floor of 1000 says no more than the minimum a missing
    // counter stands for, so no member is added and the scene keeps its spacing.
    project.counter_floors[{CounterKind::Scene, 2}] = 1000;
    auto at_minimum = apply_manifest_edit(project, set_at("/width", json::Value::integer(801)));
    ASSERT_TRUE(at_minimum && at_minimum->is_changed());
    EXPECT_EQ(at_minimum->changed->text.find(R"("id": 2, "nextChildId")"), std::string::npos);
    EXPECT_NE(at_minimum->changed->text.find(R"({"id": 2, "name": "Outro", "children": []})"),
              std::string::npos);

    // One above the minimum has to be stored, or the raise would be lost. The added member makes
    // the scene be written anew in compact form, unlike in the first half of the test.
    project.counter_floors[{CounterKind::Scene, 2}] = 1001;
    auto above = apply_manifest_edit(project, set_at("/width", json::Value::integer(801)));
    ASSERT_TRUE(above && above->is_changed());
    EXPECT_NE(
        above->changed->text.find(R"({"children":[],"id":2,"name":"Outro","nextChildId":1001})"),
        std::string::npos);
}

TEST(ApplyManifestEdit, RaisesOnlyTheScopedScene) {
    KESMO_PARSE_OK(project, read_fixture("basic.kesmo"));
    project.counter_floors[{CounterKind::Scene, 1}] = 1012;
    project.counter_floors[{CounterKind::AcrossScene, 0}] = 1500;
    // The scope limits raising to scene 1. Its counter becomes 1012, but the AcrossScene floor of
    // 1500 is outside the scope, so a nextChildId of 1000 remains in the text.
    auto outcome = apply_manifest_edit(project, set_at("/width", json::Value::integer(801)),
                                       CounterScope::scene(1));
    ASSERT_TRUE(outcome && outcome->is_changed());
    EXPECT_NE(outcome->changed->text.find(R"("nextChildId": 1012,)"), std::string::npos);
    EXPECT_NE(outcome->changed->text.find(R"("nextChildId": 1000,)"), std::string::npos);

    // A tree without `scenes` in a scene scope is the scene itself.
    auto scene = json::parse(R"({"id":1,"nextChildId":1001})");
    // The return value tells that something was raised, here from 1001 to the floor of 1012 set
    // above.
    EXPECT_TRUE(raise_id_counters(project, *scene, CounterScope::scene(1)));
    EXPECT_EQ(scene->find("nextChildId")->number_text(), "1012");
}

TEST(ApplyManifestEdit, FailsWithoutChangingAnything) {
    std::string text = read_fixture("basic.kesmo");
    KESMO_PARSE_OK(project, text);
    auto refused = apply_manifest_edit(project, [](json::Value& document) -> Result<void> {
        // The width is changed before the callback fails, to show that a half-made change is
        // dropped with the error instead of reaching the project.
        document.as_object().set("width", nullptr);
        return fail("Not today");
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Not today");

    // A document the project cannot index is refused as a whole.
    auto duplicate = apply_manifest_edit(project, set_at("/scenes/1/id", json::Value::integer(1)));
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().message, "Duplicate scene ID");
    EXPECT_EQ(manifest_text(project), text);

    // The member must be named "document" exactly; "documents" does not count, and a callback that
    // does nothing still gets the error.
    Project without_document;
    without_document.text = R"({"documents": {}})";
    auto missing =
        apply_manifest_edit(without_document, [](json::Value&) -> Result<void> { return {}; });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Missing document");
}

TEST(ApplyManifestEdit, CarriesTheStateBesideTheText) {
    KESMO_PARSE_OK(project, read_fixture("basic.kesmo"));
    // The edit touches only the width, so these values can be in the new project only if they were
    // carried over from the old one.
    project.timeline_easings[{1, 1}] = 7;
    project.file_set["a.kesmosym"] = FileSetEntry{"new", "old", true};
    project.document_role = DocumentRole::Symbol;
    project.pending_html_export_config = "{}";
    project.next_scene_id = 40;
    project.counter_floors[{CounterKind::Scene, 9}] = 1200;
    auto outcome = apply_manifest_edit(project, set_at("/width", json::Value::integer(801)));
    ASSERT_TRUE(outcome && outcome->is_changed());
    const Project& changed = *outcome->changed;
    EXPECT_EQ(changed.timeline_easings, project.timeline_easings);
    EXPECT_EQ(changed.file_set.at("a.kesmosym").contents, "new");
    EXPECT_EQ(changed.document_role, DocumentRole::Symbol);
    EXPECT_EQ(changed.pending_html_export_config, "{}");
    EXPECT_EQ(changed.next_scene_id, 40);
    EXPECT_EQ(changed.counter_floors.at({CounterKind::Scene, 9}), 1200);
    EXPECT_TRUE(changed.undo_list.empty());
}

// The driver keeps the spans of the document's outer containers while it
// reads them; its splices must be those the diff finds from the text alone.
TEST(ApplyManifestEdit, SplicesAsTheDiffOfTheTextAlone) {
    // Names repeat on two levels, width in the document and tag in the first scene. An object that
    // repeats a name is rewritten whole when something in it changes, so the rows on this text
    // test that choice at both levels.
    const std::string repeated = R"({"document": {"docVersion": 4, "width": 1, "width": 2,
  "scenes": [{"id": 1, "name": "A", "tag": 1, "tag": 2, "children": [{"id": 5, "name": "E"}]},
             {"id": 2, "name": "C", "children": []}]}})";
    // No name repeats here, but the blanks are uneven and the scenes come before docVersion, so
    // the spans have to come from reading the text and not from an expected layout.
    const std::string plain = R"({"document": { "scenes" : [ {"id": 1, "name": "A",
  "children": [ {"id": 5, "name": "E", "v": [1, 2, 3]} ]}, {"id": 2, "name": "C", "children": []} ],
  "docVersion": 4, "extra": {"k": [true]}}})";
    struct Row {
        const char* name;
        // Refers to one of the two strings above, which therefore have to outlive the rows.
        const std::string& text;
        std::string pointer;
        json::Value value;
    };
    const std::vector<Row> rows{
        {"member of the document", plain, "/extra/k/0", false},
        {"a scene's member", plain, "/scenes/1/name", "D"},
        {"deep in an element", plain, "/scenes/0/children/0/v/1", json::Value::integer(7)},
        {"a whole scene", plain, "/scenes/1",
         json::Object{{"id", json::Value::integer(2)}, {"name", "Z"}}},
        {"the scene list", plain, "/scenes", json::Array{}},
        {"a document that repeats a name", repeated, "/docVersion", json::Value::integer(5)},
        {"a scene that repeats a name", repeated, "/scenes/0/id", json::Value::integer(3)},
        {"beside a scene that repeats a name", repeated, "/scenes/1/name", "D"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KESMO_PARSE_OK(project, row.text);
        auto outcome = apply_manifest_edit(project, set_at(row.pointer, row.value));
        ASSERT_TRUE(outcome && outcome->is_changed());

        // The rest of the loop does the same edit by hand: find the document's span, parse it,
        // change a copy of the tree with the same setter and diff the two trees.
        auto top = json::read_raw_object(row.text);
        ASSERT_TRUE(top);
        json::Span span = *top->find("document");
        auto old_tree = json::parse(span.of(row.text));
        ASSERT_TRUE(old_tree);
        json::Value new_tree = *old_tree;
        ASSERT_TRUE(set_at(row.pointer, row.value)(new_tree));
        std::vector<TextSplice> splices;
        // The span counts from the start of the whole text, not of the document, so the splices
        // can be applied to row.text directly.
        ASSERT_TRUE(diff_json_values(span, *old_tree, new_tree, row.text, splices));
        EXPECT_EQ(outcome->changed->text, apply_text_splices(row.text, splices));
    }
}

// A chain of edits, each starting from the tree the one before it left, gives
// the texts that edits of freshly read projects give: the spans that tree
// keeps have moved with every splice before them.
TEST(ApplyManifestEdit, EditsStartingFromTheLastEditsTreeWriteWhatAFreshReadWrites) {
    // Every outer container has something before and after it, so that a change in one place moves
    // spans that a later step depends on.
    const std::string text = R"({
  "document": {
    "docVersion": 4,
    "extra": {"k": [true, 1]},
    "scenes": [
      {"id": 1, "name": "A", "nextChildId": 1003,
       "children": [{"id": 1001, "name": "E", "v": [1, 2, 3]}, {"id": 1002, "name": "F"}]},
      {"id": 2, "name": "B", "children": []},
      {"id": 3, "name": "C", "children": [{"id": 1001, "name": "G", "w": {"x": 1}}]}
    ],
    "width": 800
  }
})";
    struct Step {
        const char* name;
        std::string pointer;
        json::Value value;
        // Whether edit_base is expected to be set after the step. It is false for the two steps
        // that add to an outer container, a member of the document and a fourth scene; the step
        // after each of them starts from the text.
        bool keeps_a_tree; // for the next edit
    };
    // The order matters, as each step works on what the earlier ones left. The first makes a name
    // 17 bytes longer, so the second, two scenes on, lands in the right place only if the kept
    // spans moved by 17 as well.
    const std::vector<Step> steps{
        {"a longer value in the first scene", "/scenes/0/children/0/name", "A much longer name",
         true},
        {"a scene after it", "/scenes/2/children/0/w/x", json::Value::integer(12345), true},
        {"an element added", "/scenes/1/children",
         json::Array{json::Object{{"id", json::Value::integer(1001)}, {"name", "H"}}}, true},
        {"a member before the scenes", "/extra/k/1", "one", true},
        {"a member after the scenes", "/width", json::Value::integer(1024), true},
        {"a whole scene", "/scenes/1",
         json::Object{{"id", json::Value::integer(2)}, {"name", "B2"}, {"children", json::Array{}}},
         true},
        {"a scene with other members", "/scenes/2",
         json::Object{{"id", json::Value::integer(3)},
                      {"name", "C"},
                      {"tag", json::Value::integer(1)},
                      {"children", json::Array{}}},
         true},
        {"a member added to the document", "/added", json::Value::integer(1), false},
        {"after a read of the text", "/scenes/0/name", "A2", true},
        {"a scene added", "/scenes/3",
         json::Object{{"id", json::Value::integer(4)}, {"name", "D"}, {"children", json::Array{}}},
         false},
        {"last", "/scenes/3/name", "D2", true},
    };
    KESMO_PARSE_OK(chained, text);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Copied now because chained is replaced at the end of the loop, and the fresh project
        // must start from exactly the same text.
        const std::string before = chained.text.str();
        auto set = [&](json::Value& document) -> Result<void> {
            if (json::Value* target = document.at_pointer(step.pointer)) {
                *target = step.value;
                return {};
            }
            // A new last element or member.
            std::size_t slash = step.pointer.rfind('/');
            // For /scenes/3 the parent is /scenes, an array, and the value is pushed; the index is
            // not looked at, so it has to be the next free one. For /added the parent pointer is
            // empty, which means the document itself, and the member is named "added".
            json::Value* parent = document.at_pointer(step.pointer.substr(0, slash));
            if (!parent)
                return fail("no parent");
            if (parent->is_array())
                parent->as_array().push_back(step.value);
            else
                parent->as_object().set(step.pointer.substr(slash + 1), step.value);
            return {};
        };
        // chained may carry a tree from the step before, while fresh has just been read, so the
        // same setter runs once from each starting point.
        auto through_tree = apply_manifest_edit(chained, set);
        KESMO_PARSE_OK(fresh, before);
        auto through_text = apply_manifest_edit(fresh, set);
        ASSERT_TRUE(through_tree && through_tree->is_changed()) << through_tree.error().message;
        ASSERT_TRUE(through_text && through_text->is_changed());
        EXPECT_EQ(through_tree->changed->text, through_text->changed->text.str());
        // Equal splices are a stricter demand than equal text, since different splices could still
        // produce the same result.
        EXPECT_EQ(through_tree->splices, through_text->splices);

        const Project& edited = *through_tree->changed;
        // An assertion, so that a wrong expectation stops the chain here and does not show up as a
        // puzzling difference in a later step.
        ASSERT_EQ(edited.edit_base != nullptr, step.keeps_a_tree);
        if (edited.edit_base) {
            // The kept tree is only of use while it belongs to the project's current text. It and
            // its span are compared with a new read after every step that keeps one, so a span
            // that drifts is caught at the step that caused it.
            EXPECT_TRUE(edited.edit_base->text.shares_with(edited.text));
            auto top = json::read_raw_object(edited.text.view());
            ASSERT_TRUE(top && top->find("document"));
            auto read = json::parse(top->find("document")->of(edited.text.view()));
            ASSERT_TRUE(read);
            EXPECT_EQ(edited.edit_base->tree, *read);
            EXPECT_EQ(*top->find("document"), edited.edit_base->document_span);
            EXPECT_EQ(edited.edit_base->document_span.of(edited.text).front(), '{');
        }
        // Moving the project on takes its edit_base along, which is what lets the next step start
        // from the tree.
        chained = std::move(*through_tree->changed);
    }
}

// A tree left by an edit is of its text only: an index edit made since is
// written, not lost.
TEST(ApplyManifestEdit, AnEditAfterAnIndexEditReadsTheTextAgain) {
    KESMO_PARSE_OK(project, read_fixture("basic.kesmo"));
    auto first = apply_manifest_edit(project, set_at("/width", json::Value::integer(801)));
    ASSERT_TRUE(first && first->is_changed());
    Project edited = std::move(*first->changed);
    ASSERT_TRUE(edited.edit_base);
    // The name changes in the index only; the text and the tree in edit_base still hold the old
    // one until a manifest is written.
    edited.scenes.change()[0].name = "Renamed in place";
    auto second = apply_manifest_edit(edited, set_at("/height", json::Value::integer(601)));
    ASSERT_TRUE(second && second->is_changed());
    const std::string written = second->changed->text.str();
    // All three changes have to be present: the rename in the index, the width from the first edit
    // and the height from the second.
    EXPECT_NE(written.find(R"("Renamed in place")"), std::string::npos);
    EXPECT_NE(written.find("801"), std::string::npos);
    EXPECT_NE(written.find("601"), std::string::npos);
}

TEST(CommitProject, ExchangesTheStateAndKeepsTheSessionsOwn) {
    KESMO_PARSE_OK(session, read_fixture("basic.kesmo"));
    std::string old_text = session.text.str();
    session.timeline_easings[{1, 1}] = 3;
    session.pending_video_config = "{\"a\":1}";
    session.undo_list.emplace_back();
    session.counter_floors[{CounterKind::Scene, 1}] = 1050;
    auto outcome = apply_manifest_edit(session, set_at("/width", json::Value::integer(801)));
    ASSERT_TRUE(outcome && outcome->is_changed());
    Project incoming = std::move(*outcome->changed);
    // The incoming project is made to disagree with the session on the state that the session must
    // keep, so a plain swap of the two would fail the checks below.
    incoming.timeline_easings.clear();
    incoming.pending_video_config.reset();
    incoming.next_scene_id = 1;
    incoming.counter_floors[{CounterKind::Scene, 1}] = 1004;

    commit_project(session, incoming);
    // The text comes from the incoming project, but easings, pending config and undo list stay
    // with the session, and the lower next_scene_id of 1 and floor of 1004 do not replace 3 and
    // 1050.
    EXPECT_NE(session.text.find(R"("width": 801)"), std::string::npos);
    EXPECT_EQ(session.timeline_easings.size(), 1u);
    EXPECT_EQ(session.pending_video_config, "{\"a\":1}");
    EXPECT_EQ(session.undo_list.size(), 1u);
    EXPECT_EQ(session.next_scene_id, 3);
    EXPECT_EQ(session.counter_floors.at({CounterKind::Scene, 1}), 1050);
    EXPECT_EQ(incoming.text, old_text); // ready to be boxed as the step's snapshot
}

TEST(CommitProject, LeavesCopiesOfEitherSideAlone) {
    std::string text = read_fixture("basic.kesmo");
    KESMO_PARSE_OK(session, text);
    // Both sides are cloned before the commit. If a clone shared state that change() wrote to
    // directly, the edits made after the commit would show up in it.
    Project before = clone_project(session);
    auto outcome = apply_manifest_edit(session, set_at("/width", json::Value::integer(801)));
    ASSERT_TRUE(outcome && outcome->is_changed());
    Project incoming = std::move(*outcome->changed);
    Project incoming_copy = clone_project(incoming);
    std::string edited = manifest_text(incoming);

    commit_project(session, incoming);
    // The session's new state changed in place, and the replaced state too.
    session.positions.change()[0].x = 99;
    session.scenes.change()[0].name = "In the session";
    incoming.positions.change()[0].x = 77;

    EXPECT_EQ(manifest_text(before), text);
    EXPECT_EQ(manifest_text(incoming_copy), edited);
    // x still equals the value read from the text, so neither the 99 nor the 77 set above has
    // reached this clone.
    EXPECT_EQ(before.positions[0].x, before.positions[0].parsed_x);
    EXPECT_NE(manifest_text(session).find(R"("In the session")"), std::string::npos);
    // After the exchange, incoming holds the session's former state: it shows its own new position
    // but not the width of 801, which now belongs to the session.
    EXPECT_NE(manifest_text(incoming).find("77"), std::string::npos);
    EXPECT_EQ(manifest_text(incoming).find("801"), std::string::npos);
}

TEST(SelectedSceneEntries, FindsListedScenesInDocumentOrder) {
    // The second id is a string, so the integer 4 asked for below does not match it.
    auto document = json::parse(R"({"scenes":[{"id":3},{"id":"4"},{"id":5}]})");
    ASSERT_TRUE(document);
    // The ids are given as 5, 3 but the entries come back as 3, 5, in the order of the document.
    auto both = selected_scene_entries(*document, std::vector<std::int64_t>{5, 3});
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 2u);
    EXPECT_EQ((*both)[0]->find("id")->number_text(), "3");

    struct Row {
        std::vector<std::int64_t> ids;
        const char* message;
    };
    // An empty list has its own message. Otherwise each id needs an entry of its own: 3 given
    // twice, 4 stored as a string and the unknown 9 all fail, even when another id in the list
    // does match.
    const Row rows[] = {{{}, "Select a scene"},
                        {{3, 3}, "The selected scenes changed"},
                        {{4}, "The selected scenes changed"},
                        {{3, 9}, "The selected scenes changed"}};
    for (const Row& row : rows) {
        auto selected = selected_scene_entries(*document, row.ids);
        ASSERT_FALSE(selected);
        EXPECT_EQ(selected.error().message, row.message);
    }
}

TEST(RequiredIdMember, ReadsIntegerIdsOnly) {
    auto object = json::parse(R"({"scene_id":12,"timeline_id":1.0,"name":"x"})");
    ASSERT_TRUE(object);
    EXPECT_EQ(*required_id_member(*object, "scene_id"), 12);
    // The three names stand for a number not written as an integer, a value of another type and a
    // member that is absent; all give the same kind of message.
    for (const char* name : {"timeline_id", "name", "element_id"}) {
        auto id = required_id_member(*object, name);
        ASSERT_FALSE(id);
        EXPECT_EQ(id.error().message, "Missing " + std::string(name) + " in clipboard data");
    }
}

} // namespace
} // namespace kesmo::project
