// The fonts of copied text and the web fonts that travel with it.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/clipboard/copied_fonts.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

std::set<FontUse> uses_of(const char* record) {
    std::set<FontUse> uses;
    collect_text_fonts(parse(record), uses);
    return uses;
}

TEST(CopiedFonts, RecordsAndMarkup) {
    EXPECT_EQ(uses_of(R"({"fontFamily":"Lato","html":"<b>Hello</b>"})"),
              (std::set<FontUse>{{"Lato", false, false}, {"Lato", true, false}}));
    EXPECT_EQ(
        uses_of(
            R"({"children":[{"fontFamily":"X","bold":true,"html":"<span style=\"font-family: 'Open Sans', serif; font-weight: 700\">Hi</span>"}]})"),
        (std::set<FontUse>{{"X", true, false}, {"Open Sans", true, false}}));
    // White space inside a font face adds nothing for that face.
    EXPECT_EQ(uses_of(R"({"fontFamily":"Lato","html":"<font face=\"Other\">  </font>"})"),
              (std::set<FontUse>{{"Lato", false, false}}));
    EXPECT_EQ(normalize_font_family(R"(  "Open Sans' , serif)"), "Open Sans");
}

TEST(CopiedFonts, WeightsAndStyles) {
    struct Case {
        const char* style;
        bool bold;
        bool italic;
    };
    for (const Case& c : std::vector<Case>{{"font-weight: bolder", false, false},
                                           {"font-weight: 500", false, false},
                                           {"font-weight: -700", false, false},
                                           {"font-weight:", false, false},
                                           {"font-weight: +600", true, false},
                                           {"FONT-WEIGHT: BOLD", true, false},
                                           {"font-style: Oblique", true, true},
                                           {"font-style: normal; nothing", true, false},
                                           {"font-weight: 900; font-weight: 100", false, false}}) {
        bool default_bold = std::string_view(c.style).starts_with("font-style");
        std::string html = std::string("<p>") + (default_bold ? "<b>" : "") + "<span style=\"" +
                           c.style + "\">t</span></p>";
        std::set<FontUse> uses;
        collect_html_fonts(html, FontUse{"F", false, false}, uses);
        EXPECT_EQ(uses, (std::set<FontUse>{{"F", c.bold, c.italic}})) << c.style;
    }
}

TEST(CopiedFonts, OnlyUndeletedFontsOfUsedFamiliesWithTheirFilesTravel) {
    auto project = parse_manifest(R"({"document":{"docVersion":4,"scenes":[],"resources":[
        {"id":1,"type":4,"name":"Lato","uuid":"a","fileName":"lato.woff","googlefont":{"family":"Lato"}},
        {"id":2,"type":4,"name":"Old","uuid":"b","fileName":"old.woff","googlefont":{"family":"Lato"},"deleted":true},
        {"id":3,"type":4,"name":"lato","uuid":"c","fileName":"l.woff","googlefont":{"family":"lato"}},
        {"id":4,"type":4,"name":"Gone","uuid":"d","fileName":"gone.woff","googlefont":{"family":"Open Sans"}},
        {"id":5,"type":4,"name":"Unused","uuid":"e","fileName":"u.woff","googlefont":{"family":"Unused"}}]}})");
    ASSERT_TRUE(project) << project.error().message;
    for (const char* name : {"lato.woff", "old.woff", "l.woff", "u.woff"})
        project->renamed_files.emplace(name, FileBytes(std::string("woff")));
    json::Value manifest = parse(project->text.view());
    json::Array elements =
        parse(R"([{"fontFamily":"Lato","html":"<i style=\"font-family:Open Sans\">x</i>"}])")
            .as_array();
    ResourceSource source = FolderSource{"/nonexistent-kesmo-font-test"};
    CopiedAssets assets;
    ASSERT_TRUE(
        copy_used_font_resources(assets, *project, source, *manifest.find("document"), elements));
    EXPECT_EQ(assets.web_fonts, (std::set<std::int64_t>{1}));
    ASSERT_EQ(assets.resources.size(), 1u);
    EXPECT_TRUE(assets.resources.at(1).files.contains("lato.woff"));

    json::Value broken = parse(
        R"({"resources":[{"id":"1","type":4,"fileName":"lato.woff","googlefont":{"family":"Lato"}}]})");
    CopiedAssets none;
    auto refused = copy_used_font_resources(none, *project, source, broken, elements);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Missing id in clipboard data");
}

} // namespace
} // namespace kesmo::project
