/*
 * Compares the writer's output byte for byte, for single quoted strings and for whole values. The
 * appending functions are also given a string that already has text in it, which must stay in
 * front.
 */
#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>

namespace kesmo::json {
namespace {

TEST(Writer, EscapesOnlyWhatJsonRequires) {
    // Tab, control byte 0x01 and é: \t, \u0001 and the bytes of é unchanged.
    EXPECT_EQ(quote("a\tb\x01"
                    "c\xc3\xa9"),
              "\"a\\tb\\u0001c\xc3\xa9\"");
    // The slash needs no escape and is written plain, although the reader accepts an escaped one.
    EXPECT_EQ(quote("\"\\/\b\f\n\r"), "\"\\\"\\\\/\\b\\f\\n\\r\"");
    // The length is given because the text starts with a zero byte. Of the three bytes only 0x7f
    // is written as it is.
    EXPECT_EQ(quote(std::string("\0\x1f\x7f", 3)), "\"\\u0000\\u001f\x7f\"");
    EXPECT_EQ(quote(""), "\"\"");
    std::string out = "x";
    append_quoted(out, "y");
    EXPECT_EQ(out, "x\"y\"");
}

TEST(Writer, WritesCompactTextWithMembersInByteOrder) {
    // Upper case sorts before lower case, and é, whose first byte is 0xc3, comes last.
    Object object{{"b", Value::integer(-3)},
                  {"a", Array{Value(), true, false, "s"}},
                  {"\xc3\xa9", Object{}},
                  {"B", Array{}}};
    Value value(object);
    EXPECT_EQ(write_compact(value),
              "{\"B\":[],\"a\":[null,true,false,\"s\"],\"b\":-3,\"\xc3\xa9\":{}}");
    std::string out = "[";
    append_compact(out, Value::from_double(0.5));
    EXPECT_EQ(out, "[0.5");
    EXPECT_EQ(write_compact(Value::number("1e3")), "1e3");
}

} // namespace
} // namespace kesmo::json
