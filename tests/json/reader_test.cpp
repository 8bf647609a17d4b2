/*
 * Feeds JSON texts to the reader and compares the trees, messages and positions it gives back. The
 * tests are mostly tables: a loop parses each row and, for the general cases, has validate judge
 * the same text, so the two entry points cannot drift apart. Accepted texts go on through the
 * compact writer and are parsed again, which makes the reader and writer check each other. The
 * nesting tests build their texts with one helper and hold both the reader and the bracket-only
 * check to the same limit of 127.
 */
#include <algorithm>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/json/nesting.hpp>

namespace kesmo::json {
namespace {

// One accepted text and the exact bytes the compact writer must give for its tree. The two differ
// where blanks, escapes, member order or repeated names are normalised.
struct RoundTrip {
    const char* input;
    const char* compact;
};

TEST(Parse, RoundTripsThroughTheCompactWriter) {
    // The number rows mark the edges of the double range. 0.0001e310 is accepted although its
    // exponent is above 308, because its value is 1e306; 1e-400 is too small for a double yet is
    // kept as text, and a zero may carry an exponent of any size. For a repeated name the last
    // value replaces the earlier one whole: {"y":1} followed by {"x":2} leaves only x, with no
    // merging.
    const RoundTrip cases[] = {
        {"null", "null"},
        {" true ", "true"},
        {"false", "false"},
        {"0", "0"},
        {"-0", "-0"},
        {"1.0", "1.0"},
        {"1e3", "1e3"},
        {"-12.5E-3", "-12.5E-3"},
        {"0.000e+00", "0.000e+00"},
        {"1e-400", "1e-400"},
        {"1e308", "1e308"},
        {"-1.7976931348623157e308", "-1.7976931348623157e308"},
        {"0.0001e310", "0.0001e310"},
        {"0e99999999999", "0e99999999999"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"\"a\\/b\"", "\"a/b\""},
        {"\"\\\"\\\\\\b\\f\\n\\r\\t\"", "\"\\\"\\\\\\b\\f\\n\\r\\t\""},
        {"\"\\u0001\\u001F\\u0000\"", "\"\\u0001\\u001f\\u0000\""},
        {"\"\\u00e9\\ud83d\\ude00\"", "\"\xc3\xa9\xf0\x9f\x98\x80\""},
        {"\"\xc3\xa9\xe2\x82\xac\xf4\x8f\xbf\xbf\"", "\"\xc3\xa9\xe2\x82\xac\xf4\x8f\xbf\xbf\""},
        {"[ 1 , [ ] , { } ]", "[1,[],{}]"},
        {"{ \"b\" : 1 , \"a\" : [ true ] }", "{\"a\":[true],\"b\":1}"},
        {"{\"\xc3\xa9\":1,\"z\":2,\"Z\":3}", "{\"Z\":3,\"z\":2,\"\xc3\xa9\":1}"},
        {"{\"a\":1,\"b\":2,\"a\":3}", "{\"a\":3,\"b\":2}"},
        {"{\"a\":{\"y\":1},\"a\":{\"x\":2}}", "{\"a\":{\"x\":2}}"},
        // Names compare decoded, short and long ones alike.
        {"{\"k\\u0061\":1,\"ka\":2}", "{\"ka\":2}"},
        {"{\"abcdefg\\u0068i\":1,\"abcdefghi\":2,\"abcdefgh\":3}",
         "{\"abcdefgh\":3,\"abcdefghi\":2}"},
        // Objects out of order inside objects out of order.
        {"{\"b\":{\"d\":1,\"c\":{\"f\":1,\"e\":2}},\"a\":[{\"h\":1,\"g\":2}]}",
         "{\"a\":[{\"g\":2,\"h\":1}],\"b\":{\"c\":{\"e\":2,\"f\":1},\"d\":1}}"},
        {"[\"\",\"12345678\",\"123456789\",\"1234567890123456\",\"12345678901234567\","
         "\"\\u00e9\\u00e9\\u00e9\\u00e9\\u00e9\",-1234567,123456789.5]",
         "[\"\",\"12345678\",\"123456789\",\"1234567890123456\",\"12345678901234567\","
         "\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\",-1234567,123456789.5]"},
        {"\t\r\n[\"x\"]\n", "[\"x\"]"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.input);
        auto value = parse(row.input);
        ASSERT_TRUE(value) << value.error().message;
        EXPECT_EQ(write_compact(*value), row.compact);
        EXPECT_TRUE(validate(row.input));
        // Reading the written text back must give an equal tree. Numbers compare by their text, so
        // a writer that turned 1e3 into 1000 would fail here as well as above.
        auto again = parse(write_compact(*value));
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *value);
    }
}

TEST(Parse, OrdersLargeObjectsAndKeepsTheLastOfARepeatedName) {
    // Forty names from "m39" down to "m00", then "m07" again.
    std::string text = "{";
    // The zero put before one-digit numbers makes byte order agree with numeric order; without it
    // "m10" would sort before "m9". Counting down gives the reader its names in exactly the
    // reverse of the order it must store them in. Each member leaves a comma behind, so the text
    // is complete only once the last member and the brace are added.
    for (int i = 39; i >= 0; --i)
        text += "\"m" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                "\":" + std::to_string(i) + ",";
    text += "\"m07\":\"again\"}";
    auto value = parse(text);
    ASSERT_TRUE(value) << value.error().message;
    const Object& object = value->as_object();
    // The text holds 41 members, but the second "m07" replaces the first.
    ASSERT_EQ(object.size(), 40u);
    EXPECT_EQ(object.begin()->first, "m00");
    // This comparison also accepts equal neighbours, so it is the size check above that rules out
    // a name stored twice.
    EXPECT_TRUE(std::is_sorted(object.begin(), object.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    // The first "m07" held the number 7, so finding the string shows that the later value won,
    // even though sorting moved both.
    EXPECT_EQ(*object.find("m07"), Value("again"));
    EXPECT_EQ(*object.find("m39"), Value::integer(39));
}

TEST(Parse, KeepsNumbersAsTheirText) {
    auto value = parse("[1, 1.0, 1e0, -0, 2.50]");
    ASSERT_TRUE(value);
    const Array& numbers = value->as_array();
    ASSERT_EQ(numbers.size(), 5u);
    EXPECT_EQ(numbers[0].number_text(), "1");
    EXPECT_EQ(numbers[1].number_text(), "1.0");
    EXPECT_EQ(numbers[2].number_text(), "1e0");
    EXPECT_EQ(numbers[3].number_text(), "-0");
    EXPECT_EQ(numbers[4].number_text(), "2.50");
    // The spelling decides what counts as an integer: 1 is one, while 1.0 gives no integer
    // although its value is whole. Reading 2.50 as a double gives 2.5 and leaves the stored text
    // alone.
    EXPECT_EQ(numbers[0].as_integer(), 1);
    EXPECT_EQ(numbers[1].as_integer(), std::nullopt);
    EXPECT_EQ(numbers[4].as_double(), 2.5);
}

// One refused text and its full message, position included. The input is a std::string rather than
// a C string because one row holds a zero byte, which would end a C string early, and another is
// built at run time.
struct ReadError {
    std::string input;
    const char* message;
};

// Every reader error, from parse and validate alike.
TEST(Parse, ReportsEachErrorWithLineAndColumn) {
    // Lines and columns start at 1, and columns count bytes: in the last row the two-byte é inside
    // the quotes puts the stray one at column 6, not 5. A bad number is reported at its first byte
    // and an unterminated string at its opening quote, but a bad escape at its backslash. Input
    // that ends too soon is reported one past its last byte, so "[1," gives column 4. A trailing
    // comma is reported at the bracket after it.
    const ReadError cases[] = {
        {"", "unexpected end of input at line 1 column 1"},
        {"  \n ", "unexpected end of input at line 2 column 2"},
        {"[1,", "unexpected end of input at line 1 column 4"},
        {"{\"a\"", "unexpected end of input at line 1 column 5"},
        {"{\"a\":1", "unexpected end of input at line 1 column 7"},
        {"x", "expected value at line 1 column 1"},
        {"[,1]", "expected value at line 1 column 2"},
        {"tru", "expected value at line 1 column 1"},
        {"[nul]", "expected value at line 1 column 2"},
        {"NaN", "expected value at line 1 column 1"},
        {".5", "expected value at line 1 column 1"},
        {"+1", "expected value at line 1 column 1"},
        {"01", "invalid number at line 1 column 1"},
        {"[-01]", "invalid number at line 1 column 2"},
        {"1.", "invalid number at line 1 column 1"},
        {"-", "invalid number at line 1 column 1"},
        {"1e", "invalid number at line 1 column 1"},
        {"1e+", "invalid number at line 1 column 1"},
        {"-a", "invalid number at line 1 column 1"},
        {"1e400", "number out of range at line 1 column 1"},
        {"[0, -1e400]", "number out of range at line 1 column 5"},
        {"1.8e308", "number out of range at line 1 column 1"},
        {"1" + std::string(400, '0'), "number out of range at line 1 column 1"},
        {"{\"a\":\n 12e99999999999999999999}", "number out of range at line 2 column 2"},
        {"[\"abc", "unterminated string at line 1 column 2"},
        {"\"abc\\", "unterminated string at line 1 column 1"},
        {"\"a\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12G4\"", "invalid \\u escape at line 1 column 2"},
        {"\"\\u12\"", "invalid \\u escape at line 1 column 2"},
        {"\"\\ud800\"", "lone surrogate in \\u escape at line 1 column 2"},
        {"\"\\udc00\\ud800\"", "lone surrogate in \\u escape at line 1 column 2"},
        {"\"ab\\ud800\\u0041\"", "lone surrogate in \\u escape at line 1 column 4"},
        {"\"a\tb\"", "control character in string at line 1 column 3"},
        {"\"\n\"", "control character in string at line 1 column 2"},
        {std::string("\"\0\"", 3), "control character in string at line 1 column 2"},
        {"{1:2}", "expected a member name at line 1 column 2"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1,\n 2,]", "trailing comma at line 2 column 4"},
        {"[1] x", "trailing characters at line 1 column 5"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"1x", "trailing characters at line 1 column 2"},
        {"\"\xc3\xa9\" \xc3\xa9", "trailing characters at line 1 column 6"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.input);
        auto value = parse(row.input);
        ASSERT_FALSE(value);
        // The whole message is compared, so a change of wording or of the reported position fails
        // the row.
        EXPECT_EQ(value.error().message, row.message);
        EXPECT_EQ(value.error().kind, ErrorKind::invalid_data);
        auto checked = validate(row.input);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().message, row.message);
    }
}

// Runs of blanks of every length around the sixteen bytes the reader passes
// at once, each ending at a value or at a byte no value starts with.
TEST(Parse, PassesBlankRunsOfAnyLength) {
    const std::string_view blanks = " \t\r\n";
    // Going from 0 to 40 covers runs shorter than one sixteen-byte step, runs of exactly one or
    // two steps, and runs with a remainder after them.
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string run;
        // Since 7 leaves 3 when divided by 4, each step moves one place back through the four
        // blanks, and the length picks the first. For length 5 the indexes are 1, 0, 3, 2, 1: tab,
        // space, newline, carriage return, tab.
        for (std::size_t i = 0; i < length; ++i)
            run += blanks[(i * 7 + length) % blanks.size()];
        SCOPED_TRACE(length);
        // The run stands in each gap between tokens and after the last one, so a place where the
        // reader forgets to pass blanks makes the parse fail.
        const std::string text = "{" + run + "\"a\"" + run + ":" + run + "[" + run + "1" + run +
                                 "," + run + "true" + run + "]" + run + "}" + run;
        auto value = parse(text);
        ASSERT_TRUE(value) << value.error().message;
        EXPECT_EQ(write_compact(*value), "{\"a\":[1,true]}");
        EXPECT_TRUE(validate(text));

        // The error points at the stray byte after the run.
        const std::string stray = "[1," + run + "x]";
        auto refused = parse(stray);
        ASSERT_FALSE(refused);
        std::size_t line = 1, column = 1;
        for (char c : "[1," + run) {
            ++column;
            if (c == '\n') {
                ++line;
                column = 1;
            }
        }
        EXPECT_EQ(refused.error().message, "expected value at line " + std::to_string(line) +
                                               " column " + std::to_string(column));
    }
}

// Each bad sequence is put after valid text inside a string, so the reader has to find it in the
// middle of its work.
TEST(Parse, RefusesInvalidUtf8InStrings) {
    const std::string_view bad[] = {
        "\x80",             // stray continuation byte
        "\xc0\x80",         // overlong NUL
        "\xc1\xbf",         // overlong two-byte form
        "\xe0\x80\xaf",     // overlong three-byte form
        "\xf0\x80\x80\xaf", // overlong four-byte form
        "\xed\xa0\x80",     // UTF-16 surrogate D800 encoded in UTF-8
        "\xed\xbf\xbf",     // surrogate DFFF
        "\xf4\x90\x80\x80", // above U+10FFFF
        "\xf5\x80\x80\x80", // lead byte never used
        "\xff",
        "\xc3",     // truncated before the closing quote
        "\xe2\x82", // truncated three-byte form
        "\xc3\x28", // lead byte without continuation
    };
    for (std::string_view bytes : bad) {
        // The eight bytes before the bad sequence put its first byte at column 9. That holds for
        // truncated forms too: the error points at the lead byte, not at the byte where a
        // continuation was missed.
        std::string text = "[\"ok\",\"a" + std::string(bytes) + "\"]";
        // PrintToString writes the bytes as escapes, which keeps the trace readable. The name
        // testing must find the global namespace here; including read_value.hpp would bring
        // kesmo::json::testing into view first and break this call.
        SCOPED_TRACE(testing::PrintToString(text));
        auto value = parse(text);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().message, "stream did not contain valid UTF-8 at line 1 column 9");
        EXPECT_FALSE(validate(text));
    }
    // The largest forms of each length are fine.
    EXPECT_TRUE(parse("\"\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf\xed\x9f\xbf\xee\x80\x80\""));
}

// Wraps a single 0 in the given number of containers: a depth of 2 with brackets gives "[[0]]".
// The opening part may be longer than one byte, which is how objects are nested through a member
// name.
std::string nested(int depth, std::string_view open, std::string_view close) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += "0";
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

TEST(Parse, AcceptsNestingTo127AndRefuses128) {
    // Arrays and objects share one limit, so both are taken through the same checks.
    for (auto [open, close] : {std::pair{"[", "]"}, std::pair{"{\"a\":", "}"}}) {
        SCOPED_TRACE(open);
        EXPECT_TRUE(parse(nested(127, open, close)));
        EXPECT_TRUE(validate(nested(127, open, close)));
        std::string deep = nested(128, open, close);
        // The error points at the opening bracket that goes one too deep, after 127 complete
        // openings. That is column 128 for "[" and column 636 for the five bytes of an object
        // opening.
        std::size_t column = 127 * std::string_view(open).size() + 1;
        std::string message = "recursion limit exceeded at line 1 column " + std::to_string(column);
        auto value = parse(deep);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().message, message);
        auto checked = validate(deep);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().message, message);
    }
    // Brackets inside strings, also after an escaped quote, do not count.
    std::string with_strings = "[\"[[[{{{\\\"[[[\"," + nested(126, "[", "]") + "]";
    // One outer array and 126 inner ones make exactly 127, so counting even one bracket from the
    // string would refuse the text.
    EXPECT_TRUE(parse(with_strings));
    // Very deep input fails without exhausting the stack.
    EXPECT_FALSE(parse(nested(100000, "[", "]")));
}

// The bracket-only check agrees with the reader's limit and sees nothing
// else: a text broken in every other way passes it.
TEST(CheckNesting, RefusesWhatTheReaderRefusesForDepthAlone) {
    for (auto [open, close] : {std::pair{"[", "]"}, std::pair{"{\"a\":", "}"}}) {
        SCOPED_TRACE(open);
        EXPECT_TRUE(check_nesting(nested(127, open, close)));
        const auto deep = check_nesting(nested(128, open, close));
        ASSERT_FALSE(deep);
        // The message has no line and column here, unlike the reader's for the same text.
        EXPECT_EQ(deep.error().message, "recursion limit exceeded");
    }
    // The same texts moved across eight-byte boundaries, with runs of
    // plain bytes and escapes inside strings in between.
    const std::string pad = "  \"plain text, no brackets\": 12345678, ";
    // Each text comes with whether it must pass. The refused rows that start with a string reach
    // 128 as one outer array plus 127 inner containers. In the first of them the string ends in an
    // escaped backslash; taking the quote after it for an escaped one would leave the scan inside
    // the string and hide the brackets that follow.
    const std::pair<std::string, bool> texts[] = {
        {"[\"[[[{{{\\\"[[[\"," + nested(126, "[", "]") + "]", true},
        {"]]]}}} not json [1, }", true},
        {"[\"a\\\\\", " + nested(127, "{\"k\":", "}") + "]", false},
        {"[\"\\\\\\\"[\"," + nested(127, "[", "]") + "]", false},
        // Closing brackets first do not lower the limit for what follows.
        {"]]]]" + nested(128, "[", "]"), false},
    };
    // Nine shifts place the start of each text at every offset within eight bytes and then once
    // more at the first. The padding goes in after the outer bracket, where it adds no depth, so
    // the expected answer stays the same.
    for (const auto& [text, passes] : texts)
        for (std::size_t shift = 0; shift < 9; ++shift) {
            SCOPED_TRACE(shift);
            const std::string moved =
                std::string(shift, ' ') + (text.front() == '[' ? "[" + pad + text.substr(1) : text);
            EXPECT_EQ(check_nesting(moved).has_value(), passes) << moved.substr(0, 60);
        }
}

// Blanks around the string are allowed, but a value of another type or a second value is an error.
// The type error names what was found instead of reporting a syntax error, because 12 is valid
// JSON.
TEST(DecodeString, DecodesOneStringValue) {
    EXPECT_EQ(decode_string(" \"a\\u00e9\\n\" "), "a\xc3\xa9\n");
    EXPECT_EQ(decode_string("\"\""), "");
    auto number = decode_string("12");
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error().message,
              "invalid type: integer `12`, expected a string at line 1 column 1");
    auto trailing = decode_string("\"a\" \"b\"");
    ASSERT_FALSE(trailing);
    EXPECT_EQ(trailing.error().message, "trailing characters at line 1 column 5");
}

} // namespace
} // namespace kesmo::json
