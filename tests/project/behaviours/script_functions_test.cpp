/*
 * Runs the operations that list, add, update and remove script functions through one call,
 * script_function_operation, which takes an operation name and JSON arguments and edits the
 * document it is given. Most tests start from the small document held by the fixture, use run for
 * what must succeed and refusal for what must fail, then look at the returned JSON or at the
 * entries by position. The last test goes through apply_manifest_edit on a fixture file and
 * compares manifest texts, to show which part of the text an edit may touch.
 */
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/script_functions.hpp>
#include <kesmo/project/behaviours/script_syntax.hpp>
#include <kesmo/project/editing/edit.hpp>

#include "../project_test_support.hpp"
#include "../test_json.hpp"
#include "manifest_spans.hpp"

namespace kesmo::project {
namespace {

using testing::parse;
using testing::text_of;
namespace msg = script_messages;

// Functions 3 and 7, the counter at 9; function 5 lists before 2 when asked
// for in that order.
constexpr std::string_view functions_document = R"({
  "scenes": [],
  "scripts": {"current_id": 9, "functions": [
    {"id": 3, "type": 0, "uuid": "{00000000-0000-4000-8000-000000000003}", "name": "first",
     "params": ["a", "b"], "content": "\treturn a + b;", "extra": 1},
    {"id": 7, "type": 4, "uuid": "{00000000-0000-4000-8000-000000000007}", "name": "onClick",
     "params": ["doc", "e"], "content": "e.preventDefault();"},
    {"id": 5, "type": 0, "uuid": "{00000000-0000-4000-8000-000000000005}", "name": "broken",
     "params": [], "content": "return (;"},
    {"id": 2, "name": "plain", "params": ["x"], "content": ""}
  ]}
})";

// GoogleTest builds a new Scripts for each TEST_F, so a test may change the document without
// another seeing it. Within one test the changes add up.
struct Scripts : ::testing::Test {
    json::Value document = parse(functions_document);

    // Hands over the fixture's document itself, not a copy, so a change is there for the next run,
    // refusal or function_at.
    Result<json::Value> run(std::string_view operation, std::string_view arguments) {
        return script_function_operation(document, operation, parse(arguments));
    }
    // Runs an operation that must fail and checks that the document stayed.
    std::string refusal(std::string_view operation, std::string_view arguments) {
        // The copy is compared as text after the call, so an operation that changes something
        // first and then fails is caught even when its message is right.
        json::Value before = document;
        auto result = run(operation, arguments);
        EXPECT_FALSE(result) << operation << " " << arguments;
        // An unexpected success has no error to read. The failure is already recorded, so the test
        // goes on with an empty message.
        if (result)
            return {};
        EXPECT_EQ(text_of(document), text_of(before)) << operation << " " << arguments;
        return result.error().message;
    }
    // Takes a position in the list, not an id: 0 is id 3, 2 is id 5, and a function added to the
    // four is at 4. The reference points into the document, so take it again after an operation
    // that may change the list.
    const json::Value& function_at(std::size_t i) {
        return document.at_pointer("/scripts/functions")->as_array()[i];
    }
};

// A version 4 UUID in braces and lower case: the third group starts with 4, the fourth with 8, 9,
// a or b.
const std::regex
    braced_v4(R"(^\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\}$)");

// The counter stands at 9 while the highest id in use is 7, so the new function gets 10, not 8.
// Removing it does not bring the counter back, hence the next one gets 11. The name, in contrast,
// can be used again at once.
TEST_F(Scripts, NewIdsFollowTheCounterAndAreNotReused) {
    auto added = run("add_script", R"({"name": "second"})");
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(text_of(*added), R"({"name":"second","script_id":10})");
    const json::Value& entry = function_at(4);
    // Parameters, body and type were not given; the entry still carries them, as an empty list, an
    // empty string and 0.
    EXPECT_EQ(text_of(*entry.find("params")), "[]");
    EXPECT_EQ(entry.find("content")->as_string(), "");
    EXPECT_EQ(json::integer_at(entry, "type"), 0);
    EXPECT_TRUE(std::regex_match(entry.find("uuid")->as_string(), braced_v4));
    EXPECT_EQ(json::integer_at(*document.find("scripts"), "current_id"), 10);

    ASSERT_TRUE(run("remove_script", R"({"script_id": 10})"));
    auto again = run("add_script", R"({"name": "second"})");
    ASSERT_TRUE(again);
    EXPECT_EQ(json::integer_at(*again, "script_id"), 11);
}

TEST_F(Scripts, IdsPastTheLimitAreRefused) {
    // The largest signed 32-bit integer. The next id would be 2147483648, and the operation must
    // refuse rather than wrap round or fall back to a free lower id.
    document.at_pointer("/scripts")
        ->as_object()
        .set("current_id", json::Value::integer(2147483647));
    EXPECT_EQ(refusal("add_script", R"({"name": "late"})"), msg::no_script_id);
}

TEST(ScriptDocument, AddingCreatesTheScriptsObject) {
    json::Value document = parse(R"({"scenes": []})");
    // Listing a document without scripts gives an empty list and must not create the object as a
    // side effect.
    EXPECT_EQ(text_of(*script_function_operation(document, "list_function_pane", json::Object{})),
              "[]");
    EXPECT_EQ(text_of(document), R"({"scenes":[]})");
    // With no counter to follow, the first id is 1. No params are given: kind 1 brings its own,
    // doc and e.
    auto added =
        script_function_operation(document, "add_typed_script",
                                  parse(R"({"name": "ready", "kind": 1, "body": "doc.play();"})"));
    ASSERT_TRUE(added) << added.error().message;
    const json::Value& entry = document.at_pointer("/scripts/functions")->as_array()[0];
    EXPECT_EQ(text_of(*entry.find("params")), R"(["doc","e"])");
    EXPECT_EQ(json::integer_at(entry, "type"), 1);
    EXPECT_EQ(json::integer_at(entry, "id"), 1);

    // A damaged list is refused, not replaced.
    json::Value damaged = parse(R"({"scripts": {"functions": 3}})");
    auto refused = script_function_operation(damaged, "add_script", parse(R"({"name": "x"})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, msg::invalid_scripts);
}

// Besides words of the language and reserved names, the list holds shapes that are refused: a
// letter outside ASCII, a digit in front, a hyphen and the empty name.
TEST_F(Scripts, NamesThatAreReservedOrNoIdentifiers) {
    for (std::string_view name : {"Kesmo", "docData", "li", "QPX", "VOD", "f", "preloaderDocData",
                                  "previewDocId", "sourceCommandId", "eval", "class", "arguments",
                                  "let", "await", "café", "1abc", "a-b", ""}) {
        std::string arguments = "{\"name\": " + json::quote(name) + "}";
        EXPECT_EQ(refusal("add_script", arguments), msg::bad_name) << name;
    }
    // Case counts: Class passes where class is refused. These calls add to the same document, so
    // the names must differ from one another.
    for (std::string_view name : {"Class", "$init", "_", "a1$"})
        EXPECT_TRUE(run("add_script", "{\"name\": " + json::quote(name) + "}")) << name;
}

TEST_F(Scripts, AddingRefusals) {
    struct Case {
        std::string_view operation;
        std::string_view arguments;
        std::string message;
    };
    const Case cases[] = {
        {"add_script", R"({"params": ["a", "a"], "name": "g"})", std::string(msg::bad_parameter)},
        {"add_script", R"({"params": ["this"], "name": "g"})", std::string(msg::bad_parameter)},
        {"add_script", R"({"params": ["é"], "name": "g"})", std::string(msg::bad_parameter)},
        {"add_script", R"({"params": [1], "name": "g"})", std::string(msg::invalid_parameter)},
        {"add_script", R"({"params": "a", "name": "g"})", std::string(msg::expected_parameters)},
        {"add_script", R"({})", "Expected string name"},
        {"add_script", R"({"name": "g", "body": 5})", "Expected string content"},
        {"add_script", R"({"name": "first"})", std::string(msg::name_taken)},
        // The name is looked at before the body.
        {"add_script", R"({"name": "class", "body": "return (;"})", std::string(msg::bad_name)},
        {"add_script", R"({"name": "g", "body": "return (;"})",
         "Invalid JavaScript function: Unexpected syntax at line 2 column 8"},
        {"add_script", R"({"name": "g", "body": "}\nfunction h() {"})",
         std::string(script_syntax_messages::escaped_body)},
        {"add_typed_script", R"({"name": "g", "kind": 6})", std::string(msg::unknown_type)},
        {"add_typed_script", R"({"name": "g", "kind": -1})", std::string(msg::unknown_type)},
        {"add_typed_script", R"({"name": "g", "kind": 1.0})", "Expected integer kind"},
        {"add_typed_script", R"({"name": "g", "kind": 2, "params": ["e", "doc"]})",
         std::string(msg::fixed_parameters)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.operation, c.arguments), c.message) << c.arguments;
    // An event handler given its own parameters again is fine.
    EXPECT_TRUE(run("add_typed_script", R"({"name": "g", "kind": 2, "params": ["doc", "e"]})"));
}

// Setting the name a function already has reports changed as false and keeps the uuid; a different
// body reports true and brings a new uuid.
TEST_F(Scripts, UpdatesRenewTheUuidOnlyWhenSomethingChanged) {
    // A copy, since the old value is still needed after the update has replaced the member.
    std::string uuid = function_at(0).find("uuid")->as_string();
    auto same = run("update_script", R"({"script_id": 3, "changes": {"name": "first"}})");
    ASSERT_TRUE(same) << same.error().message;
    EXPECT_EQ(text_of(*same), R"({"changed":false,"name":"first","script_id":3})");
    EXPECT_EQ(function_at(0).find("uuid")->as_string(), uuid);

    auto renamed = run("update_script", R"({"script_id": 3, "changes": {"body": "return a;"}})");
    ASSERT_TRUE(renamed) << renamed.error().message;
    EXPECT_TRUE(json::member_at(&*renamed, "changed")->is_true());
    std::string renewed = function_at(0).find("uuid")->as_string();
    // Matching the pattern would not be enough, as the old uuid matches it too.
    EXPECT_NE(renewed, uuid);
    EXPECT_TRUE(std::regex_match(renewed, braced_v4)) << renewed;
    // Members the functions do not know stay.
    EXPECT_EQ(json::integer_at(function_at(0), "extra"), 1);
}

// Function 5 is stored with a body that does not parse. An update that leaves the body out must
// not check it, or such a function could not be renamed; a body that is given is checked as usual.
TEST_F(Scripts, RenamingAFunctionWhoseBodyNoLongerParses) {
    auto renamed = run("update_script", R"({"script_id": 5, "changes": {"name": "mended"}})");
    ASSERT_TRUE(renamed) << renamed.error().message;
    EXPECT_EQ(function_at(2).find("name")->as_string(), "mended");
    EXPECT_EQ(refusal("update_script", R"({"script_id": 5, "changes": {"body": "return (;;"}})"),
              "Invalid JavaScript function: Unexpected syntax at line 2 column 8");
}

TEST_F(Scripts, UpdateRefusals) {
    EXPECT_EQ(refusal("update_script", R"({"script_id": 8, "changes": {}})"), msg::unknown_script);
    // The id is looked at before the missing changes, and a string holding a number is not taken
    // for one.
    EXPECT_EQ(refusal("update_script", R"({"script_id": "3"})"), "Expected integer script_id");
    EXPECT_EQ(refusal("update_script", R"({"script_id": 3, "changes": {"name": "onClick"}})"),
              msg::name_taken);
    // Function 7 has type 4, whose parameters are fixed: dropping e is refused, while giving both
    // as they are passes.
    EXPECT_EQ(refusal("update_script", R"({"script_id": 7, "changes": {"params": ["doc"]}})"),
              msg::fixed_parameters);
    EXPECT_TRUE(run("update_script", R"({"script_id": 7, "changes": {"params": ["doc", "e"]}})"));
    EXPECT_EQ(refusal("list_scripts", R"({"script_id": 4})"), msg::unknown_script);
    EXPECT_EQ(refusal("remove_script", R"({"script_id": 4})"), msg::unknown_script);
}

// The entries keep the order of the document's list and are not sorted by id. Function 2 has no
// type member and shows as kind 0.
TEST_F(Scripts, Listings) {
    EXPECT_EQ(
        text_of(*run("list_function_pane", "{}")),
        R"([{"kind":0,"name":"first","script_id":3},{"kind":4,"name":"onClick","script_id":7},)"
        R"({"kind":0,"name":"broken","script_id":5},{"kind":0,"name":"plain","script_id":2}])");
    // With an id the answer is one object including the body; without one it is an array whose
    // entries leave the body out.
    EXPECT_EQ(text_of(*run("list_scripts", R"({"script_id": 3})")),
              R"({"body":"\treturn a + b;","name":"first","params":["a","b"],"script_id":3})");
    EXPECT_EQ(
        text_of(*run("list_scripts", "{}")),
        R"([{"name":"first","params":["a","b"],"script_id":3},)"
        R"({"name":"onClick","params":["doc","e"],"script_id":7},)"
        R"({"name":"broken","params":[],"script_id":5},{"name":"plain","params":["x"],"script_id":2}])");
}

TEST_F(Scripts, SourceTextInTheOrderAsked) {
    auto source = run("list_function_source", R"({"ids": [5, 2, 3]})");
    ASSERT_TRUE(source) << source.error().message;
    // A line break joins the functions and none follows the last. The empty body of function 2
    // still takes a line, hence the two breaks in a row. Function 5 is printed although its body
    // does not parse.
    EXPECT_EQ(source->as_string(), "\tfunction broken() {\nreturn (;\n}\n"
                                   "\tfunction plain(x) {\n\n}\n"
                                   "\tfunction first(a, b) {\n\treturn a + b;\n}");
    // A repeated id or one written as 2.0 makes the selection invalid. An empty or missing list
    // asks for a selection, and a well-formed id that no function has is unknown.
    EXPECT_EQ(refusal("list_function_source", R"({"ids": [5, 5]})"), msg::invalid_selection);
    EXPECT_EQ(refusal("list_function_source", R"({"ids": [5, 2.0]})"), msg::invalid_selection);
    EXPECT_EQ(refusal("list_function_source", R"({"ids": []})"), msg::select_function);
    EXPECT_EQ(refusal("list_function_source", R"({})"), msg::select_function);
    EXPECT_EQ(refusal("list_function_source", R"({"ids": [4]})"), msg::unknown_script);
}

TEST_F(Scripts, RemovingSeveral) {
    // Id 3 exists and comes first, so the comparison inside refusal shows that nothing is removed
    // unless both ids are found.
    EXPECT_EQ(refusal("remove_functions", R"({"ids": [3, 4]})"), msg::unknown_script);
    auto removed = run("remove_functions", R"({"ids": [5, 3]})");
    ASSERT_TRUE(removed);
    EXPECT_EQ(
        text_of(*run("list_function_pane", "{}")),
        R"([{"kind":4,"name":"onClick","script_id":7},{"kind":0,"name":"plain","script_id":2}])");
}

// Through the edit driver: a refusal writes nothing, a change rewrites only
// the scripts (a new function) or the one function changed.
TEST(ScriptEdits, OnlyTheEditedMembersChange) {
    Project project = *parse_manifest(testing::read_fixture("behaviours/behaviours.kesmo"));
    // Each call edits the same starting project. The outcome is in the result: an error, or a
    // changed member that is empty when the edit made no difference.
    auto edit = [&](std::string_view operation, std::string_view arguments) {
        json::Value args = parse(arguments);
        return apply_manifest_edit(project, [&](json::Value& document) {
            return script_function_operation(document, operation, args);
        });
    };
    std::string before = testing::manifest_text(project);
    auto refused = edit("add_script", R"({"name": "go"})");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, msg::name_taken);
    EXPECT_EQ(testing::manifest_text(project), before);

    auto added = edit("add_script", R"({"name": "more", "body": "return 1;"})");
    ASSERT_TRUE(added && added->changed) << (added ? "" : added.error().message);
    // The pointer covers the whole scripts object because an added function also moves the counter
    // beside the list.
    testing::expect_change_only_at(before, testing::manifest_text(*added->changed), "/scripts");
    // Function 2 is already called onTap, so no new project comes back.
    auto unchanged = edit("update_script", R"({"script_id": 2, "changes": {"name": "onTap"}})");
    ASSERT_TRUE(unchanged);
    EXPECT_FALSE(unchanged->changed);
    auto renamed = edit("update_script", R"({"script_id": 2, "changes": {"name": "onPress"}})");
    ASSERT_TRUE(renamed && renamed->changed);
    // The text is compared with the one from before the addition, so the added function must not
    // have reached project. Only the second entry of the list may differ; the counter and the
    // other functions keep their text.
    testing::expect_change_only_at(before, testing::manifest_text(*renamed->changed),
                                   "/scripts/functions/1");
}

} // namespace
} // namespace kesmo::project
