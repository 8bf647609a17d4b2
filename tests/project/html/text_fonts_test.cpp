/*
 * Checks which font faces the rich text in JSON records uses. Records are parsed from raw strings
 * and searched for families and markup, and the faces found go into a FontUses that is compared
 * whole, so a missing face fails a row just as an extra one does. The last test skips the record
 * and starts from parsed HTML and a given face.
 */
#include <gtest/gtest.h>

#include <kesmo/project/html/text_fonts.hpp>

namespace kesmo::project {
namespace {

json::Value parsed(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << value.error().message;
    // A bad parse is recorded and the test goes on with a default value, since gtest's fatal
    // assertions cannot be used in a function that returns something.
    return value ? *value : json::Value();
}

TEST(TextFonts, NormalisesTheFirstFamilyOfAList) {
    // Outer blanks are trimmed before the quotes come off, so blanks inside quotes survive. An
    // empty first entry gives an empty name, not the next family.
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"'Open Sans', serif", "Open Sans"},
        {"  \"Lato\"  ", "Lato"},
        {"Helvetica", "Helvetica"},
        {"'\"Mixed\"'", "Mixed"},
        {", serif", ""},
        {"' Spaced '", " Spaced "},
    };
    for (const auto& [family, expected] : rows)
        EXPECT_EQ(normalize_font_family(family), expected) << family;
}

// What a record's rich text switches to, as (family, bold, italic) uses.
FontUses uses_of(std::string_view record) {
    FontUses uses;
    collect_text_fonts(parsed(record), uses);
    return uses;
}

TEST(TextFonts, CollectsRecordsAndWhatTheirMarkupSwitchesTo) {
    struct Row {
        const char* name;
        std::string_view record;
        FontUses expected;
    };
    // The record's own face is expected even when its text switches away from it, and equal faces
    // count once: em and Oblique together give one italic A.
    const Row rows[] = {
        {"bold tag",
         R"({"fontFamily":"Lato","html":"<b>Hello</b>"})",
         {{"Lato", false, false}, {"Lato", true, false}}},
        {"span style",
         R"({"fontFamily":"Lato","html":"<span style=\"font-family: 'Open Sans', serif; font-weight: 700\">x</span>"})",
         {{"Lato", false, false}, {"Open Sans", true, false}}},
        {"record flags only when true",
         R"({"fontFamily":"Lato","bold":true,"italic":"yes"})",
         {{"Lato", true, false}}},
        {"oblique and em",
         R"({"fontFamily":"A","html":"<em>a</em><span style='font-style:Oblique'>b</span><i style='font-style:normal'>c</i>"})",
         {{"A", false, false}, {"A", false, true}}},
        {"blank text adds no face",
         R"({"fontFamily":"Lato","html":"<font face='Courier'>  </font><font face=' Arial, x'>t</font>"})",
         {{"Lato", false, false}, {"Arial", false, false}}},
        {"nested at any depth and in arrays",
         R"({"children":[{"respProps":[{"values":{"text":{"fontFamily":"Inner"}}}]}]})",
         {{"Inner", false, false}}},
        {"later declarations win, style over tag",
         R"({"fontFamily":"A","html":"<b style='font-weight:400;font-weight:bold'>x</b><strong style='font-weight:500'>y</strong>"})",
         {{"A", false, false}, {"A", true, false}}},
        {"no fontFamily, no use", R"({"html":"<b>x</b>"})", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(uses_of(row.record), row.expected);
    }
}

TEST(TextFonts, FontWeightSetsBoldFromSixHundredOrTheWordBold) {
    const std::pair<std::string_view, bool> rows[] = {
        {"bolder", false}, {"500", false}, {"-700", false}, {"", false},
        {"+600", true},    {"BOLD", true}, {"900", true},   {"600.5", false},
    };
    for (const auto& [weight, bold] : rows) {
        FontUses uses;
        // The starting face has the opposite bold state, so a weight that was ignored would fail:
        // 500 starts from bold and must end as not bold.
        collect_html_fonts(
            HtmlFragment::parse("<span style='font-weight:" + std::string(weight) + "'>x</span>"),
            {"F", !bold, false}, uses);
        EXPECT_EQ(uses, (FontUses{{"F", bold, false}})) << weight;
    }
}

} // namespace
} // namespace kesmo::project
