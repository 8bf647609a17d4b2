/*
 * Checks that a change to a JSON tree becomes splices on the text it was parsed from, so that
 * blanks, member order and number spelling outside the change survive. Most cases go through
 * diff_after, which parses a text, changes a copy of the tree, applies the resulting splices and
 * parses the outcome again. The insertion cases call splice_json_change instead, with
 * AddedMembers::Insert. The remaining cases work on plain text: finding one splice between two
 * strings, undoing splices and merging two lists. The old tree must belong to the text passed with
 * it, and the last test covers a mismatch.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/diff.hpp>

namespace kesmo::project {
namespace {

struct Diffed {
    // A splice replaces the bytes from start up to, but not including, end in the old text. Equal
    // start and end make a pure insertion, as {9, 9, "++"} does further down.
    std::vector<TextSplice> splices;
    std::string text; // the old text with the splices applied
};

// Diffs a text against the tree that `change` makes of it.
template <class Change>
Diffed diff_after(const std::string& text, Change&& change) {
    // The change is made on a copy, so old_value keeps describing the text while the two trees are
    // compared.
    auto old_value = json::parse(text);
    EXPECT_TRUE(old_value) << old_value.error().message;
    json::Value new_value = *old_value;
    change(new_value);
    Diffed diffed;
    auto result =
        diff_json_values(json::Span{0, text.size()}, *old_value, new_value, text, diffed.splices);
    EXPECT_TRUE(result) << result.error().message;
    diffed.text = apply_text_splices(text, diffed.splices);
    // Whatever splices a test expects, the spliced text must also parse back to the changed tree.
    // This catches output that looks right but lost or altered a value elsewhere.
    auto reread = json::parse(diffed.text);
    EXPECT_TRUE(reread) << diffed.text;
    if (reread) {
        EXPECT_EQ(*reread, new_value) << diffed.text;
    }
    return diffed;
}

TEST(DiffJsonValues, EqualTreesGiveNoSplices) {
    // The uneven blanks and the 2.0 are not in the compact form, so a diff that tidied the text
    // would show up here as a splice.
    auto diffed = diff_after(R"({ "a" : [1, 2.0, {"b": null}] })", [](json::Value&) {});
    EXPECT_TRUE(diffed.splices.empty());
}

TEST(DiffJsonValues, ARenamedSceneRewritesOnlyItsName) {
    std::string text = R"({"scenes": [ {"id": 1, "name": "One"}, {"name" : "Two", "id": 2} ]})";
    auto diffed = diff_after(
        text, [](json::Value& doc) { doc.at_pointer("/scenes/1/name")->as_string() = "Second"; });
    ASSERT_EQ(diffed.splices.size(), 1u);
    // The replaced range takes in the quotes, since a string is exchanged as a whole token. The
    // name stands before the id in this scene, and that order stays.
    EXPECT_EQ(text.substr(diffed.splices[0].start, diffed.splices[0].end - diffed.splices[0].start),
              "\"Two\"");
    EXPECT_EQ(diffed.splices[0].text, "\"Second\"");
}

TEST(DiffJsonValues, ALengthChangeSplicesOnlyTheElementsAddedOrCut) {
    std::string text = R"({"children": [ {"id": 1} ], "name": "kept  as is"})";
    auto diffed = diff_after(text, [](json::Value& doc) {
        doc.find("children")->as_array().push_back(json::Object{{"id", json::Value::integer(2)}});
    });
    // The single splice puts a comma and the new element directly behind the last one, so the
    // blank before the closing bracket stays where it was.
    ASSERT_EQ(diffed.splices.size(), 1u);
    EXPECT_EQ(diffed.text, R"({"children": [ {"id": 1},{"id":2} ], "name": "kept  as is"})");

    // Inserted at the front, cut from the middle, cut from both ends, into
    // and out of an empty list, and a changed neighbour of a new element.
    struct Case {
        const char* before;
        const char* after;
        const char* text;
    };
    // An inserted element brings one comma and a cut element takes one with it. Cutting both
    // elements of "[ 1 , 2 ]" leaves the two outer blanks, hence "[  ]". In the last row the first
    // object is patched in place and keeps the blanks around its colon, while 9 goes in behind it
    // as ",9".
    const Case cases[] = {
        {"[ 1 , 2 ]", "[0,1,2]", "[ 0,1 , 2 ]"},
        {"[ 1 , 2 , 3 ]", "[1,3]", "[ 1 , 3 ]"},
        {"[ 1 , 2 ]", "[2]", "[ 2 ]"},
        {"[ 1 , 2 ]", "[1]", "[ 1 ]"},
        {"[ 1 , 2 ]", "[]", "[  ]"},
        {"[ ]", "[7,8]", "[7,8 ]"},
        {R"([ {"a" : 1} , 5 ])", R"([{"a":2},9,5])", R"([ {"a" : 2},9 , 5 ])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        const std::string source = std::string(R"({"x": )") + c.before + "}";
        auto changed =
            diff_after(source, [&](json::Value& doc) { *doc.find("x") = *json::parse(c.after); });
        EXPECT_EQ(changed.text, std::string(R"({"x": )") + c.text + "}");
    }
}

TEST(DiffJsonValues, AnAddedMemberRewritesItsObjectInNameOrder) {
    // Called without an AddedMembers choice, the diff writes the object that gained a member anew,
    // compact and sorted by name. Its neighbour "other" keeps its inner blanks.
    auto diffed =
        diff_after(R"({"outer": {"z": 1, "a": 2}, "other": [ 1 ]})",
                   [](json::Value& doc) { doc.find("outer")->as_object().set("m", true); });
    EXPECT_EQ(diffed.text, R"({"outer": {"a":2,"m":true,"z":1}, "other": [ 1 ]})");
}

TEST(DiffJsonValues, KeepsBlanksAroundAChangedDigit) {
    // The new value equals the next element, so the list becomes 1, 3, 3. Matching elements by
    // value must not turn this into a cut and an insertion.
    auto diffed = diff_after(R"({"a" : [1 , 2 , 3] , "b" : "x"})", [](json::Value& doc) {
        *doc.at_pointer("/a/1") = json::Value::integer(3);
    });
    ASSERT_EQ(diffed.splices.size(), 1u);
    EXPECT_EQ(diffed.splices[0].text, "3");
    EXPECT_EQ(diffed.text, R"({"a" : [1 , 3 , 3] , "b" : "x"})");
}

TEST(DiffJsonValues, WritesStringsWithTheirRequiredEscapesOnly) {
    // The tab, the control byte 1, the quote and the backslash have to be escaped in JSON. The
    // two-byte UTF-8 letter and the slash need no escape and go through unchanged.
    auto diffed = diff_after(R"({"s":""})", [](json::Value& doc) {
        doc.find("s")->as_string() = "a\tb\x01\xc3\xa9/\"\\";
    });
    EXPECT_EQ(diffed.text, "{\"s\":\"a\\tb\\u0001\xc3\xa9/\\\"\\\\\"}");
}

TEST(DiffJsonValues, SameMeaningWithOtherTextCountsAsChanged) {
    // A number carries its written text, and equality looks at that text, so 1 and 1.0 differ
    // although their value is the same.
    auto diffed = diff_after(R"({"n": 1})", [](json::Value& doc) {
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

// With AddedMembers::Insert a new member goes right behind the opening brace, followed by a comma
// unless the object was empty. Members already there keep their order and blanks. Repeated names,
// and the lost member at the end of the test, still cause the object to be rewritten in sorted,
// compact form.
TEST(DiffJsonValues, InsertedMembersLeaveTheRestOfTheObjectAsItWas) {
    struct Row {
        const char* name;
        const char* text;
        const char* pointer; // of the object the member is set in
        const char* member;
        const char* expected;
    } rows[] = {
        {"a new member", R"({"o": {"z": 1,  "a": 2}, "p": 0})", "/o", "m",
         R"({"o": {"m":true,"z": 1,  "a": 2}, "p": 0})"},
        {"into an empty object", R"({"o": { }, "p": 0})", "/o", "m",
         R"({"o": {"m":true }, "p": 0})"},
        {"a kept member changed", R"({"o": {"z": 1,  "a": 2}})", "/o", "a",
         R"({"o": {"z": 1,  "a": true}})"},
        {"a repeated name is rewritten whole", R"({"o": {"a": 1, "a": 2}, "p": 0})", "/o", "m",
         R"({"o": {"a":2,"m":true}, "p": 0})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = row.text;
        auto old_value = json::parse(text);
        ASSERT_TRUE(old_value);
        json::Value new_value = *old_value;
        // Setting a name that exists replaces its value, so the third row tests a change and not
        // an insertion.
        new_value.at_pointer(row.pointer)->as_object().set(row.member, true);
        auto spliced = splice_json_change(text, json::Span{0, text.size()}, *old_value, new_value,
                                          json::TextCheck::Needed, nullptr, AddedMembers::Insert);
        ASSERT_TRUE(spliced) << spliced.error().message;
        ASSERT_TRUE(*spliced);
        EXPECT_EQ((*spliced)->text, row.expected);
        // The splices undo back to the old text, byte for byte.
        std::string back =
            apply_text_splices((*spliced)->text, invert_text_splices(text, (*spliced)->splices));
        EXPECT_EQ(back, text);
    }

    // An object that loses a member is rewritten whole.
    std::string text = R"({"o": {"z": 1,  "a": 2}})";
    auto old_value = json::parse(text);
    json::Value new_value = *old_value;
    new_value.find("o")->as_object().erase("z");
    auto spliced = splice_json_change(text, json::Span{0, text.size()}, *old_value, new_value,
                                      json::TextCheck::Needed, nullptr, AddedMembers::Insert);
    ASSERT_TRUE(spliced && *spliced);
    EXPECT_EQ((*spliced)->text, R"({"o": {"a":2}})");
}

TEST(TextDifference, OneSpliceBetweenTheCommonEnds) {
    // In "aaa" to "aa" and "abab" to "ab" the common start and the common end overlap. The shared
    // bytes may be counted for one side only, or the splice would get a negative length.
    struct Row {
        const char* from;
        const char* to;
    } rows[] = {{"abcdef", "abXdef"}, {"abc", "abc"}, {"", "xyz"},
                {"aaa", "aa"},        {"abab", "ab"}, {"x1y", "x22y"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.from) + " -> " + row.to);
        auto splices = text_difference(row.from, row.to);
        EXPECT_LE(splices.size(), 1u);
        EXPECT_EQ(apply_text_splices(row.from, splices), row.to);
        // A splice holds the new text but not the bytes it removed, so undoing it needs the old
        // text as well.
        EXPECT_EQ(apply_text_splices(row.to, invert_text_splices(row.from, splices)), row.from);
    }
}

// Offsets in the second list count in the text that the first list produced. Merging therefore has
// to map them back to the original text.
TEST(ChainTextSplices, OneSpliceDoesWhatBothListsDo) {
    const std::string text = "0123456789abcdef";
    struct Row {
        const char* name;
        std::vector<TextSplice> first;
        std::vector<TextSplice> second; // on the text after `first`
    } rows[] = {
        {"apart, second after", {{2, 3, "XY"}}, {{10, 12, ""}}},
        {"apart, second before", {{8, 9, ""}}, {{1, 2, "long"}}},
        {"second inside what first wrote", {{4, 6, "abcdef"}}, {{5, 7, "Q"}}},
        {"overlapping both ends", {{5, 6, ""}, {9, 9, "++"}}, {{3, 12, "-"}}},
        {"first empty", {}, {{0, 1, "z"}}},
        {"second empty", {{15, 16, "F"}}, {}},
    };
    // In the first row the second splice removes 10 to 12 of the changed text, which is 9 to 11 of
    // the original. One splice doing both spans 2 to 11 and must carry the untouched middle:
    // "XY345678". In the fourth row both lists collapse to replacing 3 to 11 with "-".
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string expected = apply_text_splices(apply_text_splices(text, row.first), row.second);
        auto chained = chain_text_splices(text, row.first, row.second);
        EXPECT_LE(chained.size(), 1u);
        EXPECT_EQ(apply_text_splices(text, chained), expected);
    }
}

TEST(DiffJsonValues, FailsWhenTheSpanDoesNotHoldTheTree) {
    // The text has a list at "a" where the tree has an object. The diff has to report that, with
    // the position in the text, instead of splicing at offsets that belong to something else.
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
