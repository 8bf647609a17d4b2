/*
 * Checks the JSON reader against the compact writer and against exact error messages. Good input
 * is parsed, written back and also validated; bad input must fail in parse and in validate with
 * the same text, so the two have to change together.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <kesmo/project/json.hpp>

namespace kesmo::json {
namespace {

struct RoundTrip {
    const char* input;
    const char* compact;
};

TEST(Parse, RoundTripsThroughTheCompactWriter) {
    // Numbers keep their spelling, so 1.0 and 1e3 are not rewritten, while members come out sorted
    // by name and the last of two equal names wins. A surrogate pair becomes one four-byte
    // character.
    const RoundTrip cases[] = {
        {"null", "null"},
        {" true ", "true"},
        {"false", "false"},
        {"0", "0"},
        {"-0", "-0"},
        {"1.0", "1.0"},
        {"1e3", "1e3"},
        {"-12.5E-3", "-12.5E-3"},
        {"\"a\\/b\"", "\"a/b\""},
        {"\"\\u00e9\\ud83d\\ude00\"", "\"\xc3\xa9\xf0\x9f\x98\x80\""},
        {"[ 1 , [ ] , { } ]", "[1,[],{}]"},
        {"{ \"b\" : 1 , \"a\" : [ true ] }", "{\"a\":[true],\"b\":1}"},
        {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
        {"\t\r\n[\"x\"]\n", "[\"x\"]"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.input);
        auto value = parse(row.input);
        ASSERT_TRUE(value) << value.error().message;
        EXPECT_EQ(write_compact(*value), row.compact);
        EXPECT_TRUE(validate(row.input));
    }
}

struct ReadError {
    const char* input;
    const char* message;
};

TEST(Parse, ReportsErrorsWithLineAndColumn) {
    // Lines and columns count from 1. In the second line " 2,]" the bracket is column 4, while a
    // number out of range is reported where it starts.
    const ReadError cases[] = {
        {"", "unexpected end of input at line 1 column 1"},
        {"[1] x", "trailing characters at line 1 column 5"},
        {"[1,\n 2,]", "trailing comma at line 2 column 4"},
        {"1e400", "number out of range at line 1 column 1"},
        {"[\"\xff\"]", "stream did not contain valid UTF-8 at line 1 column 3"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.input);
        auto value = parse(row.input);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().message, row.message);
        auto checked = validate(row.input);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().message, row.message);
    }
}

} // namespace
} // namespace kesmo::json
