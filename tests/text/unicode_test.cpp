/*
 * Checks the white space and alphanumeric classes on single code points, then the functions that
 * trim, measure and collapse white space in UTF-8 strings, and last the mapping of host names to
 * ASCII. The white space tables mix in cut and malformed sequences, which must come through as
 * ordinary text. The tests share no state, so their order does not matter.
 */
#include <string>

#include <gtest/gtest.h>

#include <kesmo/text/unicode.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::text {
namespace {

TEST(UnicodeClasses, WhiteSpaceIsTheWhiteSpaceProperty) {
    for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680',
                       U'\u2000', U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'})
        EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
    // Neighbours and look-alikes that are not white space.
    for (char32_t c : {U'\u0008', U'\u000E', U'\u001F', U'\u200B', U'\u180E', U'\uFEFF', U'a'})
        EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
}

TEST(UnicodeClasses, AlphanumericCoversLettersAndNumbersOfEveryScript) {
    // Numbers go beyond decimal digits: the Roman numeral U+2167 and the fraction U+00BD count.
    // Combining marks split: U+0345 has the Alphabetic property and is accepted, while the accent
    // U+0301 below lacks it, so a test by general category alone would get one of them wrong.
    for (char32_t c : {U'a', U'Z', U'7', U'\u00E9', U'\u03A9', U'\u4E2D', U'\u0663', U'\u2167',
                       U'\u00BD', U'\u0345'})
        EXPECT_TRUE(is_alphanumeric(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U'_', U'$', U'-', U' ', U'\u00A0', U'\uFFFD', U'\u2013', U'\u0301'})
        EXPECT_FALSE(is_alphanumeric(c)) << static_cast<unsigned>(c);
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Row {
        std::string text;
        std::string trimmed;
    };
    const Row rows[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  a b  ", "a b"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},     // no-break space, ideographic space
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"}, // zero width space stays
        {"x\xE2\x80", "x\xE2\x80"},         // a cut sequence is text
        {"\xA0 x", "\xA0 x"},               // a stray continuation byte is text
        {"\xE2\x80\xA8\xE2\x80\xA8", ""},   // line separators
    };
    for (const Row& row : rows)
        EXPECT_EQ(trim_white_space(row.text), row.trimmed) << row.text;
}

TEST(WhiteSpaceLength, MeasuresTheWhiteSpaceCharacterAtTheStart) {
    for (char32_t c :
         {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
          U'\u2005', U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
        std::string encoded;
        append_code_point(encoded, c);
        // The x shows that measuring stops after the first character: U+3000 takes three bytes, so
        // this four-byte input must give 3.
        EXPECT_EQ(white_space_length(encoded + "x"), encoded.size()) << static_cast<unsigned>(c);
    }
    struct Row {
        const char* name;
        std::string text;
        std::size_t length;
    };
    // Zero means that the text does not start with a complete white space character. Continuation
    // bytes have to be checked before their low bits are combined: E1 DA 80 would give 0x1000 +
    // (0x1A << 6) = 0x1680.
    const Row rows[] = {
        {"empty", "", 0},
        {"a letter", "a ", 0},
        {"zero width space", "\xE2\x80\x8B", 0},
        {"byte order mark", "\xEF\xBB\xBF", 0},
        {"Mongolian vowel separator", "\xE1\xA0\x8E", 0},
        {"only the first of two", "\xE3\x80\x80\xE3\x80\x80", 3},
        {"a cut ideographic space", "\xE3\x80", 0},
        {"a lone lead of a no-break space", "\xC2", 0},
        {"a stray continuation byte", "\xA0", 0},
        // Masking the low bits of these would read U+1680 and U+2028.
        {"a bad second byte", "\xE1\xDA\x80", 0},
        {"a bad third byte", "\xE2\x80\x28", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(white_space_length(row.text), row.length);
    }
}

TEST(CollapseWhiteSpace, JoinsTheWordsBySingleSpaces) {
    struct Row {
        std::string text;
        std::string collapsed;
    };
    const Row rows[] = {
        {"", ""},
        {" \t\n ", ""},
        {"  Two \t  words\n", "Two words"},
        {"a\xC2\xA0\xE2\x80\xAF\xE3\x80\x80"
         "b",
         "a b"}, // no-break, narrow and ideographic spaces
        {"a\xE2\x80\x8B"
         "b",
         "a\xE2\x80\x8B"
         "b"}, // zero width space is no white space
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"x \xE2\x80", "x \xE2\x80"}, // a cut sequence is text
    };
    for (const Row& row : rows)
        EXPECT_EQ(collapse_white_space(row.text), row.collapsed) << row.text;
}

TEST(DomainToAscii, MapsAsUrlsDo) {
    EXPECT_EQ(domain_to_ascii("Example.COM"), "example.com");
    // The c is written \x63 because a hex escape takes in all hex digits after it, and a plain c
    // would join \xBC.
    EXPECT_EQ(domain_to_ascii("b\xC3\xBC\x63her.de"), "xn--bcher-kva.de");
    EXPECT_EQ(domain_to_ascii("-leading-.example"), "-leading-.example");
    EXPECT_EQ(domain_to_ascii("a..b"), "a..b");
    EXPECT_EQ(domain_to_ascii("\xEF\xBC\xA1.com"), "a.com"); // fullwidth A
    // A host that cannot be mapped gives a result that tests false, while the empty label in a..b
    // above is kept.
    EXPECT_FALSE(domain_to_ascii("xn--a.com"));              // broken punycode
    EXPECT_FALSE(domain_to_ascii("\xEF\xBF\xBD.com"));       // U+FFFD
}

} // namespace
} // namespace kesmo::text
