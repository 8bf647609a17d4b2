// The web fonts that travel with copied text.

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

// Checks which web fonts join a copy of text elements: those of a family the elements use, not
// deleted, and with a readable file. Five font records differ in one such respect each, and the
// elements name families both in a member and inside their HTML. The call fills the assets passed
// to it and reports malformed records as an error.
TEST(CopiedFonts, OnlyUndeletedFontsOfUsedFamiliesWithTheirFilesTravel) {
    auto project = parse_manifest(R"({"document":{"docVersion":4,"scenes":[],"resources":[
        {"id":1,"type":4,"name":"Lato","uuid":"a","fileName":"lato.woff","googlefont":{"family":"Lato"}},
        {"id":2,"type":4,"name":"Old","uuid":"b","fileName":"old.woff","googlefont":{"family":"Lato"},"deleted":true},
        {"id":3,"type":4,"name":"lato","uuid":"c","fileName":"l.woff","googlefont":{"family":"lato"}},
        {"id":4,"type":4,"name":"Gone","uuid":"d","fileName":"gone.woff","googlefont":{"family":"Open Sans"}},
        {"id":5,"type":4,"name":"Unused","uuid":"e","fileName":"u.woff","googlefont":{"family":"Unused"}}]}})");
    ASSERT_TRUE(project) << project.error().message;
    // gone.woff is left out and the folder does not exist, so font 4 has no readable file. Its
    // family is used in the HTML, yet it is skipped without failing the copy.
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
    // Only font 1 remains: 2 is deleted, 3 is "lato" in another case, 4 lacks its file and 5 is
    // not used.
    EXPECT_EQ(assets.web_fonts, (std::set<std::int64_t>{1}));
    ASSERT_EQ(assets.resources.size(), 1u);
    EXPECT_TRUE(assets.resources.at(1).files.contains("lato.woff"));

    // The id is a string here. The family is used and lato.woff is readable, so nothing but the id
    // can cause the refusal.
    json::Value broken = parse(
        R"({"resources":[{"id":"1","type":4,"fileName":"lato.woff","googlefont":{"family":"Lato"}}]})");
    CopiedAssets none;
    auto refused = copy_used_font_resources(none, *project, source, broken, elements);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Missing id in clipboard data");
}

} // namespace
} // namespace kesmo::project
