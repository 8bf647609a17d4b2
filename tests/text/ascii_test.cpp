#include <string>

#include <gtest/gtest.h>

#include <kesmo/text/ascii.hpp>

namespace kesmo::text {
namespace {

TEST(AsciiCase, OnlyAToZFold) {
    static_assert(to_ascii_lower('A') == 'a' && to_ascii_lower('Z') == 'z');
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        const char expected = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : byte;
        EXPECT_EQ(to_ascii_lower(byte), expected) << c;
    }
    // Bytes beside the letters and outside ASCII stay: "@[`{", a Latin-1 "É",
    // the UTF-8 "É" and "İ".
    EXPECT_EQ(ascii_lowercase("@AZ[`az{\xC9\xC3\x89\xC4\xB0"), "@az[`az{\xC9\xC3\x89\xC4\xB0");
    EXPECT_EQ(ascii_lowercase(""), "");
}

TEST(AsciiCase, EqualityIgnoresOnlyAsciiCase) {
    struct Row {
        const char* a;
        const char* b;
        bool equal;
    };
    const Row rows[] = {
        {"", "", true},
        {"Bearer", "bEARER", true},
        {"text/Event-Stream", "text/event-stream", true},
        {"kesmo", "kesmop", false},
        {"[", "{", false}, // differ by 0x20 but are no letters
        {"@", "`", false},
        {"\xC3\x89", "\xC3\xA9", false}, // UTF-8 "É" and "é"
        {"\xC9", "\xE9", false},         // Latin-1 "É" and "é"
        {"\xC3\x89x", "\xC3\x89X", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " | " + row.b);
        EXPECT_EQ(equals_ignoring_ascii_case(row.a, row.b), row.equal);
        EXPECT_EQ(equals_ignoring_ascii_case(row.b, row.a), row.equal);
    }
}

} // namespace
} // namespace kesmo::text
