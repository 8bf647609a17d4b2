#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>

namespace kesmo::json {
namespace {

std::vector<std::string> texts_of(std::string_view text, const RawObject& object) {
    std::vector<std::string> out;
    for (const auto& member : object.members)
        out.push_back(member.name + "=" + std::string(member.value.of(text)));
    return out;
}

TEST(RawObject, GivesExactMemberSpansInNameOrder) {
    std::string_view text =
        "  { \"b\" :\t[1,  2] ,\n\"a\":  \"x\\\"\" , \"c\" : {\"d\": null}\r\n}  ";
    auto object = read_raw_object(text);
    ASSERT_TRUE(object) << object.error().message;
    EXPECT_EQ(texts_of(text, *object),
              (std::vector<std::string>{"a=\"x\\\"\"", "b=[1,  2]", "c={\"d\": null}"}));
    EXPECT_FALSE(object->repeated_names);
    ASSERT_NE(object->find("c"), nullptr);
    EXPECT_EQ(object->find("c")->of(text), "{\"d\": null}");
    EXPECT_EQ(object->find("d"), nullptr);

    auto empty = read_raw_object(" {\n} ");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->members.empty());
}

TEST(RawObject, DecodesNamesAndKeepsTheLastOfARepeatedName) {
    std::string_view text = R"({"b":1,"\u0061":2,"c":3,"a":[4]})";
    auto object = read_raw_object(text);
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->repeated_names);
    EXPECT_EQ(texts_of(text, *object), (std::vector<std::string>{"a=[4]", "b=1", "c=3"}));
    // The tree agrees on the value that is kept.
    auto tree = parse(text);
    ASSERT_TRUE(tree);
    EXPECT_EQ(write_compact(*tree->find("a")), "[4]");
}

TEST(RawObject, ReadsOnlyTheGivenSpanWithPositionsOfTheWholeText) {
    std::string_view text = "[0,\n  { \"k\" : 12 }  , {\"k\": 1} x]";
    auto elements = read_raw_array(text, Span{0, 20});
    ASSERT_FALSE(elements); // the span ends inside the array
    EXPECT_EQ(elements.error().message, "unexpected end of input at line 2 column 17");

    Span inner{4, 19}; // "  { \"k\" : 12 }  " with its blanks
    auto object = read_raw_object(text, inner);
    ASSERT_TRUE(object) << object.error().message;
    ASSERT_EQ(object->members.size(), 1u);
    EXPECT_EQ(object->members[0].value, (Span{14, 16}));
    EXPECT_EQ(object->members[0].value.of(text), "12");

    // Bytes after the object inside the span are an error, at their place in the whole text.
    auto trailing = read_raw_object(text, Span{22, 33});
    ASSERT_FALSE(trailing);
    EXPECT_EQ(trailing.error().message, "trailing characters at line 2 column 28");
    // A span cutting the value short.
    auto cut = read_raw_object(text, Span{4, 16});
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message, "unexpected end of input at line 2 column 13");
}

TEST(RawObject, RefusesOtherValuesAndBadMembers) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"[1]", "invalid type: sequence, expected a map at line 1 column 1"},
        {" \"s\"", "invalid type: string \"s\", expected a map at line 1 column 2"},
        {"", "unexpected end of input at line 1 column 1"},
        {"{\"a\":[1,]}", "trailing comma at line 1 column 9"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1 2}", "expected `,` or `}` at line 1 column 8"},
        {"{3:1}", "expected a member name at line 1 column 2"},
        {"{\"a\":1e999}", "number out of range at line 1 column 6"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        auto object = read_raw_object(row.text);
        ASSERT_FALSE(object);
        EXPECT_EQ(object.error().message, row.message);
    }
}

TEST(RawArray, GivesElementSpans) {
    std::string_view text = "[ 1 ,\"a,b\",[2, 3] , {\"x\":[]}\n]";
    auto elements = read_raw_array(text);
    ASSERT_TRUE(elements);
    std::vector<std::string> spans;
    for (Span span : *elements)
        spans.emplace_back(span.of(text));
    EXPECT_EQ(spans, (std::vector<std::string>{"1", "\"a,b\"", "[2, 3]", "{\"x\":[]}"}));
    auto empty = read_raw_array("[ ]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    auto object = read_raw_array("{}");
    ASSERT_FALSE(object);
    EXPECT_EQ(object.error().message, "invalid type: map, expected a sequence at line 1 column 1");
    auto trailing = read_raw_array("[1,]");
    ASSERT_FALSE(trailing);
    EXPECT_EQ(trailing.error().message, "trailing comma at line 1 column 4");
}

TEST(RawObject, CountsItsOwnLevelInTheNestingLimit) {
    auto nest = [](int depth) {
        return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    EXPECT_TRUE(read_raw_object(nest(126)));
    auto deep = read_raw_object(nest(127));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "recursion limit exceeded at line 1 column 132");
}

// Walks every container of a checked text and compares the readers of
// checked text with the checked readers, level by level.
void expect_same_raw_spans(std::string_view text, Span span) {
    std::string_view raw = span.of(text);
    char first = raw[raw.find_first_not_of(" \t\r\n")];
    std::vector<Span> children;
    if (first == '{') {
        auto checked = read_raw_object(text, span);
        auto passed = read_raw_object_of_checked_text(text, span);
        ASSERT_TRUE(checked && passed) << raw;
        EXPECT_EQ(texts_of(text, *passed), texts_of(text, *checked)) << raw;
        EXPECT_EQ(passed->repeated_names, checked->repeated_names) << raw;
        for (const RawMember& member : checked->members)
            children.push_back(member.value);
    } else if (first == '[') {
        auto checked = read_raw_array(text, span);
        auto passed = read_raw_array_of_checked_text(text, span);
        ASSERT_TRUE(checked && passed) << raw;
        EXPECT_EQ(*passed, *checked) << raw;
        children = *checked;
    }
    // A cursor over checked text passes each value to the same end.
    Cursor full(text, span);
    Cursor done(text, span, TextCheck::Done);
    auto full_span = full.skip_value();
    auto done_span = done.skip_value();
    ASSERT_TRUE(full_span && done_span) << raw;
    EXPECT_EQ(*done_span, *full_span) << raw;
    for (Span child : children)
        expect_same_raw_spans(text, child);
}

TEST(RawReadersOfCheckedText, GiveTheSpansOfTheCheckedReaders) {
    const std::vector<std::string> texts{
        R"({"a": 1, "b": [true, false, null], "c": {"d": "e"}})",
        " \n{ \"s\" : \"[{\\\"}]\\\\\" , \"t\":\"\\\\\", \"u\" :\t-0.5e+3 }\r\n",
        R"([[], {}, [[[1]]], {"":{"":[]}}, "]", "}", "\u005d"])",
        R"({"z":1,"a":2,"z":{"k":[1,2,{"z":3}]},"\u0061":"last"})",
        "{\"caf\xc3\xa9\": \"\xe2\x82\xac [\", \"n\": 12E-2, \"m\": 0}",
        "[1,2.5,-3,4e10,\"x\",\n  {\"y\" : [ ] }  ,null ]",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(validate(text)) << text;
        expect_same_raw_spans(text, Span{0, text.size()});
    }
}

TEST(RawReadersOfCheckedText, LeaveOtherSpansToTheCheckedReaders) {
    std::string_view text = R"({"a": [1], "b": 2})";
    Span number{16, 17};
    auto object = read_raw_object_of_checked_text(text, number);
    ASSERT_FALSE(object);
    EXPECT_EQ(object.error().message, read_raw_object(text, number).error().message);
    auto array = read_raw_array_of_checked_text(text, Span{0, text.size()});
    ASSERT_FALSE(array);
    EXPECT_EQ(array.error().message, read_raw_array(text).error().message);
    // A span cut short inside the container.
    auto cut = read_raw_object_of_checked_text(text, Span{0, 9});
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message, read_raw_object(text, Span{0, 9}).error().message);
}

} // namespace
} // namespace kesmo::json
