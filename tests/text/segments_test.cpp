#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/text/segments.hpp>

namespace kesmo::text {
namespace {

TEST(Segments, GraphemeClusters) {
    struct Row {
        std::string text;
        std::size_t expected;
    };
    const Row rows[] = {
        {"", 0},
        {"abc", 3},
        {"e\xCC\x81", 1},                                        // e and a combining accent
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xAB", 2}, // a flag, then half of one
        {"\r\n", 1},
        {"a\xFF\xFE"
         "b",
         4},             // each invalid byte is one replacement character
        {"\xE2\x82", 1}, // a sequence cut short
    };
    for (const Row& row : rows)
        EXPECT_EQ(grapheme_cluster_count(row.text), row.expected) << row.text;
}

TEST(Segments, WordsBetweenWhiteSpace) {
    using Words = std::vector<std::string_view>;
    EXPECT_EQ(white_space_words("  one\ttwo\xC2\xA0three\xE3\x80\x80"),
              (Words{"one", "two", "three"}));
    EXPECT_EQ(white_space_words("a\xC2\x85"
                                "b\xE2\x80\x8B"
                                "c"),
              (Words{"a", "b\xE2\x80\x8B"
                          "c"}));
    EXPECT_EQ(white_space_words("x\xFFy z"), (Words{"x\xFFy", "z"}));
    EXPECT_EQ(white_space_words(" \n "), Words{});
}

TEST(Segments, SimpleLowerCase) {
    EXPECT_EQ(simple_lowercase("\xC3\x89T\xC3\x89 MP3"), "\xC3\xA9t\xC3\xA9 mp3");
    // One code point for one: no final sigma, no dotted i expansion.
    EXPECT_EQ(simple_lowercase("\xCE\xA3\xCE\x91\xCE\xA3"), "\xCF\x83\xCE\xB1\xCF\x83");
    EXPECT_EQ(simple_lowercase("\xC4\xB0"), "i");
    EXPECT_EQ(simple_lowercase("A\xFF\xC3"), "a\xFF\xC3");
}

} // namespace
} // namespace kesmo::text
