/*
 * Exercises the value types directly: equality, numbers made from C++ values, the sorted Object,
 * the MemberList that builds one, and lookups by name or pointer. Expected contents are mostly
 * given as compact text, which shows order and values at once. Two rules run through the tests: a
 * number is its text, and the last value set for a name wins.
 */
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>

#include "read_value.hpp"

namespace kesmo::json {
namespace {

using testing::read;

// Member order and blanks in the source text make no difference, while array order does. Numbers
// of equal value but different spelling, such as 1 and 1.0, are unequal.
TEST(Equality, ComparesNumbersByTextAndContainersMemberByMember) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"1", "1", true},
        {"1", "1.0", false},
        {"1", "1e0", false},
        {"1.0", "1e0", false},
        {"0", "-0", false},
        {"\"1\"", "1", false},
        {"null", "false", false},
        {"true", "true", true},
        {"[1,2]", "[1,2]", true},
        {"[1,2]", "[2,1]", false},
        {"[1]", "[1,1]", false},
        {"{\"a\":1,\"b\":2}", "{ \"b\":2, \"a\":1 }", true},
        {"{\"a\":1}", "{\"a\":1,\"b\":2}", false},
        {"{\"a\":1}", "{\"b\":1}", false},
        {"{\"a\":[{}]}", "{\"a\":[[]]}", false},
        {"{\"a\":0,\"a\":1}", "{\"a\":1}", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        EXPECT_EQ(read(row.a) == read(row.b), row.equal);
    }
}

TEST(Value, MadeNumbersUseTheirOneText) {
    EXPECT_EQ(Value::integer(0).number_text(), "0");
    // The smallest 64-bit integer has no positive counterpart in its type, so a conversion that
    // negates first and then writes the digits would overflow.
    EXPECT_EQ(Value::integer(std::numeric_limits<std::int64_t>::min()).number_text(),
              "-9223372036854775808");
    // A whole double keeps its ".0", which keeps it distinct from the integer 57 when compared or
    // read back.
    EXPECT_EQ(Value::from_double(57.0).number_text(), "57.0");
    EXPECT_EQ(Value::from_double(1e16).number_text(), "1e+16");
    // JSON has no spelling for NaN, so the result is null rather than a number.
    EXPECT_TRUE(Value::from_double(std::numeric_limits<double>::quiet_NaN()).is_null());
    EXPECT_NE(Value::integer(1), Value::from_double(1.0));
    EXPECT_EQ(Value::from_double(1.0), read("1.0"));
}

TEST(Object, KeepsMembersSortedWithOneValuePerName) {
    Object object{{"b", Value::integer(1)}, {"a", Value::integer(2)}, {"b", Value::integer(3)}};
    ASSERT_EQ(object.size(), 2u);
    EXPECT_EQ(object.begin()->first, "a");
    EXPECT_EQ(*object.find("b"), Value::integer(3));

    object["c"] = "new";
    object.set("a", Value::integer(5));
    EXPECT_EQ(write_compact(Value(object)), "{\"a\":5,\"b\":3,\"c\":\"new\"}");
    EXPECT_TRUE(object.contains("c"));
    EXPECT_TRUE(object.erase("b"));
    EXPECT_FALSE(object.erase("b"));
    EXPECT_EQ(object.find("b"), nullptr);
    // Looking up an absent name with brackets adds it with a null value, unlike find. That is why
    // the size is 3 afterwards: a, c and missing.
    EXPECT_TRUE(object["missing"].is_null());
    EXPECT_EQ(object.size(), 3u);

    std::vector<Object::Member> members;
    for (auto [name, number] : {std::pair{"z", 1}, {"y", 2}, {"z", 3}, {"x", 4}, {"y", 5}})
        members.emplace_back(name, Value::integer(number));
    auto built = Object::from_unsorted(std::move(members));
    EXPECT_EQ(write_compact(Value(built)), "{\"x\":4,\"y\":5,\"z\":3}");

    // Byte order where names share long beginnings, one is the start of
    // another, or bytes are zero or above 0x7f.
    const std::vector<std::string> names{
        "rotation_y", "rotation_x", "rotation",  "",          std::string("rot\0", 4),
        "rot",        "\xc3\xa9",   "rotationZ", "rotation_x"};
    std::vector<Object::Member> long_names;
    // Each value is the position of its name in the list, so the value found later tells which of
    // the two "rotation_x" entries was kept.
    for (std::size_t i = 0; i < names.size(); ++i)
        long_names.emplace_back(names[i], Value::integer(static_cast<std::int64_t>(i)));
    const Object sorted = Object::from_unsorted(std::move(long_names));
    // Leaves out the last name, the repeated one, so that eight distinct names remain.
    std::vector<std::string> expected(names.begin(), names.end() - 1);
    // std::string compares bytes as unsigned, which puts é after all the ASCII names, "rot" before
    // "rot" with a zero byte, and "rotationZ" before "rotation_x".
    std::ranges::sort(expected);
    std::vector<std::string> got;
    for (const auto& [name, value] : sorted)
        got.push_back(name);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(*sorted.find("rotation_x"), Value::integer(8));

    // Appending in name order; a name out of order is set where it belongs.
    Object appended;
    // Three names end up in the object, so the reserved size is no upper limit.
    appended.reserve(2);
    appended.append("b", Value::integer(1));
    appended.append("d", Value::integer(2));
    appended.append("a", Value::integer(3));
    // Repeating the last name replaces its value, 2 becoming 4, and adds no second member.
    appended.append("d", Value::integer(4));
    EXPECT_EQ(write_compact(Value(appended)), "{\"a\":3,\"b\":1,\"d\":4}");
    EXPECT_EQ(write_compact(Value(Object{
                  {"b", Value::integer(1)}, {"a", Value::integer(2)}, {"b", Value::integer(3)}})),
              "{\"a\":2,\"b\":3}");
}

TEST(MemberList, SortsOnceAndKeepsTheLastValueOfAName) {
    MemberList first(Object{{"b", Value::integer(1)}, {"d", Value::integer(2)}});
    first.set("a", Value::integer(3));
    first.set("d", Value::integer(4));
    first.set("c", Value::integer(5));
    first.erase("c");

    MemberList later;
    later.set("b", Value::integer(6));
    later.set("e", Value::integer(7));
    // The entries taken over count as set after those already present, so b goes from 1 to 6.
    first.take(std::move(later));
    // Set after the take, so it replaces the 7 that came with it.
    first.set("e", Value::integer(8));
    EXPECT_EQ(write_compact(Value(std::move(first).done())), "{\"a\":3,\"b\":6,\"d\":4,\"e\":8}");

    EXPECT_TRUE(MemberList().done().empty());
}

TEST(Value, LenientReadsAndPointers) {
    Value doc =
        read(R"({"timelines":{"timelines":[{"id":1},{"id":2.0}]},"a/b":{"~":true},"n":null})");
    // The empty pointer names the document itself, by address and not as a copy.
    EXPECT_EQ(doc.at_pointer(""), &doc);
    const Value* second = doc.at_pointer("/timelines/timelines/1/id");
    ASSERT_NE(second, nullptr);
    // 2.0 is not an integer by its spelling, though it can be read as a double.
    EXPECT_EQ(second->as_integer(), std::nullopt);
    EXPECT_EQ(second->as_double(), 2.0);
    EXPECT_EQ(doc.at_pointer("/timelines/timelines/0/id")->as_integer(), 1);
    // In a pointer ~1 stands for a slash and ~0 for a tilde, so this leads through the member
    // "a/b" to the member "~".
    EXPECT_TRUE(doc.at_pointer("/a~1b/~0")->is_true());
    // An index past the end, one with a leading zero, a negative one, a step into null and a
    // pointer without its leading slash all give a null pointer rather than an error.
    EXPECT_EQ(doc.at_pointer("/timelines/timelines/2"), nullptr);
    EXPECT_EQ(doc.at_pointer("/timelines/timelines/01"), nullptr);
    EXPECT_EQ(doc.at_pointer("/timelines/timelines/-1"), nullptr);
    EXPECT_EQ(doc.at_pointer("/n/x"), nullptr);
    EXPECT_EQ(doc.at_pointer("timelines"), nullptr);
    // A member that holds null is found; only an absent one gives a null pointer.
    EXPECT_TRUE(doc.at_pointer("/n")->is_null());
    EXPECT_FALSE(doc.at_pointer("/n")->is_true());
    EXPECT_EQ(doc.find("n"), doc.at_pointer("/n"));
    EXPECT_EQ(Value::integer(3).find("n"), nullptr);
    EXPECT_EQ(Value("x").as_integer(), std::nullopt);
}

} // namespace
} // namespace kesmo::json
