#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>

namespace kesmo::json {
namespace {

struct Scene {
    std::int64_t id = 0;
    std::string name;
    bool flag = true;
    std::int32_t small = 0;
    Span extra;
};

// A typed view as the manifest views read it.
Result<Scene> read_scene(std::string_view text) {
    Cursor cursor(text);
    Scene scene;
    ViewFields fields{"id", "name", "flag", "small", "extra"};
    KESMO_TRY(cursor.read_object([&](std::string_view key, Cursor& c) -> Result<void> {
        switch (KESMO_TRY(fields.see(c, key))) {
        case 0:
            scene.id = KESMO_TRY(c.read_integer());
            return {};
        case 1:
            scene.name = KESMO_TRY(c.read_string());
            return {};
        case 2:
            scene.flag = KESMO_TRY(c.read_flag());
            return {};
        case 3:
            scene.small = KESMO_TRY(c.read_small_integer());
            return {};
        case 4:
            scene.extra = KESMO_TRY(c.skip_value());
            return {};
        default:
            KESMO_TRY(c.skip_value());
            return {};
        }
    }));
    KESMO_TRY(fields.require(cursor, {"id", "name"}));
    KESMO_TRY(cursor.finish());
    return scene;
}

TEST(Cursor, ReadsAViewMemberByMember) {
    std::string_view text = R"( {"unknown": {"deep": [1, {"x": null}]}, "name": "Sc\u00e8ne",
        "extra" : [ 1,2 ] , "id": -7, "small": 2147483647, "flag": false } )";
    auto scene = read_scene(text);
    ASSERT_TRUE(scene) << scene.error().message;
    EXPECT_EQ(scene->id, -7);
    EXPECT_EQ(scene->name, "Sc\xc3\xa8ne");
    EXPECT_FALSE(scene->flag);
    EXPECT_EQ(scene->small, 2147483647);
    EXPECT_EQ(scene->extra.of(text), "[ 1,2 ]");

    auto defaults = read_scene(R"({"name":"a","id":1})");
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(defaults->flag);
}

TEST(Cursor, ReportsViewErrors) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"({"name":"x"})", "missing field `id` at line 1 column 13"},
        {R"({"id":1,"id":2,"name":"x"})", "duplicate field `id` at line 1 column 14"},
        {R"({"id":1,"name":"x","other":[1,]})", "trailing comma at line 1 column 31"},
        {R"({"id":1,"name":"x","other":"\ud800"})",
         "lone surrogate in \\u escape at line 1 column 29"},
        {R"({"id":"1","name":"x"})", "invalid type: string \"1\", expected i64 at line 1 column 7"},
        {R"({"id":1.5,"name":"x"})",
         "invalid type: floating point `1.5`, expected i64 at line 1 column 7"},
        {R"({"id":1e3,"name":"x"})",
         "invalid type: floating point `1e3`, expected i64 at line 1 column 7"},
        {R"({"id":9223372036854775808,"name":"x"})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 7"},
        {R"({"id":1,"small":-2147483649,"name":"x"})",
         "invalid value: integer `-2147483649`, expected i32 at line 1 column 17"},
        {R"({"id":1,"name":"x","flag":"abc"})",
         "invalid type: string \"abc\", expected a boolean at line 1 column 27"},
        {R"({"id":1,"name":"x","flag":null})",
         "invalid type: null, expected a boolean at line 1 column 27"},
        {R"({"id":1,"name":["x"]})",
         "invalid type: sequence, expected a string at line 1 column 16"},
        {R"({"id":1,"name":{}})", "invalid type: map, expected a string at line 1 column 16"},
        {R"({"id":true})", "invalid type: boolean `true`, expected i64 at line 1 column 7"},
        {R"([])", "invalid type: sequence, expected a map at line 1 column 1"},
        {R"({"id":1,"name":"x"} x)", "trailing characters at line 1 column 21"},
        {R"({"id":1,"name":"x")", "unexpected end of input at line 1 column 19"},
        {R"({"id":1 "name":"x"})", "expected `,` or `}` at line 1 column 9"},
        {R"({"id":1,})", "trailing comma at line 1 column 9"},
        {R"({"id" 1})", "expected `:` at line 1 column 7"},
        {R"({"id":tru})", "expected value at line 1 column 7"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        auto scene = read_scene(row.text);
        ASSERT_FALSE(scene);
        EXPECT_EQ(scene.error().message, row.message);
    }
}

TEST(Cursor, WorksOnARangeWithPositionsOfTheWholeText) {
    std::string_view text = "xx\n[{\"a\\u0062\": 5, \"c\": [null, \"s\", 2.50]}] yy";
    Cursor cursor(text, Span{3, 44});
    ASSERT_TRUE(cursor.begin_array());
    ASSERT_EQ(cursor.next_element(), true);
    ASSERT_EQ(cursor.peek(), Kind::object);
    ASSERT_TRUE(cursor.begin_object());
    auto name = cursor.next_member();
    ASSERT_TRUE(name);
    EXPECT_EQ(**name, "ab"); // decoded
    EXPECT_EQ(cursor.read_number_text(), "5");
    name = cursor.next_member();
    ASSERT_TRUE(name && *name);
    EXPECT_EQ(**name, "c");
    std::vector<std::string> seen;
    ASSERT_TRUE(cursor.read_array([&](Cursor& c) -> Result<void> {
        if (KESMO_TRY(c.take_null())) {
            seen.push_back("null");
            return {};
        }
        Kind kind = KESMO_TRY(c.peek());
        Span span = KESMO_TRY(c.skip_value());
        seen.push_back(std::to_string(static_cast<int>(kind)) + ":" + std::string(span.of(text)));
        return {};
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"null", "3:\"s\"", "2:2.50"}));
    auto closed = cursor.next_member();
    ASSERT_TRUE(closed);
    EXPECT_FALSE(*closed);
    EXPECT_EQ(cursor.next_element(), false);
    EXPECT_TRUE(cursor.finish());
    EXPECT_EQ(cursor.position(), 44u);

    auto past = Cursor(text, Span{3, 47});
    ASSERT_TRUE(past.skip_value());
    auto trailing = past.finish();
    ASSERT_FALSE(trailing);
    EXPECT_EQ(trailing.error().message, "trailing characters at line 2 column 42");
    EXPECT_EQ(past.error_at("custom", 4).message, "custom at line 2 column 2");
}

TEST(Cursor, ReadsValuesAndRefusesMissingOnes) {
    Cursor cursor(" [1, {\"b\":2,\"a\":1}] ");
    auto value = cursor.read_value();
    ASSERT_TRUE(value);
    EXPECT_EQ(write_compact(*value), "[1,{\"a\":1,\"b\":2}]");
    auto end = cursor.peek();
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().message, "unexpected end of input at line 1 column 21");
    EXPECT_EQ(cursor.take_null(), false);

    Cursor bad("?");
    auto kind = bad.peek();
    ASSERT_FALSE(kind);
    EXPECT_EQ(kind.error().message, "expected value at line 1 column 1");
    Cursor not_null("nil");
    EXPECT_FALSE(not_null.take_null());
}

TEST(Cursor, CountsOpenContainersInTheNestingLimit) {
    std::string text(200, '[');
    Cursor cursor(text);
    for (int level = 1; level <= max_depth; ++level) {
        ASSERT_TRUE(cursor.begin_array()) << level;
        ASSERT_EQ(cursor.next_element(), true);
    }
    auto deeper = cursor.begin_array();
    ASSERT_FALSE(deeper);
    EXPECT_EQ(deeper.error().message, "recursion limit exceeded at line 1 column 128");

    std::string nested = "[[[" + std::string(125, '[') + std::string(125, ']') + "]]]";
    Cursor outer(nested);
    ASSERT_TRUE(outer.begin_array());
    ASSERT_EQ(outer.next_element(), true);
    auto skipped = outer.skip_value(); // 127 more levels inside one open array
    ASSERT_FALSE(skipped);
    EXPECT_EQ(skipped.error().message, "recursion limit exceeded at line 1 column 128");
    Cursor read(nested);
    ASSERT_TRUE(read.begin_array());
    ASSERT_EQ(read.next_element(), true);
    EXPECT_FALSE(read.read_value());
}

TEST(ViewFields, TellsNamedMembersApart) {
    Cursor cursor("{}");
    ViewFields fields{"a", "b"};
    EXPECT_EQ(fields.see(cursor, "b"), 1);
    EXPECT_EQ(fields.see(cursor, "z"), -1);
    EXPECT_EQ(fields.see(cursor, "z"), -1); // unnamed members may repeat
    EXPECT_TRUE(fields.seen("b"));
    EXPECT_FALSE(fields.seen("a"));
    EXPECT_TRUE(fields.require(cursor, {"b"}));
    auto missing = fields.require(cursor, {"b", "a"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "missing field `a` at line 1 column 1");
}

} // namespace
} // namespace kesmo::json
