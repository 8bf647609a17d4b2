/*
 * Checks the conversions between a stored colour, an integer whose low 32 bits are alpha, red,
 * green and blue from the top byte down, and its # text. One table covers the stored-to-text
 * direction. The other covers text-to-stored and feeds its results back through the first, and a
 * list of refused texts pins the error message.
 */
#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/records/colour.hpp>

namespace kesmo::project {
namespace {

TEST(ColourText, ShowsOpaqueColoursWithSixDigitsAndOthersWithEight) {
    struct Case {
        std::string_view stored;
        std::string_view text;
    };
    // An alpha of 0xff is dropped from the text: -1 is 0xffffffff and shows as #ffffff.
    // -4294967297 lies below the 32-bit range, but its low 32 bits are again 0xffffffff.
    const Case cases[] = {
        {"-13668389", "#2f6fdb"}, // 0xff2f6fdb
        {"-1", "#ffffff"},
        {"-16777216", "#000000"},
        {"-2147483648", "#80000000"},
        {"0", "#00000000"},
        {"16711680", "#00ff0000"}, // red without alpha
        {"4294967295", "#ffffff"}, // the low 32 bits count
        {"-4294967297", "#ffffff"},
        {"1.0", "#00000000"}, // not an integer
        {R"("#ffffff")", "#00000000"},
        {"null", "#00000000"},
    };
    for (const auto& c : cases) {
        auto stored = json::parse(c.stored);
        ASSERT_TRUE(stored) << c.stored;
        EXPECT_EQ(colour_text(*stored), c.text) << c.stored;
    }
}

TEST(ColourText, ParsesSixOrEightHexDigitsOfEitherCase) {
    struct Case {
        std::string_view text;
        std::int32_t stored;
    };
    const Case cases[] = {
        {"#FF0000", -65536}, {"#2f6fdb", -13668389}, {"#80000000", INT32_MIN},  {"#ffffffff", -1},
        {"#FFFFFF", -1},     {"#00000000", 0},       {"#0aBcDeF1", 0x0abcdef1},
    };
    // The round trip compares numbers, since #ffffffff returns as the shorter #ffffff.
    for (const auto& c : cases) {
        auto stored = colour_from_text(c.text);
        ASSERT_TRUE(stored) << c.text;
        EXPECT_EQ(*stored, c.stored) << c.text;
        // Reading the stored colour back gives the canonical text.
        EXPECT_EQ(colour_from_text(colour_text(static_cast<std::uint32_t>(*stored))), *stored);
    }
}

TEST(ColourText, RefusesOtherTexts) {
    // Some refused texts have the right length but hold a space, a sign or 0x, which a lenient
    // number parser would accept.
    for (std::string_view text : {"FF0000", "#FF00", "#FF00000", "#GG0000", "# FF000", "#+f0000",
                                  "#0x0000", "#ff0000 ", "", "#", "##ff0000", "#ff00000000"}) {
        auto stored = colour_from_text(text);
        ASSERT_FALSE(stored) << text;
        EXPECT_EQ(stored.error().message, "Expected #RRGGBB or #AARRGGBB");
    }
}

} // namespace
} // namespace kesmo::project
