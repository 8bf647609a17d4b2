// The pieces of a stage text edit that stand alone: packed colours and the
// decision whether a change lands on a key.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/properties/text_format.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

// Components are read as red, green, blue, alpha, and the packed number holds alpha in its top
// byte. [255,0,0,255] becomes 0xFFFF0000, which is 4294901760 unsigned and -65536 as a signed
// 32-bit number. With alpha 127 the top bit stays clear, so that colour is positive. A component
// of 256, -1, null or 1.5 fails the whole colour; it is not clamped or rounded.
TEST(ReadTextColor, PacksArgbAsASigned32BitNumber) {
    struct Row {
        const char* components;
        std::optional<std::int32_t> expected; // nothing: "Invalid text color"
    };
    const Row rows[] = {
        {"[255,0,0,255]", -65536},        {"[0,0,0,255]", -16777216},
        {"[255,0,0,0]", 16711680},        {"[255,255,255,255]", -1},
        {"[0,0,0,127]", 2130706432},      {"[256,0,0,255]", std::nullopt},
        {"[0,null,0,255]", std::nullopt}, {"[0,0,-1,255]", std::nullopt},
        {"[0,0,0,1.5]", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.components);
        const json::Value components = parse(row.components);
        const auto color = read_text_color(components.as_array());
        if (row.expected) {
            ASSERT_TRUE(color) << color.error().message;
            EXPECT_EQ(*color, *row.expected);
        } else {
            ASSERT_FALSE(color);
            EXPECT_EQ(color.error().message, "Invalid text color");
        }
    }
}

// Where the code has an animated value, the result follows its comparison with the new value, even
// if the code is missing from the changed set. Where it has none, membership of that set decides.
TEST(PropertyNeedsKey, ComparesWithWhatTheAnimationShows) {
    // Box height has no entry here, which is why the last row expects no key although its code is
    // marked as changed.
    const std::vector<TextPropertyChange> changes = {
        {text_channel::html, "html", json::Value("<p>a</p>")},
        {text_channel::bold, "bold", json::Value(true)},
        {text_channel::font_size, "fontSize", json::Value::integer(20)},
        {text_channel::color, "color", json::Value::integer(-65536)},
        {text_channel::letter_space, "letterSpace", json::Value::integer(-3)},
        {text_channel::word_space, "wordSpace", json::Value::integer(0)},
        {text_channel::highlight_color, "highlightColor", json::Value::integer(0)},
    };
    struct Row {
        const char* name;
        std::int64_t code;
        const char* animated; // the animated value, or nullptr for none
        bool changed;
        bool expected;
    };
    // Both sides are normalised before they are compared. 4294901760 less 2^32 is -65536, the new
    // colour; 19.5 rounds to 20 and matches, 20.6 rounds to 21 and does not; -2.5 rounds to -3. A
    // null highlight colour differs from the new value 0.
    const Row rows[] = {
        {"the same colour read unsigned", text_channel::color, "4294901760", false, false},
        {"another colour", text_channel::color, "-16777216", false, true},
        {"a colour animated as no integer", text_channel::color, "\"red\"", false, true},
        {"a size that rounds to the new one", text_channel::font_size, "19.5", false, false},
        {"a size that rounds away", text_channel::font_size, "20.6", false, true},
        {"a negative half rounds away from zero", text_channel::letter_space, "-2.5", false, false},
        {"a colour against a value of no colour", text_channel::highlight_color, "null", false,
         true},
        {"the html shown", text_channel::html, "\"<p>a</p>\"", false, false},
        {"other html", text_channel::html, "\"<p>b</p>\"", true, true},
        {"not animated and changed", text_channel::bold, nullptr, true, true},
        {"not animated and unchanged", text_channel::word_space, nullptr, false, false},
        {"no text property", text_channel::box_height, nullptr, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AnimatedValues animated;
        // A null pointer leaves the map without an entry, which is a different case from the text
        // "null", an entry that holds JSON null.
        if (row.animated != nullptr)
            animated.emplace(row.code, parse(row.animated));
        ChangedCodes changed;
        if (row.changed)
            changed.insert(row.code);
        EXPECT_EQ(property_needs_key(changes, animated, changed, row.code), row.expected);
    }
}

// An id that is no integer, such as "1", falls back to 0 just as -1 does. The current layout also
// depends on the mode: hCurrentId 3 counts while responsiveMode is true and gives the base pair
// while it is false.
TEST(LayoutPairOf, CountsIdsBelowOneAsTheBase) {
    EXPECT_EQ(layout_pair_of(parse(R"({"hLayoutId":2,"vLayoutId":1})")), (LayoutPair{2, 1}));
    EXPECT_EQ(layout_pair_of(parse(R"({"hLayoutId":-1,"vLayoutId":"1"})")), (LayoutPair{}));
    EXPECT_EQ(current_text_layout(parse(R"({"responsiveMode":true,"hCurrentId":3})")),
              (LayoutPair{3, 0}));
    EXPECT_EQ(current_text_layout(parse(R"({"responsiveMode":false,"hCurrentId":3})")),
              (LayoutPair{}));
}

} // namespace
} // namespace kesmo::project
