#include <string>

#include <gtest/gtest.h>

#include <kesmo/text/normalization.hpp>

namespace kesmo::text {
namespace {

TEST(Normalization, ComposesAndKeepsInvalidBytes) {
    struct Row {
        std::string text;
        std::string expected;
    };
    const Row rows[] = {
        {"plain.png", "plain.png"},
        {"A\xCC\x88.png", "\xC3\x84.png"},            // A and a combining diaeresis
        {"\xE1\x84\x80\xE1\x85\xA1", "\xEA\xB0\x80"}, // a Hangul syllable from its jamo
        {"e\xCC\x81\xFF"
         "e\xCC\x81",
         "\xC3\xA9\xFF\xC3\xA9"},     // each run apart
        {"\xE2\x84\xAB", "\xC3\x85"}, // the Angstrom sign is a singleton
    };
    for (const Row& row : rows)
        EXPECT_EQ(to_nfc(row.text), row.expected) << row.text;
}

TEST(Normalization, FullLowerCase) {
    struct Row {
        std::string text;
        std::string expected;
    };
    const Row rows[] = {
        {"A/B.HTML", "a/b.html"},
        {"\xC3\x84/X.html", "\xC3\xA4/x.html"},                   // Ä
        {"\xC4\xB0", "i\xCC\x87"},                                // İ becomes two code points
        {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"}, // a final sigma
        {"A\xFFZ", "a\xFFz"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(unicode_lowercase(row.text), row.expected) << row.text;
}

} // namespace
} // namespace kesmo::text
