/*
 * Checks diff_json_values, which compares two JSON trees and lists the splices that turn the first
 * one's text into text for the second. diff_after does the shared work: it parses a text, lets the
 * test change a copy of the tree, diffs the two, applies the splices and expects the result to
 * parse back equal to the changed tree. The tests then look at the splices or the exact final
 * text, since everything outside a rewritten value has to keep its spacing.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/editing/diff.hpp>

namespace kesmo::project {
namespace {

struct Diffed {
    std::vector<TextSplice> splices;
    std::string text; // the old text with the splices applied
};

// Diffs a text against the tree that `change` makes of it.
template <class Change>
Diffed diff_after(const std::string& text, Change&& change) {
    auto old_value = json::parse(text);
    EXPECT_TRUE(old_value) << old_value.error().message;
    json::Value new_value = *old_value;
    change(new_value);
    Diffed diffed;
    auto result =
        diff_json_values(json::Span{0, text.size()}, *old_value, new_value, text, diffed.splices);
    EXPECT_TRUE(result) << result.error().message;
    diffed.text = apply_text_splices(text, diffed.splices);
    auto reread = json::parse(diffed.text);
    EXPECT_TRUE(reread) << diffed.text;
    if (reread) {
        EXPECT_EQ(*reread, new_value) << diffed.text;
    }
    return diffed;
}

TEST(DiffJsonValues, EqualTreesGiveNoSplices) {
    auto diffed = diff_after(R"({ "a" : [1, 2.0, {"b": null}] })", [](json::Value&) {});
    EXPECT_TRUE(diffed.splices.empty());
}

TEST(DiffJsonValues, ARenamedSceneRewritesOnlyItsName) {
    std::string text = R"({"scenes": [ {"id": 1, "name": "One"}, {"name" : "Two", "id": 2} ]})";
    auto diffed = diff_after(
        text, [](json::Value& doc) { doc.at_pointer("/scenes/1/name")->as_string() = "Second"; });
    ASSERT_EQ(diffed.splices.size(), 1u);
    // A splice's start and end are offsets into the old text with end exclusive, and the quotes
    // belong to the replaced value.
    EXPECT_EQ(text.substr(diffed.splices[0].start, diffed.splices[0].end - diffed.splices[0].start),
              "\"Two\"");
    EXPECT_EQ(diffed.splices[0].text, "\"Second\"");
}

TEST(DiffJsonValues, ALengthChangeRewritesOnlyThatArray) {
    std::string text = R"({"children": [ {"id": 1} ], "name": "kept  as is"})";
    auto diffed = diff_after(text, [](json::Value& doc) {
        doc.find("children")->as_array().push_back(json::Object{{"id", json::Value::integer(2)}});
    });
    ASSERT_EQ(diffed.splices.size(), 1u);
    // The array is written anew without blanks, while the double blank inside the untouched name
    // survives.
    EXPECT_EQ(diffed.text, R"({"children": [{"id":1},{"id":2}], "name": "kept  as is"})");
}

TEST(DiffJsonValues, AnAddedMemberRewritesItsObjectInNameOrder) {
    auto diffed =
        diff_after(R"({"outer": {"z": 1, "a": 2}, "other": [ 1 ]})",
                   [](json::Value& doc) { doc.find("outer")->as_object().set("m", true); });
    // The members come out as a, m, z although the text had z first; the blanks in [ 1 ] show that
    // the neighbour was not rewritten.
    EXPECT_EQ(diffed.text, R"({"outer": {"a":2,"m":true,"z":1}, "other": [ 1 ]})");
}

TEST(DiffJsonValues, KeepsBlanksAroundAChangedDigit) {
    auto diffed = diff_after(R"({"a" : [1 , 2 , 3] , "b" : "x"})", [](json::Value& doc) {
        *doc.at_pointer("/a/1") = json::Value::integer(3);
    });
    ASSERT_EQ(diffed.splices.size(), 1u);
    EXPECT_EQ(diffed.splices[0].text, "3");
    EXPECT_EQ(diffed.text, R"({"a" : [1 , 3 , 3] , "b" : "x"})");
}

TEST(DiffJsonValues, WritesStringsWithTheirRequiredEscapesOnly) {
    auto diffed = diff_after(R"({"s":""})", [](json::Value& doc) {
        doc.find("s")->as_string() = "a\tb\x01\xc3\xa9/\"\\";
    });
    // Tab, 0x01, quote and backslash are escaped; the two UTF-8 bytes and the slash go out as they
    // are.
    EXPECT_EQ(diffed.text, "{\"s\":\"a\\tb\\u0001\xc3\xa9/\\\"\\\\\"}");
}

TEST(DiffJsonValues, SameMeaningWithOtherTextCountsAsChanged) {
    auto diffed = diff_after(R"({"n": 1})", [](json::Value& doc) {
        // A number is compared by its text, so 1 and 1.0 differ even though their value is equal.
        doc.as_object().set("n", json::Value::number("1.0"));
    });
    EXPECT_EQ(diffed.text, R"({"n": 1.0})");
}

TEST(DiffJsonValues, RewritesAnObjectThatRepeatsAName) {
    // The tree holds the last "a"; patching only its value would leave the
    // first one in the text for a reader that keeps the first.
    auto diffed = diff_after(R"({"o": {"a": 1, "b": 2, "a": 3}, "p": 0})", [](json::Value& doc) {
        *doc.at_pointer("/o/b") = json::Value::integer(5);
    });
    EXPECT_EQ(diffed.text, R"({"o": {"a":3,"b":5}, "p": 0})");
}

TEST(DiffJsonValues, FailsWhenTheSpanDoesNotHoldTheTree) {
    // The text has an array under "a" where the tree has an object, so the two cannot be matched
    // and the error gives a place in the text.
    std::string text = R"({"a": [1]})";
    auto tree = json::parse(R"({"a": {"b": 1}})");
    json::Value changed = *tree;
    *changed.at_pointer("/a/b") = json::Value::integer(2);
    std::vector<TextSplice> splices;
    auto result = diff_json_values(json::Span{0, text.size()}, *tree, changed, text, splices);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find(" at line 1 column "), std::string::npos);
}

} // namespace
} // namespace kesmo::project
