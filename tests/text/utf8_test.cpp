/*
 * Checks the UTF-8 functions from the single sequence up: measuring one, finding the first invalid
 * offset in a text, replacing invalid parts, encoding code points and decoding input that arrives
 * in pieces. UTF-16 lengths and ASCII case folding are tested alongside.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::text {
namespace {

using namespace std::string_literals;

const std::string replacement = "\xEF\xBF\xBD";

TEST(Utf8SequenceLength, ValidFormsAndMaximalInvalidSubparts) {
    struct Row {
        const char* name;
        std::string bytes;
        int length;
    };
    // A negative length counts the bytes of an invalid part. E0 80 AF gives -1 because E0 needs A0
    // to BF next, while F0 9F ( gives -2 because its first two bytes could begin a character. The
    // s suffix keeps the NUL, where a plain literal would make an empty string.
    const Row rows[] = {
        {"ASCII", "a\x80", 1},
        {"NUL", "\0"s, 1},
        {"two bytes", "\xC3\xA9", 2},
        {"largest of three bytes", "\xEF\xBF\xBF", 3},
        {"last before the surrogates", "\xED\x9F\xBF", 3},
        {"largest code point", "\xF4\x8F\xBF\xBF", 4},
        {"stray continuation", "\x80", -1},
        {"overlong two bytes", "\xC1\xBF", -1},
        {"overlong three bytes", "\xE0\x80\xAF", -1},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", -1},
        {"surrogate", "\xED\xA0\x80", -1},
        {"above U+10FFFF", "\xF4\x90\x80\x80", -1},
        {"never a lead", "\xF5\x80\x80\x80", -1},
        {"cut after the lead", "\xE2", -1},
        {"cut after two of three", "\xE2\x82", -2},
        {"cut after three of four", "\xF0\x9F\x8E", -3},
        {"third byte no continuation", "\xF0\x9F(", -2},
    };
    for (const Row& row : rows)
        EXPECT_EQ(utf8_sequence_length(row.bytes), row.length) << row.name;
}

TEST(Utf8Text, FirstInvalidOffsetAndLossyCopies) {
    // Past the eight-byte ASCII steps as well as inside them.
    EXPECT_FALSE(invalid_utf8_offset("plain ASCII text, \xC3\xA9 and \xF0\x9F\x8E\xAC"));
    EXPECT_EQ(invalid_utf8_offset("0123456789\xC0\xAF"), 10u);
    EXPECT_EQ(invalid_utf8_offset("\xE2\x82"), 0u);

    // E2 82 is one cut sequence and becomes one replacement. ED cannot be followed by A0, so ED,
    // A0 and 80 are replaced singly like FF, C0 and AF, which makes six after b.
    std::string out = "keep:";
    append_lossy_utf8(out, "a\xE2\x82"
                           "b\xFF\xC0\xAF\xED\xA0\x80\xC3\xA9");
    EXPECT_EQ(out, "keep:a" + replacement + "b" + replacement + replacement + replacement +
                       replacement + replacement + replacement + "\xC3\xA9");
}

TEST(Utf8Text, EncodesCodePointsOfEveryLength) {
    std::string out;
    for (char32_t code : {U'A', U'\u00e9', U'\u20ac', U'\U0001F3AC', U'\U0010FFFF'})
        append_code_point(out, code);
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC\xF4\x8F\xBF\xBF");
    EXPECT_FALSE(invalid_utf8_offset(out));
}

TEST(Utf8Text, Utf16LengthCountsAstralCharactersTwice) {
    EXPECT_EQ(utf16_length(""), 0u);
    EXPECT_EQ(utf16_length("a\xC3\xA9\xE2\x82\xAC"), 3u);
    // U+1F600 takes a surrogate pair, so two units and one for z.
    EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80z"), 3u);
}

TEST(AsciiText, TestsAndFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(text::is_ascii("plain text"));
    EXPECT_FALSE(text::is_ascii("caf\xC3\xA9"));
    EXPECT_EQ(text::ascii_lowercase("Show.KESMOPACK \xC3\x89"), "show.kesmopack \xC3\x89");
    EXPECT_TRUE(text::equals_ignoring_ascii_case("PreLoader", "preloader"));
    // The second bytes differ by 0x20, as ASCII cases do, yet must not fold.
    EXPECT_FALSE(text::equals_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));
    EXPECT_FALSE(text::equals_ignoring_ascii_case("preloader", "preloaders"));
}

TEST(LossyUtf8Decoder, JoinsSequencesCutBetweenPieces) {
    LossyUtf8Decoder decoder;
    std::string out;
    // F0 9F is held back until the next piece brings 8E AC. The last call passes true without
    // bytes, which turns the held E2 82 into one replacement.
    decoder.decode("a\xF0\x9F", out, false);
    EXPECT_EQ(out, "a");
    decoder.decode("\x8E\xAC"
                   "b\xE2\x82",
                   out, false);
    EXPECT_EQ(out, "a\xF0\x9F\x8E\xAC"
                   "b");
    decoder.decode("", out, true);
    EXPECT_EQ(out, "a\xF0\x9F\x8E\xAC"
                   "b" +
                       replacement);
}

} // namespace
} // namespace kesmo::text
